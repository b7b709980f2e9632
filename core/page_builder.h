// Building one page of a conversion run: read the data file, merge, apply the
// macro commands, write the page to a temporary file beside its final name.
// The run then commits it (renames it over the page) or, when it stops,
// discards it, so a page on disk is always either the old one or the new one.
#ifndef KARTOWNIK_CORE_PAGE_BUILDER_H_
#define KARTOWNIK_CORE_PAGE_BUILDER_H_

#include <string>

#include "core/macros.h"
#include "core/template_merge.h"
#include "platform/text_stream.h"

namespace kartownik {

enum class PageStatus {
  kWritten,      ///< the page is in the temporary file, ready to commit
  kNoData,       ///< the data file cannot be opened; nothing was created
  kCannotOpen,   ///< the page cannot be opened for writing
  kCannotWrite,  ///< writing or closing the page failed; nothing is left
};

class PageBuilder {
 public:
  /// program and macros must outlive the builder. reserve is the page
  /// reservation in bytes; zero or negative reserves nothing.
  PageBuilder(const TemplateProgram& program, const MacroList& macros, int reserve);

  /// Builds the page of data_path into out (opened on output_name).
  PageStatus Prepare(const std::string& data_path, const std::string& output_name,
                     AtomicFile& out);

 private:
  const TemplateProgram& program_;
  const MacroList& macros_;
  TextStream data_;
  DataIndex index_;
  std::string page_;
};

/// Prepares and commits one page; kCannotWrite when the commit fails.
PageStatus BuildPage(PageBuilder& builder, const std::string& data_path,
                     const std::string& output_name);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_PAGE_BUILDER_H_
