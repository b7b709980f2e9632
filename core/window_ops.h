// The window operations: the plain control operations through which the
// conversion runs, the macro loader, the list-file code and the commands act
// on the main window. The Qt dialog, the command-line front end and the
// tests' recording window each implement them.
//
// Texts are bytes: entries and file texts as the files and the file system
// give them, the program's own texts (titles, messages) in UTF-8.
#ifndef KARTOWNIK_CORE_WINDOW_OPS_H_
#define KARTOWNIK_CORE_WINDOW_OPS_H_

#include <string>
#include <string_view>
#include <vector>

namespace kartownik {

class EntryList;

class WindowOps {
 public:
  virtual ~WindowOps() = default;

  // The file list (IDC_FILE_LIST), kept sorted ignoring letter case.
  /// The number of entries.
  virtual int EntryCount() = 0;
  /// The whole text of the entry at index (0 is the first).
  virtual std::string EntryText(int index) = 0;
  /// The same, into text (whose room is kept where it suffices): for loops
  /// over a long list.
  virtual void EntryTextInto(int index, std::string& text) { text = EntryText(index); }
  /// Removes the entry at index; later entries move up by one.
  virtual void RemoveEntry(int index) = 0;
  /// The entries where the window keeps them as an EntryList of its own
  /// (read only, for a run's jobs); nullptr where it keeps them otherwise.
  virtual const EntryList* StoredEntries() { return nullptr; }
  /// Removes the entries at the given indices (ascending, no repeats) as if
  /// each were removed on its own; implementations may do it in one pass.
  virtual void RemoveEntries(const std::vector<int>& ascending) {
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) RemoveEntry(*it);
  }
  /// The indices, ascending, of the entries equal byte for byte to the
  /// entry before them.
  virtual std::vector<int> RepeatedEntries() {
    std::vector<int> repeated;
    std::string previous;
    std::string text;
    const int n = EntryCount();
    for (int j = 0; j < n; ++j) {
      EntryTextInto(j, text);
      if (j > 0 && text == previous) {
        repeated.push_back(j);
      } else {
        previous.swap(text);
      }
    }
    return repeated;
  }
  /// Adds a text at its sorted place (after entries equal to it but for case).
  virtual void AddEntry(std::string text) = 0;
  /// The same with a copy of text: for loops over a long list.
  virtual void AddEntryCopy(std::string_view text) { AddEntry(std::string(text)); }
  /// Whether the entry at index is selected.
  virtual bool EntrySelected(int index) = 0;
  /// Selects or deselects the entry at index.
  virtual void SetEntrySelected(int index, bool selected) = 0;

  /// True when the check box is ticked (IDC_MORE, IDC_SAVE_OPTIONS, IDC_OPT_*).
  virtual bool CheckState(int control) = 0;
  /// Ticks or clears a check box.
  virtual void SetCheckState(int control, bool checked) = 0;
  /// Enables or disables a control.
  virtual void EnableControl(int control, bool enabled) = 0;
  /// Replaces the text of a control (IDC_TEMPLATE_NAME, IDC_TEMPLATE_DESCRIPTION,
  /// IDC_MORE); setting it clears the modified flag of the name box.
  virtual void SetControlText(int control, const std::string& text) = 0;
  /// The text of a control (IDC_TEMPLATE_NAME, IDC_REPLACE_FILE).
  virtual std::string ControlText(int control) = 0;
  /// Replaces the choices of a combo box (IDC_REPLACE_FILE), in the order
  /// given; its text stays as it is. A window without the box ignores it.
  virtual void SetControlItems(int /*control*/, const std::vector<std::string>& /*items*/) {}
  /// Whether the user changed the name box's text since the program set it.
  virtual bool TextModified(int control) = 0;

  /// Sets a progress bar's range to 0..upper (the whole count).
  virtual void SetProgressRange(int control, int upper) = 0;
  /// Sets a progress bar's position.
  virtual void SetProgressPos(int control, int pos) = 0;

  /// The window's whole title.
  virtual std::string Title() = 0;
  virtual void SetTitle(const std::string& title) = 0;

  /// Shows a message box with one OK button; returns when it is closed.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
};

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_WINDOW_OPS_H_
