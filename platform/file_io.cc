#include "platform/file_io.h"

#include <mutex>
#include <unordered_set>

#include "platform/file_primitives.h"
#include "platform/text_stream.h"

namespace kartownik {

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

bool AtomicFile::FlushBuffer() {
  if (!WriteAllTo(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool AtomicFile::Close() {
  if (fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (!CloseFile(fd)) failed_ = true;
  }
  if (failed_) {
    Discard();
    return false;
  }
  return !temp_path_.empty();
}

bool AtomicFile::Commit() {
  if (!Close()) return false;
  const bool ok = RenameOver(temp_path_, path_);
  if (!ok) RemoveFile(temp_path_);
  UnregisterTemp(temp_path_);
  temp_path_.clear();
  return ok;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    CloseFile(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    RemoveFile(temp_path_);
    UnregisterTemp(temp_path_);
    temp_path_.clear();
  }
}

namespace {

// The temporary files of replacements under way, for an interrupt handler.
std::mutex g_temps_mutex;
std::unordered_set<std::string> g_temps;
bool g_dying = false;  // an interrupt is being handled: no new temporary file

}  // namespace

bool RegisterTemp(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_temps_mutex);
  if (g_dying) return false;
  g_temps.insert(path);
  return true;
}

void UnregisterTemp(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_temps_mutex);
  g_temps.erase(path);
}

void RemoveAllTemps() {
  std::lock_guard<std::mutex> lock(g_temps_mutex);
  g_dying = true;
  for (const std::string& path : g_temps) RemoveFile(path);
}

bool WriteTextFileAtomic(const std::string& path, std::string_view text) {
  AtomicFile file;
  return file.Open(path) && file.WriteText(text) && file.Commit();
}

}  // namespace kartownik
