// The command-line front end's window: entries and controls in memory,
// message boxes on standard error (the closing "Sukces!" message on standard
// output), and a progress line on a terminal.
#ifndef KARTOWNIK_CLI_CONSOLE_WINDOW_H_
#define KARTOWNIK_CLI_CONSOLE_WINDOW_H_

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "core/entry_list.h"
#include "core/window_ops.h"

namespace kartownik {

/// text as it may go to a terminal: control characters (C0, DEL and the C1
/// characters of UTF-8, which a terminal would obey) as \xNN, so that a file
/// name cannot move the cursor, clear the screen or retitle the window; line
/// feeds stay when keep_line_feeds is set (a message's own lines).
std::string TerminalText(std::string_view text, bool keep_line_feeds);
/// TerminalText appended to out.
void AppendTerminalText(std::string& out, std::string_view text, bool keep_line_feeds);

class ConsoleWindow : public WindowOps {
 public:
  /// progress: show a progress line on standard error (only on a terminal).
  explicit ConsoleWindow(bool progress);
  ~ConsoleWindow() override;

  /// Clears the progress line, if one is shown.
  void EndProgress();
  /// Whether the closing "Sukces!" message is shown (on by default).
  void SetSuccessShown(bool shown) { success_shown_ = shown; }

  int EntryCount() override { return entries_.Count(); }
  std::string EntryText(int index) override;
  void EntryTextInto(int index, std::string& text) override;
  void RemoveEntry(int index) override { entries_.Remove(index); }
  const EntryList* StoredEntries() override { return &entries_; }
  void RemoveEntries(const std::vector<int>& ascending) override {
    entries_.RemoveIndices(ascending);
  }
  std::vector<int> RepeatedEntries() override { return entries_.Repeated(); }
  void AddEntry(std::string text) override { entries_.Add(std::move(text)); }
  void AddEntryCopy(std::string_view text) override { entries_.Add(text); }
  bool EntrySelected(int index) override;
  void SetEntrySelected(int index, bool selected) override;
  bool CheckState(int control) override { return checks_[control]; }
  void SetCheckState(int control, bool checked) override { checks_[control] = checked; }
  void EnableControl(int, bool) override {}
  void SetControlText(int control, const std::string& text) override { texts_[control] = text; }
  std::string ControlText(int control) override { return texts_[control]; }
  bool TextModified(int) override { return false; }
  void SetProgressRange(int control, int upper) override;
  void SetProgressPos(int control, int pos) override;
  std::string Title() override { return title_; }
  void SetTitle(const std::string& title) override { title_ = title; }
  void ShowMessage(const std::string& text, const std::string& caption) override;

 private:
  void DrawProgress(bool force);

  bool progress_;
  bool progress_shown_ = false;
  bool success_shown_ = true;
  bool macro_file_noted_ = false;  ///< the missing macro file's hint was shown
  EntryList entries_;
  std::map<int, bool> checks_;
  std::map<int, std::string> texts_;
  std::map<int, int> range_;
  std::map<int, int> pos_;
  std::string title_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_CONSOLE_WINDOW_H_
