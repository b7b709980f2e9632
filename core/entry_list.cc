#include "core/entry_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kartownik {
namespace {

inline unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // Up to the first byte that differs the two are equal however the case
  // is folded: paths of one list share long beginnings.
  std::size_t same = 0;
  for (std::uint64_t x, y; same + sizeof x <= n; same += sizeof x) {
    std::memcpy(&x, a.data() + same, sizeof x);
    std::memcpy(&y, b.data() + same, sizeof y);
    if (x != y) break;
  }
  for (std::size_t i = same; i < n; ++i) {
    const unsigned char x = Fold(a[i]);
    const unsigned char y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void EntryList::Flush() const {
  if (pending_.empty()) return;
  auto less = [](const Entry& x, const Entry& y) { return CompareIgnoringCase(x.text, y.text) < 0; };
  if (pending_.size() == 1 && !entries_.empty()) {
    // One entry: its place after the entries equal to it.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), pending_.front(), less);
    entries_.insert(at, std::move(pending_.front()));
    pending_.clear();
    return;
  }
  // A batch: stable sort keeps the order of adding among equals, and the
  // stable merge puts the batch after the equal entries already there, as
  // adding them one by one would. A batch already in order is neither sorted
  // nor, when it comes after the entries there, merged; one in the reverse
  // order with no two equal (a list file the program saved: it stores the
  // list from its last entry to its first) is only turned round.
  if (!std::is_sorted(pending_.begin(), pending_.end(), less)) {
    const bool descending =
        std::adjacent_find(pending_.begin(), pending_.end(),
                           [&](const Entry& x, const Entry& y) { return !less(y, x); }) == pending_.end();
    if (descending) {
      std::reverse(pending_.begin(), pending_.end());
    } else {
      std::stable_sort(pending_.begin(), pending_.end(), less);
    }
  }
  if (entries_.empty()) {
    // The first batch (a list just loaded) becomes the entries as it is.
    entries_.swap(pending_);
    entries_.shrink_to_fit();
    return;
  }
  const std::size_t old_size = entries_.size();
  const bool after = !less(pending_.front(), entries_.back());
  entries_.reserve(old_size + pending_.size());
  std::move(pending_.begin(), pending_.end(), std::back_inserter(entries_));
  std::vector<Entry>().swap(pending_);  // a long batch gives its room back
  if (after) return;
  std::inplace_merge(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(old_size),
                     entries_.end(), less);
}

int EntryList::Count() const {
  return static_cast<int>(entries_.size() + pending_.size());
}

const std::string& EntryList::Text(int index) const {
  Flush();
  return entries_.at(static_cast<std::size_t>(index)).text;
}

bool EntryList::Selected(int index) const {
  Flush();
  return entries_.at(static_cast<std::size_t>(index)).selected;
}

void EntryList::SetSelected(int index, bool selected) {
  Flush();
  entries_.at(static_cast<std::size_t>(index)).selected = selected;
}

void EntryList::Add(std::string text) { pending_.push_back(Entry{std::move(text), false}); }

void EntryList::Remove(int index) {
  Flush();
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
  entries_.erase(entries_.begin() + index);
}

void EntryList::RemoveIndices(const std::vector<int>& ascending) {
  Flush();
  std::size_t out = 0;
  std::size_t next = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (next < ascending.size() && static_cast<std::size_t>(ascending[next]) == i) {
      ++next;
      continue;
    }
    if (out != i) entries_[out] = std::move(entries_[i]);
    ++out;
  }
  entries_.resize(out);
}

void EntryList::Clear() {
  entries_.clear();
  pending_.clear();
}

}  // namespace kartownik
