// A window that records what the user would see: messages, titles, progress,
// ticks, texts and entry changes, in order.
#ifndef KARTOWNIK_TESTS_FAKES_RECORDING_WINDOW_H_
#define KARTOWNIK_TESTS_FAKES_RECORDING_WINDOW_H_

#include <map>
#include <string>
#include <vector>

#include "core/entry_list.h"
#include "core/window_ops.h"

namespace kartownik {

class RecordingWindow : public WindowOps {
 public:
  struct Message {
    std::string text;
    std::string caption;
    // Lets a test compare a whole vector of messages, text and caption together.
    bool operator==(const Message&) const = default;
  };

  // What is shown now.
  EntryList entries;
  std::map<int, bool> checks;
  std::map<int, bool> enabled;
  std::map<int, std::string> texts;
  std::map<int, std::vector<std::string>> items;  ///< the choices of combo boxes
  std::map<int, bool> modified;
  /// Whether StoredEntries gives the entries (as the command line's window
  /// does) or the runs read them one by one (as the Qt window's).
  bool stores_entries = true;
  std::map<int, int> range;
  std::map<int, int> pos;
  std::string title = "Kartownik stron WWW";

  // What happened, in order.
  std::vector<Message> messages;
  std::vector<std::string> removed;   ///< texts of removed entries
  std::vector<std::string> titles;    ///< every title set
  std::vector<std::string> log;       ///< every call that changes something

  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (int i = 0; i < entries.Count(); ++i) out.push_back(entries.Text(i));
    return out;
  }
  void Add(const std::vector<std::string>& texts_to_add) {
    for (const auto& t : texts_to_add) entries.Add(t);
  }
  /// The user typed into the name box.
  void Type(int control, const std::string& text) {
    texts[control] = text;
    modified[control] = true;
  }

  int EntryCount() override { return entries.Count(); }
  std::string EntryText(int index) override { return entries.Text(index); }
  const EntryList* StoredEntries() override { return stores_entries ? &entries : nullptr; }
  void RemoveEntry(int index) override {
    removed.push_back(entries.Text(index));
    log.push_back("remove " + entries.Text(index));
    entries.Remove(index);
  }
  void RemoveEntries(const std::vector<int>& ascending) override {
    for (int i : ascending) {
      removed.push_back(entries.Text(i));
      log.push_back("remove " + entries.Text(i));
    }
    entries.RemoveIndices(ascending);
  }
  void AddEntry(std::string text) override {
    log.push_back("add " + text);
    entries.Add(std::move(text));
  }
  bool EntrySelected(int index) override { return entries.Selected(index); }
  void SetEntrySelected(int index, bool selected) override { entries.SetSelected(index, selected); }
  bool CheckState(int control) override { return checks[control]; }
  void SetCheckState(int control, bool checked) override {
    log.push_back("check " + std::to_string(control) + (checked ? " on" : " off"));
    checks[control] = checked;
  }
  void EnableControl(int control, bool on) override {
    log.push_back("enable " + std::to_string(control) + (on ? " on" : " off"));
    enabled[control] = on;
  }
  void SetControlText(int control, const std::string& text) override {
    log.push_back("text " + std::to_string(control) + " " + text);
    texts[control] = text;
    modified[control] = false;
  }
  std::string ControlText(int control) override { return texts[control]; }
  void SetControlItems(int control, const std::vector<std::string>& list) override {
    items[control] = list;
  }
  bool TextModified(int control) override { return modified[control]; }
  void SetProgressRange(int control, int upper) override {
    log.push_back("range " + std::to_string(control) + " " + std::to_string(upper));
    range[control] = upper;
  }
  void SetProgressPos(int control, int p) override {
    log.push_back("pos " + std::to_string(control) + " " + std::to_string(p));
    pos[control] = p;
  }
  std::string Title() override { return title; }
  void SetTitle(const std::string& t) override {
    log.push_back("title " + t);
    titles.push_back(t);
    title = t;
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    log.push_back("message " + caption + " " + text);
    messages.push_back({text, caption});
  }
};

}  // namespace kartownik

#endif  // KARTOWNIK_TESTS_FAKES_RECORDING_WINDOW_H_
