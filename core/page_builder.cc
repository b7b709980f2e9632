#include "core/page_builder.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace kartownik {

PageBuilder::PageBuilder(const TemplateProgram& program, const MacroList& macros, int reserve)
    : program_(program), macros_(macros) {
  // The reservation only saves reallocations while a page grows; a size the
  // memory cannot give is simply not reserved.
  if (reserve > 0) {
    try {
      page_.reserve(static_cast<std::size_t>(reserve));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
}

PageStatus PageBuilder::Prepare(const std::string& data_path, const std::string& output_name,
                                AtomicFile& out) {
  if (!data_.Open(data_path)) return PageStatus::kNoData;
  if (!out.Open(output_name)) return PageStatus::kCannotOpen;
  page_.clear();
  index_.Build(data_.Text());
  MergeParsed(program_, index_, page_);
  ApplyMacros(macros_, page_);
  if (!out.WriteText(page_)) {
    out.Discard();
    return PageStatus::kCannotWrite;
  }
  return PageStatus::kWritten;
}

PageStatus BuildPage(PageBuilder& builder, const std::string& data_path,
                     const std::string& output_name) {
  AtomicFile out;
  PageStatus status = builder.Prepare(data_path, output_name, out);
  if (status == PageStatus::kWritten && !out.Commit()) status = PageStatus::kCannotWrite;
  return status;
}

}  // namespace kartownik
