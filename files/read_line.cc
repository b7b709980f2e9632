/*
 * Cuts the next line out of the stream's text with a single search and moves the position just
 * past its line feed.
 */
#include "files/read_line.h"

#include <cstring>

namespace kartownik {

bool ReadLine(TextStream& stream, std::string& line) {
  line.clear();
  const std::string& text = stream.Text();
  const std::size_t pos = stream.Pos();
  if (pos >= text.size()) {
    stream.Get();  // sets the end-of-stream state, as reading past the end does
    return false;
  }
  // The search is bounded by length, so a NUL byte does not end a line.
  const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
  if (lf == nullptr) {
    line.assign(text, pos, std::string::npos);
    stream.Seek(text.size());
    stream.Get();
    return false;
  }
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
  line.assign(text, pos, at - pos);
  stream.Seek(at + 1);
  return true;
}

}  // namespace kartownik
