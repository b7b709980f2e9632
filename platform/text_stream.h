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
#include <cstdint>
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
  /// opened or read, or is not a regular file, or (with larger set) holds
  /// more than most bytes.
  bool Open(const std::string& path, std::uint64_t most = UINT64_MAX, bool* larger = nullptr);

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
/// Gives back the buffer FoldLineEnds keeps for the calling thread; for a
/// thread that read files, before it ends.
void ReleaseFoldBuffer();

/// Appends text to out with every LF written as CR LF.
void ExpandLineEnds(std::string_view text, std::string& out);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_TEXT_STREAM_H_
