#include "platform/text_stream.h"

#include <cstdint>
#include <cstring>

#include "platform/file_io.h"
#include "platform/line_end_kernels.h"

namespace kartownik {

bool TextStream::Open(const std::string& path, std::uint64_t most, bool* larger) {
  text_.clear();
  Rewind();
  if (!ReadFileBytes(path, text_, most, larger)) {
    text_.clear();
    return false;
  }
  FoldLineEnds(text_);
  return true;
}

namespace {

// Files up to this size are folded through a spare buffer, out of place, so
// that the vector loop can store whole blocks; larger ones in place, so that
// no thread keeps a second copy of a huge file.
constexpr std::size_t kFoldSpareLimit = std::size_t{1} << 20;

void FoldInPlace(std::string& bytes, std::size_t in) {
  char* data = bytes.data();
  const std::size_t size = bytes.size();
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

// The calling thread's second buffer for folding, kept from file to file.
// Held by a plain pointer: where the run-time library runs the destructors
// of thread_local objects after the thread's storage is gone (MinGW), one
// would fault at the thread's end. ReleaseFoldBuffer() gives it back.
thread_local std::string* t_fold_spare = nullptr;

}  // namespace

void ReleaseFoldBuffer() {
  delete t_fold_spare;
  t_fold_spare = nullptr;
}

void FoldLineEnds(std::string& bytes) {
  const std::size_t size = bytes.size();
  const void* first = std::memchr(bytes.data(), '\r', size);
  if (first == nullptr) return;
  const auto in = static_cast<std::size_t>(static_cast<const char*>(first) - bytes.data());
  if (size > kFoldSpareLimit) {
    FoldInPlace(bytes, in);
    return;
  }
  if (t_fold_spare == nullptr) t_fold_spare = new std::string;
  std::string& spare = *t_fold_spare;
  spare.resize(size + line_ends::kSlack);
  std::memcpy(spare.data(), bytes.data(), in);
  const std::size_t folded = line_ends::Fold(reinterpret_cast<const std::uint8_t*>(bytes.data()) + in,
                                             size - in,
                                             reinterpret_cast<std::uint8_t*>(spare.data()) + in);
  spare.resize(in + folded);
  bytes.swap(spare);
  if (spare.capacity() > kFoldSpareLimit + line_ends::kSlack) std::string().swap(spare);
}

void ExpandLineEnds(std::string_view text, std::string& out) {
  const auto* src = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t feeds = line_ends::CountLineFeeds(src, text.size());
  const std::size_t old = out.size();
  out.resize(old + text.size() + feeds + line_ends::kSlack);
  const std::size_t written =
      line_ends::Expand(src, text.size(), reinterpret_cast<std::uint8_t*>(out.data()) + old);
  out.resize(old + written);
}

}  // namespace kartownik
