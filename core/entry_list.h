// The file list's entries, kept in the list box's order: sorted ignoring the
// case of ASCII letters, and an added entry placed after the entries equal to
// it but for case. The window implementations keep their entries here.
//
// Adding is cheap: new entries wait in a batch that is sorted and merged in
// on the next read, so loading a list of 100,000 entries costs n log n, not n².
#ifndef KARTOWNIK_CORE_ENTRY_LIST_H_
#define KARTOWNIK_CORE_ENTRY_LIST_H_

#include <string>
#include <string_view>
#include <vector>

namespace kartownik {

/// Negative, zero or positive as a sorts before, with or after b, ignoring
/// the case of ASCII letters.
int CompareIgnoringCase(std::string_view a, std::string_view b);

class EntryList {
 public:
  int Count() const;
  const std::string& Text(int index) const;
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  void Add(std::string text);
  void Remove(int index);
  /// Removes the entries at ascending indices in one pass.
  void RemoveIndices(const std::vector<int>& ascending);
  void Clear();
  /// True when an index is within 0..Count()-1.
  bool Valid(int index) const { return index >= 0 && index < Count(); }

 private:
  struct Entry {
    std::string text;
    bool selected = false;
  };
  void Flush() const;

  mutable std::vector<Entry> entries_;
  mutable std::vector<Entry> pending_;
};

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_ENTRY_LIST_H_
