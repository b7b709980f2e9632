// Small text helpers of publish's own formats (the rules' file, the
// manifest).
#ifndef KARTOWNIK_CLI_PUBLISH_TEXT_H_
#define KARTOWNIK_CLI_PUBLISH_TEXT_H_

#include <string_view>

namespace kartownik {

/// The value of a hex digit, or -1.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Takes the next line of text from pos (LF or CR LF ended, the last one
/// maybe unended) into line, without its end; false past the end.
inline bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(pos, end - pos);
  pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_PUBLISH_TEXT_H_
