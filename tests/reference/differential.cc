/*
 * Runs one case's bytes through the program and through the reference and reports the first step
 * where the two part. CompareWithReference goes from line-end folding to the merge, the macro
 * loader and the commands; a later step builds on results already found equal, so a reported
 * difference belongs to the step it names. SplitFuzzInput turns flat fuzz bytes into a case, and
 * JoinFuzzInput writes a case back in that form.
 */
#include "tests/reference/differential.h"

#include <sstream>

#include "core/macros.h"
#include "core/template_merge.h"
#include "platform/text_stream.h"
#include "tests/reference/reference_merge.h"

namespace kartownik::reference {
namespace {

// Both line feeds belong to the separator, so an empty part between two separators needs a pair of
// its own: "\n=====\n\n=====\n".
constexpr char kSeparator[] = "\n=====\n";

// Quotes at most 400 bytes but gives the full size. Bytes are read as unsigned char because a
// negative char would index outside the digit string; 0xff gives 15 and 15, shown as \xff.
std::string Show(const std::string& s) {
  std::ostringstream out;
  out << '"';
  for (const unsigned char c : s.substr(0, 400)) {
    if (c == '\n') out << "\\n";
    else if (c == '\\' || c == '"') out << '\\' << c;
    else if (c < 0x20 || c >= 0x7f) out << "\\x" << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    else out << c;
  }
  out << '"' << (s.size() > 400 ? "..." : "") << " (" << s.size() << " bytes)";
  return out.str();
}

std::string Differ(const std::string& what, const std::string& program, const std::string& reference) {
  return what + ": program " + Show(program) + ", reference " + Show(reference);
}

std::string ShowMacros(const std::vector<Macro>& macros) {
  std::string out;
  for (const Macro& m : macros) out += "[" + m.search + " -> " + m.replacement + "]";
  return out;
}

}  // namespace

std::string CompareWithReference(const DiffCase& c) {
  // Line ends.
  std::string tpl = c.template_bytes, data = c.data_bytes, macro = c.macro_bytes;
  FoldLineEnds(tpl);
  FoldLineEnds(data);
  FoldLineEnds(macro);
  const std::string ref_tpl = Fold(c.template_bytes);
  const std::string ref_data = Fold(c.data_bytes);
  const std::string ref_macro = Fold(c.macro_bytes);
  if (tpl != ref_tpl) return Differ("folded template", tpl, ref_tpl);
  if (data != ref_data) return Differ("folded data", data, ref_data);
  if (macro != ref_macro) return Differ("folded macro file", macro, ref_macro);

  // The merge.
  const std::string date = FormatDateStamp();
  const std::string expected = Merge(ref_tpl, ref_data, date);
  TextStream tpl_stream(tpl);
  TextStream data_stream(data);
  std::string page;
  MergeTemplate(tpl_stream, data_stream, page);
  if (page != expected) return Differ("merge", page, expected);
  // The template stream serves the next page of a run: it is rewound.
  std::string again = "kept";
  // The text already in the output shows that the merge appends and does not overwrite.
  MergeTemplate(tpl_stream, data_stream, again);
  if (again != "kept" + expected) return Differ("second merge on the same streams", again, "kept" + expected);
  std::string parsed;
  MergeParsed(TemplateProgram(tpl), DataIndex(data), parsed);
  if (parsed != expected) return Differ("merge from the parsed template", parsed, expected);

  // The macro commands.
  std::vector<Macro> ref_macros;
  MacroList macros;
  for (const std::string& section : c.sections) {
    LoadSection(ref_macro, section, ref_macros);
    // A fresh stream for each section, so the search for its header starts at the top of the file
    // whatever the previous load consumed.
    TextStream macro_stream(macro);
    LoadMacroSectionFrom(macro_stream, macros, section);
  }
  std::vector<Macro> got;
  for (const MacroCommand& m : macros) got.push_back({m.m_strSearch, m.m_strReplacement});
  if (got != ref_macros) return Differ("loaded commands", ShowMacros(got), ShowMacros(ref_macros));

  std::string ref_page = expected;
  // When the reference stops at the limit of 1048576, the case counts as agreeing and the
  // program's commands are not run on it.
  if (!ApplyBounded(ref_macros, ref_page, 1 << 20)) return std::string();
  ApplyMacros(macros, page);
  if (page != ref_page) return Differ("page after the commands", page, ref_page);
  return std::string();
}

DiffCase SplitFuzzInput(const std::string& bytes) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (parts.size() < 3) {
    const std::size_t at = bytes.find(kSeparator, from);
    if (at == std::string::npos) break;
    parts.push_back(bytes.substr(from, at - from));
    // sizeof counts the closing NUL, so the step is 8 - 1 = 7 bytes.
    from = at + sizeof(kSeparator) - 1;
  }
  // The rest is pushed even when empty, so parts[0] exists for any input; after three separators,
  // further ones stay inside this last part.
  parts.push_back(bytes.substr(from));
  DiffCase c;
  c.template_bytes = parts[0];
  if (parts.size() > 1) c.data_bytes = parts[1];
  if (parts.size() > 2) c.macro_bytes = parts[2];
  if (parts.size() > 3) {
    std::string names = parts[3];
    std::size_t pos = 0;
    // At most eight names are taken. A final line feed adds no empty name, but a blank line
    // between names does.
    while (pos < names.size() && c.sections.size() < 8) {
      std::size_t lf = names.find('\n', pos);
      if (lf == std::string::npos) lf = names.size();
      c.sections.push_back(names.substr(pos, lf - pos));
      pos = lf + 1;
    }
  } else {
    c.sections = {"EMAIL", "ISO2", "ISO1", "NBSP"};
  }
  return c;
}

// A case with no sections still ends in a separator, so it splits back to an empty list and not to
// the four default sections.
std::string JoinFuzzInput(const DiffCase& c) {
  std::string out = c.template_bytes + kSeparator + c.data_bytes + kSeparator + c.macro_bytes +
                    kSeparator;
  for (std::size_t i = 0; i < c.sections.size(); ++i) {
    if (i > 0) out += '\n';
    out += c.sections[i];
  }
  return out;
}

}  // namespace kartownik::reference
