#include "platform/text_stream.h"

#include <cstring>

#include "platform/file_io.h"

namespace kartownik {

bool TextStream::Open(const std::string& path) {
  text_.clear();
  Rewind();
  if (!ReadFileBytes(path, text_)) {
    text_.clear();
    return false;
  }
  FoldLineEnds(text_);
  return true;
}

void FoldLineEnds(std::string& bytes) {
  char* data = bytes.data();
  const std::size_t size = bytes.size();
  const void* first = std::memchr(data, '\r', size);
  if (first == nullptr) return;
  std::size_t in = static_cast<std::size_t>(static_cast<const char*>(first) - data);
  std::size_t out = in;
  while (in < size) {
    const char c = data[in];
    if (c == '\r' && in + 1 < size && data[in + 1] == '\n') {
      data[out++] = '\n';
      in += 2;
      continue;
    }
    // Copy up to the next CR in one go.
    const void* next = std::memchr(data + in + 1, '\r', size - in - 1);
    const std::size_t end =
        next ? static_cast<std::size_t>(static_cast<const char*>(next) - data) : size;
    std::memmove(data + out, data + in, end - in);
    out += end - in;
    in = end;
  }
  bytes.resize(out);
}

void ExpandLineEnds(std::string_view text, std::string& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (lf == nullptr) {
      out.append(text.data() + pos, text.size() - pos);
      return;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    out.append(text.data() + pos, at - pos);
    out.append("\r\n", 2);
    pos = at + 1;
  }
}

}  // namespace kartownik
