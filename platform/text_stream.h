// Text streams as the program's files are read and written.
//
// Every file of the program (templates, data files, pages, macro, list and
// settings files) is a Windows text-mode file: on disk a line ends with CR LF.
// The C run-time's text mode is not usable for this on either system: on Linux
// it does nothing, so a CR would reach every line; on Windows it also ends a
// file at the first 0x1A byte and folds CR LF pairs differently at buffer
// boundaries depending on the run-time version. So this layer does it itself,
// the same on every system:
//   - reading turns each CR LF pair into one line feed; a lone CR stays;
//   - writing turns each line feed into CR LF;
//   - every byte value is ordinary text (0x1A, 0xFF, NUL), and only the real
//     end of the file ends reading.
// A file is read into memory whole, once, which is both simple and fast; the
// readers of the formats then walk the text with Get/Unget or work on Text()
// directly.
#ifndef KARTOWNIK_PLATFORM_TEXT_STREAM_H_
#define KARTOWNIK_PLATFORM_TEXT_STREAM_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kartownik {

/// The value Get() returns at the end of the stream.
inline constexpr int kEndOfStream = -1;

/// A text stream open for reading: the whole file, with CR LF folded to LF.
class TextStream {
 public:
  TextStream() = default;
  /// A stream over text that is already folded (tests, in-memory pages).
  explicit TextStream(std::string text) : text_(std::move(text)) {}

  /// Opens and reads the file; false (and an empty stream) when it cannot be
  /// opened or read, or is not a regular file.
  bool Open(const std::string& path);

  /// The next character as 0..255, or kEndOfStream at the end.
  int Get() {
    if (pos_ >= text_.size()) {
      at_end_ = true;
      return kEndOfStream;
    }
    return static_cast<unsigned char>(text_[pos_++]);
  }
  /// Puts the last character read back; does nothing at the start or after
  /// the end was reached (as ungetc of EOF does nothing).
  void Unget() {
    if (at_end_) {
      at_end_ = false;
      return;
    }
    if (pos_ > 0) --pos_;
  }
  /// Back to the first character.
  void Rewind() {
    pos_ = 0;
    at_end_ = false;
  }
  /// True once a Get() has hit the end (like feof).
  bool AtEnd() const { return at_end_; }

  const std::string& Text() const { return text_; }
  /// Hands the text over, leaving the stream empty.
  std::string TakeText() {
    Rewind();
    return std::move(text_);
  }
  std::size_t Pos() const { return pos_; }
  void Seek(std::size_t pos) {
    pos_ = pos < text_.size() ? pos : text_.size();
    at_end_ = false;
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  bool at_end_ = false;
};

/// Folds CR LF pairs of raw file bytes into LF, in place.
void FoldLineEnds(std::string& bytes);

/// Appends text to out with every LF written as CR LF.
void ExpandLineEnds(std::string_view text, std::string& out);

/// Reads a whole file's raw bytes; false when it cannot be opened or read, or
/// is not a regular file.
bool ReadFileBytes(const std::string& path, std::string& bytes);

/// A file replaced atomically: the text goes to a temporary file in the same
/// folder, and only Commit() renames it over the target. Until then, and after
/// any failure, the old file stays as it was and no temporary file is left.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  ~AtomicFile() { Discard(); }

  /// Prepares to replace path: fails, as opening it for writing would, when
  /// the target cannot be written (a folder stands there, no permission, the
  /// folder is missing) or the temporary file cannot be created.
  bool Open(const std::string& path);
  /// Writes text as a text stream (LF becomes CR LF). False on failure.
  bool WriteText(std::string_view text);
  /// Writes bytes unchanged. False on failure.
  bool WriteBytes(std::string_view bytes);
  /// Closes the temporary file, checked; it stays until Commit or Discard.
  /// False when a write or the close failed (the temporary file is removed).
  bool Close();
  /// Closes (when still open) and renames over the target. False on any
  /// failure, in which case the temporary file is removed and the target is
  /// untouched.
  bool Commit();
  /// Removes the temporary file, if any.
  void Discard();

  bool IsOpen() const { return fd_ >= 0; }
  /// True from a successful Open until Commit or Discard.
  bool HasTemp() const { return !temp_path_.empty(); }
  const std::string& TempPath() const { return temp_path_; }

 private:
  bool FlushBuffer();

  int fd_ = -1;
  bool failed_ = false;
  std::string path_;
  std::string temp_path_;
  std::string buffer_;
};

/// True when path could be opened for writing as a new or replaced regular
/// file (it is not a folder, its folder exists, permissions allow); nothing
/// is created or changed.
bool ProbeWritable(const std::string& path);

/// The modification time of path in nanoseconds since the epoch; false when
/// it does not exist or cannot be examined.
bool FileModTime(const std::string& path, long long& nanoseconds);

/// From now on an interrupt (SIGINT, SIGTERM, SIGHUP) first removes the
/// temporary files of replacements still under way, then ends the process
/// as the signal would. Call it before any thread starts. False where the
/// system does not support it.
bool RemoveTempFilesOnInterrupt();

/// Writes a whole text file atomically (LF as CR LF). False on any failure;
/// the old file then stays as it was.
bool WriteTextFileAtomic(const std::string& path, std::string_view text);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_TEXT_STREAM_H_
