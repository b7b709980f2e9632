#include "core/macros.h"

#include <cstring>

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

bool LoadMacroSection(WindowOps& window, const std::string& path, MacroList& macros,
                      const std::string& section) {
  TextStream stream;
  if (!stream.Open(path)) {
    window.ShowMessage(texts::kMacroFileFailed, texts::kCaptionWarning);
    return false;
  }
  LoadMacroSectionFrom(stream, macros, section);
  return true;
}

namespace {

// Replaces every occurrence of search, left to right, searching on behind
// each replacement. A replacement that is not longer than its text is made in
// place; a longer one builds the page anew in out, and the two are swapped.
void ReplaceAll(std::string_view search, const std::string& replacement, std::string& page,
                std::string& out) {
  std::size_t hit = FindBytes(page, search, 0);
  if (hit == std::string_view::npos) return;
  const std::size_t n = search.size();
  const std::size_t m = replacement.size();
  if (m == n) {
    do {
      std::memcpy(page.data() + hit, replacement.data(), m);
      hit = FindBytes(page, search, hit + n);
    } while (hit != std::string_view::npos);
    return;
  }
  if (m < n) {
    // The text before the write position is final; the rest is still the
    // old page, so the search goes on over old text only.
    char* data = page.data();
    std::size_t write = hit;
    std::size_t from = hit;
    do {
      std::memmove(data + write, data + from, hit - from);
      write += hit - from;
      std::memcpy(data + write, replacement.data(), m);
      write += m;
      from = hit + n;
      hit = FindBytes(std::string_view(page), search, from);
    } while (hit != std::string_view::npos);
    std::memmove(data + write, data + from, page.size() - from);
    page.resize(write + page.size() - from);
    return;
  }
  const std::string_view hay = page;
  out.clear();
  out.reserve(page.size() + page.size() / 8 + m);
  std::size_t from = 0;
  do {
    out.append(hay.data() + from, hit - from);
    out.append(replacement);
    from = hit + n;
    hit = FindBytes(hay, search, from);
  } while (hit != std::string_view::npos);
  out.append(hay.data() + from, hay.size() - from);
  page.swap(out);
}

}  // namespace

void ApplyMacros(const MacroCommand* first, const MacroCommand* last, std::string& page) {
  // One left-to-right pass per command, each on the page as the commands
  // before it left it.
  std::string out;
  for (; first != last; ++first) {
    if (!first->m_strSearch.empty()) ReplaceAll(first->m_strSearch, first->m_strReplacement, page, out);
  }
}

void ApplyMacros(const MacroList& macros, std::string& page) {
  ApplyMacros(macros.data(), macros.data() + macros.size(), page);
}

}  // namespace kartownik
