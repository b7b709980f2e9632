#include "platform/text_stream.h"

#include <cstring>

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

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = other.fd_;
    failed_ = other.failed_;
    path_ = std::move(other.path_);
    temp_path_ = std::move(other.temp_path_);
    buffer_ = std::move(other.buffer_);
    other.fd_ = -1;
    other.temp_path_.clear();
  }
  return *this;
}

bool AtomicFile::WriteText(std::string_view text) {
  if (fd_ < 0 || failed_) return false;
  // In pieces, so that a large page is not held a second time with CR LF.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t pos = 0; pos < text.size() || pos == 0; pos += kPiece) {
    const std::string_view piece = text.substr(pos, kPiece);
    buffer_.clear();
    buffer_.reserve(piece.size() + piece.size() / 8 + 16);
    ExpandLineEnds(piece, buffer_);
    if (!FlushBuffer()) return false;
    if (text.empty()) break;
  }
  return true;
}

bool AtomicFile::WriteBytes(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  buffer_.assign(bytes.data(), bytes.size());
  return FlushBuffer();
}

bool WriteTextFileAtomic(const std::string& path, std::string_view text) {
  AtomicFile file;
  return file.Open(path) && file.WriteText(text) && file.Commit();
}

}  // namespace kartownik
