/*
 * Stands in for a window on the console: progress becomes one line on stderr that is redrawn in
 * place, and messages become lines on stdout or stderr. The progress setters store positions and
 * ranges, and DrawProgress builds the line from them at a limited rate. Messages and the
 * destructor first clear that line through EndProgress, so that other output does not land on it.
 * Text from outside passes through AppendTerminalText, which turns control characters into visible
 * escapes.
 */
#include "cli/console_window.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include "cli/macro_file_note.h"
#include "core/control_ids.h"
#include "core/texts.h"

namespace kartownik {

std::string TerminalText(std::string_view text, bool keep_line_feeds) {
  std::string out;
  AppendTerminalText(out, text, keep_line_feeds);
  return out;
}

// Appends text with control characters written as \x and two hex digits, so that a name cannot
// move the cursor or change colours: the byte 0x1b becomes the four characters \x1b. The controls
// U+0080 to U+009F are the UTF-8 pairs c2 80 to c2 9f and are looked for only as pairs, because
// 0x85 is also the second byte of the letter ą (c4 85), which must stay whole.
void AppendTerminalText(std::string& out, std::string_view text, bool keep_line_feeds) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size());
  auto escape = [&out](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && !(c == '\n' && keep_line_feeds)) || c == 0x7f) {
      escape(c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      escape(c);
      // Takes the second byte of the pair here, or the next round would copy it raw.
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
}

ConsoleWindow::ConsoleWindow(bool progress)
    : progress_(progress && ::isatty(STDERR_FILENO) == 1), title_(texts::kTitle) {}

ConsoleWindow::~ConsoleWindow() { EndProgress(); }

std::string ConsoleWindow::EntryText(int index) {
  return entries_.Valid(index) ? entries_.Text(index) : std::string();
}

void ConsoleWindow::EntryTextInto(int index, std::string& text) {
  if (entries_.Valid(index)) {
    entries_.TextInto(index, text);
  } else {
    // The caller may reuse one string for many entries, so an invalid index must not leave the
    // previous text in it.
    text.clear();
  }
}

bool ConsoleWindow::EntrySelected(int index) {
  return entries_.Valid(index) && entries_.Selected(index);
}

void ConsoleWindow::SetEntrySelected(int index, bool selected) {
  if (entries_.Valid(index)) entries_.SetSelected(index, selected);
}

void ConsoleWindow::SetProgressRange(int control, int upper) {
  range_[control] = upper;
  DrawProgress(false);
}

void ConsoleWindow::SetProgressPos(int control, int pos) {
  // Called for every page: without a progress line there is nothing to keep.
  if (!progress_) return;
  pos_[control] = pos;
  DrawProgress(false);
}

void ConsoleWindow::DrawProgress(bool force) {
  if (!progress_) return;
  const auto now = std::chrono::steady_clock::now();
  // At most one redraw per 100 ms: after a draw at 0 ms, a call at 40 ms is skipped and one at 100
  // ms draws. Skipped values stay stored, so the next draw shows the newest.
  if (!force && progress_shown_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  // Returns to the first column and erases to the end of the line, so a shorter text leaves no
  // remains of a longer one.
  std::string line = "\r\033[KStrony: " + std::to_string(pos_[IDC_FILE_PROGRESS]) + "/" +
                     std::to_string(range_[IDC_FILE_PROGRESS]);
  if (range_[IDC_LIST_PROGRESS] > 1) {
    line += "  listy: " + std::to_string(pos_[IDC_LIST_PROGRESS]) + "/" +
            std::to_string(range_[IDC_LIST_PROGRESS]);
    const std::string& name = texts_[IDC_TEMPLATE_NAME];
    // Line feeds are escaped too, since the erasing above reaches one line only.
    if (!name.empty()) line += "  (" + TerminalText(name, false) + ")";
  }
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  progress_shown_ = true;
}

void ConsoleWindow::EndProgress() {
  if (!progress_shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progress_shown_ = false;
}

void ConsoleWindow::ShowMessage(const std::string& text, const std::string& caption) {
  EndProgress();
  const bool success = caption == texts::kCaptionSuccess;
  // Comes after EndProgress, so a success message that is not shown still clears the progress
  // line.
  if (success && !success_shown_) return;
  std::FILE* out = success ? stdout : stderr;
  // Whole, as a path with a NUL byte would otherwise cut the message short;
  // names that hold control characters are shown escaped.
  std::string line = caption + ": ";
  AppendTerminalText(line, text, true);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
  if (text == texts::kMacroFileFailed) NoteMissingMacroFile(macro_file_noted_);
}

}  // namespace kartownik
