#include "core/macros.h"

#include "core/byte_search.h"
#include "core/texts.h"
#include "core/window_ops.h"

namespace kartownik {

std::string ReadSectionLine(TextStream& stream) {
  std::string line;
  for (;;) {
    const int c = stream.Get();
    if (c == kEndOfStream) return std::string();
    if (c == '\n') {
      line += ' ';
      return line;
    }
    line += static_cast<char>(c);
  }
}

std::string ReadQuotedString(TextStream& stream) {
  std::string text;
  for (;;) {
    int c = stream.Get();
    if (c == kEndOfStream) return std::string();
    if (c == '"') return text;
    if (c == '\\') {
      c = stream.Get();
      if (c == kEndOfStream) return std::string();
    }
    text += static_cast<char>(c);
  }
}

namespace {

// Reads up to and including the next double quote; false at the end.
bool SkipToQuote(TextStream& stream) {
  for (;;) {
    const int c = stream.Get();
    if (c == kEndOfStream) return false;
    if (c == '"') return true;
  }
}

}  // namespace

void LoadMacroSectionFrom(TextStream& stream, MacroList& macros, const std::string& section) {
  stream.Rewind();
  const std::string wanted = section + " ";
  for (;;) {
    const std::string line = ReadSectionLine(stream);
    if (line.empty()) return;  // end of the file: no such section
    if (line == wanted) break;
  }
  for (;;) {
    if (!SkipToQuote(stream)) return;
    std::string search = ReadQuotedString(stream);
    if (search.empty()) return;
    if (!SkipToQuote(stream)) return;
    std::string replacement = ReadQuotedString(stream);
    if (replacement.empty()) return;
    macros.push_back(MacroCommand{std::move(replacement), std::move(search)});
  }
}

void LoadMacroSection(WindowOps& window, const std::string& path, MacroList& macros,
                      const std::string& section) {
  TextStream stream;
  if (!stream.Open(path)) {
    window.MessageBox(texts::kMacroFileFailed, texts::kCaptionWarning);
    return;
  }
  LoadMacroSectionFrom(stream, macros, section);
}

void ApplyMacros(const MacroList& macros, std::string& page) {
  // One left-to-right pass per command into a second buffer; the buffers are
  // swapped, so a page is copied only by the commands that find something.
  std::string out;
  for (const MacroCommand& command : macros) {
    const std::string_view search = command.m_strSearch;
    if (search.empty()) continue;
    const std::string_view hay = page;
    std::size_t hit = FindBytes(hay, search, 0);
    if (hit == std::string_view::npos) continue;
    out.clear();
    if (command.m_strReplacement.size() > search.size()) {
      out.reserve(page.size() + page.size() / 8 + command.m_strReplacement.size());
    } else {
      out.reserve(page.size());
    }
    std::size_t from = 0;
    do {
      out.append(hay.data() + from, hit - from);
      out.append(command.m_strReplacement);
      from = hit + search.size();
      hit = FindBytes(hay, search, from);
    } while (hit != std::string_view::npos);
    out.append(hay.data() + from, hay.size() - from);
    page.swap(out);
  }
}

}  // namespace kartownik
