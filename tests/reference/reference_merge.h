// A deliberately plain second implementation of the template merge, the macro
// loader and the macro commands, kept only as an oracle for the tests and the
// fuzz targets. It follows the algorithm step by step: one character at a
// time over a stream, the data file rewound and rescanned for every block tag,
// the page text grown and cut one character at a time. Obviously right is the
// only goal; it is slow on purpose and shares no code with the program.
#ifndef KARTOWNIK_TESTS_REFERENCE_REFERENCE_MERGE_H_
#define KARTOWNIK_TESTS_REFERENCE_REFERENCE_MERGE_H_

#include <string>
#include <vector>

namespace kartownik::reference {

/// A read-only stream over text with getc/ungetc/rewind behaviour: Get gives
/// 0..255 or -1 at the end; Unget of the end marker does nothing.
class Stream {
 public:
  explicit Stream(std::string text) : text_(std::move(text)) {}
  int Get();
  void Unget(int c);
  void Rewind() { pos_ = 0; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

/// Raw file bytes as a text stream reads them: each CR LF pair becomes LF.
std::string Fold(const std::string& bytes);

/// The merge of a folded template and data text; date is the date text that
/// every date tag inserts.
std::string Merge(const std::string& template_text, const std::string& data_text,
                  const std::string& date);

/// The same on streams, the way the conversion runs call it; appends to page.
void MergeStreams(Stream& template_stream, Stream& data_stream, const std::string& date,
                  std::string& page);

/// One replacement.
struct Macro {
  std::string search;
  std::string replacement;
  bool operator==(const Macro&) const = default;
};

/// The next line of the macro file with its LF replaced by a blank; empty at
/// the end of the file.
std::string ReadSectionLine(Stream& stream);

/// The text up to the next unescaped double quote; empty at the end of the file.
std::string ReadQuotedString(Stream& stream);

/// Appends the pairs of section in the folded macro text to macros.
void LoadSection(const std::string& macro_text, const std::string& section,
                 std::vector<Macro>& macros);

/// Applies every macro in order to page.
void Apply(const std::vector<Macro>& macros, std::string& page);

/// Apply, but false (page half done) as soon as a command would make the page
/// longer than cap: commands that each multiply the page grow it
/// exponentially, and such pages are not worth comparing.
bool ApplyBounded(const std::vector<Macro>& macros, std::string& page, std::size_t cap);

/// Replaces every occurrence of m.search in page, left to right, never
/// searching what it put in.
void ApplyOne(const Macro& m, std::string& page);

}  // namespace kartownik::reference

#endif  // KARTOWNIK_TESTS_REFERENCE_REFERENCE_MERGE_H_
