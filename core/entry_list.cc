#include "core/entry_list.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "core/length_code.h"

namespace kartownik {
namespace {

inline unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

inline bool Less(std::string_view a, std::string_view b) { return CompareIgnoringCase(a, b) < 0; }

// Entries added before a batch is sorted into a run of its own: the texts of
// at most this many are held whole at once.
constexpr std::size_t kStaged = std::size_t{1} << 16;
// An entry shares at most this many bytes with the one before it, so that
// writing blocks holds no second copy of a huge entry.
constexpr std::size_t kLongestShared = 4096;
// A decoded block larger than this is not kept for the next read.
constexpr std::size_t kLargestCacheKept = std::size_t{1} << 16;
// The capacity of the batch's texts kept for the next batch; more is given back.
constexpr std::size_t kLargestStagedKept = std::size_t{1} << 20;
// A batch that reaches this many entries is given room for a whole run:
// kStaged entries of paths of this many bytes on average.
constexpr std::size_t kReservedFrom = 64;
constexpr std::size_t kStagedBytesReserved = kStaged * 64;


using Block = EntryList::Block;

// The first entry of a block, where it stands whole.
std::string_view FirstText(const Block& block) {
  const char* p = block.bytes.data();
  const std::size_t n = GetLength(p);
  return {p, n};
}

// Reads the entries of blocks in order.
class Reader {
 public:
  explicit Reader(const std::vector<Block>& blocks)
      : Reader(blocks.data(), blocks.data() + blocks.size()) {}
  Reader(const Block* first, const Block* end) : b_(first), end_(end) {}

  /// Steps to the next entry; false past the last.
  bool Next() {
    while (b_ != end_ && i_ == b_->count) {
      ++b_;
      i_ = 0;
    }
    if (b_ == end_) return false;
    const Block& block = *b_;
    if (i_ == 0) {
      p_ = block.bytes.data();
      const std::size_t n = GetLength(p_);
      text_.assign(p_, n);
      p_ += n;
    } else {
      const std::size_t shared = GetLength(p_);
      const std::size_t own = GetLength(p_);
      text_.resize(shared);
      text_.append(p_, own);
      p_ += own;
    }
    selected_ = (block.selected >> i_ & 1) != 0;
    ++i_;
    return true;
  }
  const std::string& text() const { return text_; }
  bool selected() const { return selected_; }

 private:
  const Block* b_;
  const Block* end_;
  std::uint32_t i_ = 0;
  const char* p_ = nullptr;
  std::string text_;
  bool selected_ = false;
};

// Appends entries in order to blocks that start empty, full blocks of
// kBlock. A block's bytes are gathered in a buffer of the writer's and given
// to the block once it is full, in a string of their size: a block is not
// grown and copied entry by entry.
class Writer {
 public:
  explicit Writer(std::vector<Block>& out) : out_(out) {}
  ~Writer() { Finish(); }
  /// The next entry starts a block.
  void Break() { full_ = true; }

  /// Writes text after the entries written. Unless kept (text stays as it
  /// is, where it is, until the next Put), the writer keeps its beginning
  /// for comparing with the next.
  /// shared, when known: how many bytes text shares with the entry before.
  void Put(std::string_view text, bool selected, bool kept = false, std::size_t shared_known = SIZE_MAX) {
    if (!open_ || full_ || out_.back().count == EntryList::kBlock) {
      Finish();
      out_.emplace_back();
      out_.back().first = static_cast<std::uint32_t>(written_);
      full_ = false;
      open_ = true;
      bytes_.clear();
      PutLength(bytes_, text.size());
      bytes_.append(text);
    } else {
      const std::size_t shared =
          shared_known == SIZE_MAX ? SharedLength(previous_, text) : std::min(shared_known, previous_.size());
      PutLength(bytes_, shared);
      PutLength(bytes_, text.size() - shared);
      bytes_.append(text.substr(shared));
    }
    Block& block = out_.back();
    if (selected) block.selected |= std::uint32_t{1} << block.count;
    ++block.count;
    ++written_;
    if (kept) {
      previous_ = text.substr(0, kLongestShared);
    } else {
      last_.assign(text.substr(0, kLongestShared));
      previous_ = last_;
    }
  }

 private:
  void Finish() {
    if (!open_) return;
    out_.back().bytes.assign(bytes_);
    open_ = false;
  }

  std::vector<Block>& out_;
  std::string bytes_;  // the open block's
  std::string last_;
  std::string_view previous_;  // the last entry's beginning: in last_, or where it is kept
  std::size_t written_ = 0;
  bool open_ = false;  // the last block of out_ is being written
  bool full_ = false;
};

// Writes the batch of texts (bytes, each ending where ends says) into run,
// in the order added or from the last, while each is after the one before
// (in the reverse order, strictly); false, with run left empty, at the first
// that is not. Each text is compared with the one before once: the bytes
// they share are passed over in the comparison and given to the block.
// The i-th of texts held one after another in bytes, each ending where ends
// says.
std::string_view NthText(const std::string& bytes, const std::vector<std::size_t>& ends, std::size_t i) {
  const std::size_t from = i == 0 ? 0 : ends[i - 1];
  return std::string_view(bytes).substr(from, ends[i] - from);
}

bool WriteInOrder(const std::string& bytes, const std::vector<std::size_t>& ends, bool reversed,
                  std::vector<Block>& run) {
  const std::size_t m = ends.size();
  auto text = [&](std::size_t i) { return NthText(bytes, ends, i); };
  {
    Writer writer(run);
    std::string_view previous;
    for (std::size_t j = 0; j < m; ++j) {
      const std::string_view current = text(reversed ? m - 1 - j : j);
      std::size_t shared = SIZE_MAX;
      if (j > 0) {
        shared = SharedLength(previous, current);
        const int order = CompareIgnoringCase(previous.substr(shared), current.substr(shared));
        if (reversed ? order >= 0 : order > 0) break;
      }
      writer.Put(current, false, /*kept=*/true, shared);
      previous = current;
      if (j + 1 == m) return true;
    }
  }
  run.clear();
  return false;
}

// The last entry of non-empty blocks.
std::string LastText(const std::vector<Block>& blocks) {
  Reader reader(&blocks.back(), &blocks.back() + 1);
  std::string text;
  while (reader.Next()) text = reader.text();
  return text;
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

void EntryList::SortStaging() const {
  const std::size_t m = staged_ends_.size();
  if (m == 0) return;
  // A batch already in order stays so; one in the reverse order with no two
  // equal (a list file the program saved: it stores the list from its last
  // entry to its first) is only turned round; any other is sorted stably,
  // so that equal entries keep the order they were added in.
  std::vector<Block> run;
  if (!WriteInOrder(staged_bytes_, staged_ends_, false, run) &&
      !WriteInOrder(staged_bytes_, staged_ends_, true, run)) {
    auto text = [&](std::size_t i) { return NthText(staged_bytes_, staged_ends_, i); };
    std::vector<std::uint32_t> order(m);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return Less(text(x), text(y)); });
    Writer writer(run);
    for (const std::uint32_t i : order) writer.Put(text(i), false, /*kept=*/true);
  }
  runs_.push_back(std::move(run));
  staged_bytes_.clear();
  staged_ends_.clear();
  if (staged_bytes_.capacity() > kLargestStagedKept) std::string().swap(staged_bytes_);
}

void EntryList::Flush() const {
  if (pending_ == 0) return;
  cached_ = SIZE_MAX;
  cut_block_ = SIZE_MAX;
  if (pending_ == 1 && runs_.empty() && !blocks_.empty()) {
    // One entry: its place after the entries equal to it, in the one block
    // that is written again.
    const std::string text = std::move(staged_bytes_);
    staged_bytes_.clear();
    staged_ends_.clear();
    pending_ = 0;
    // The last block whose first entry is not after the text (or the first).
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), std::string_view(text),
                                        [](std::string_view t, const Block& block) {
                                          return Less(t, FirstText(block));
                                        });
    const std::size_t b = after == blocks_.begin() ? 0 : static_cast<std::size_t>(after - blocks_.begin()) - 1;
    std::vector<Block> one(1, std::move(blocks_[b]));
    std::vector<Block> rewritten;
    {
      Reader reader(one);
      Writer writer(rewritten);
      bool placed = false;
      while (reader.Next()) {
        if (!placed && Less(text, reader.text())) {
          writer.Put(text, false);
          placed = true;
        }
        writer.Put(reader.text(), reader.selected());
      }
      if (!placed) writer.Put(text, false);
    }
    // A block that overflowed becomes two of half as many.
    if (rewritten.size() == 2) {
      std::vector<Block> halves;
      {
        Reader reader(rewritten);
        Writer writer(halves);
        std::uint32_t i = 0;
        const std::uint32_t half = (kBlock + 1) / 2;
        while (reader.Next()) {
          if (i++ == half) writer.Break();
          writer.Put(reader.text(), reader.selected());
        }
      }
      rewritten.swap(halves);
    }
    rewritten.front().first = one.front().first;
    blocks_[b] = std::move(rewritten.front());
    if (rewritten.size() == 2) {
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(rewritten.back()));
    }
    stale_from_ = std::min(stale_from_, b + 1);
    ++count_;
    return;
  }
  // A batch: each run of it is sorted, and the runs are put after the
  // entries there, as adding them one by one would place them.
  SortStaging();
  std::vector<std::string> lasts;
  std::vector<std::vector<Block>*> runs;
  if (!blocks_.empty()) runs.push_back(&blocks_);
  for (std::vector<Block>& run : runs_) runs.push_back(&run);
  for (const std::vector<Block>* run : runs) lasts.push_back(LastText(*run));
  const std::size_t first_batch = blocks_.empty() ? 0 : 1;
  bool forward = true;   // each run after the one before it
  bool backward = true;  // each run of the batch before the one before it
  for (std::size_t r = 1; r < runs.size(); ++r) {
    const std::string_view first = FirstText(runs[r]->front());
    if (Less(first, lasts[r - 1])) forward = false;
    if (r > first_batch && !Less(lasts[r], FirstText(runs[r - 1]->front()))) backward = false;
  }
  if (backward && first_batch == 1 && runs.size() > 1 && Less(FirstText(runs.back()->front()), lasts[0])) {
    backward = false;
  }
  std::vector<Block> merged;
  if (forward || backward) {
    // Runs that do not overlap are only put one after another.
    if (!blocks_.empty()) merged.swap(blocks_);
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      std::vector<Block>& run = forward ? runs_[r] : runs_[runs_.size() - 1 - r];
      std::move(run.begin(), run.end(), std::back_inserter(merged));
    }
    stale_from_ = 0;
  } else {
    // Runs merged through a heap of their next entries; of equal entries the
    // earlier run's goes first.
    std::vector<Reader> readers;
    readers.reserve(runs.size());
    std::vector<std::size_t> heap;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      readers.emplace_back(*runs[r]);
      if (readers.back().Next()) heap.push_back(r);
    }
    auto later = [&](std::size_t x, std::size_t y) {
      const int c = CompareIgnoringCase(readers[x].text(), readers[y].text());
      return c != 0 ? c > 0 : x > y;
    };
    std::make_heap(heap.begin(), heap.end(), later);
    {
      Writer writer(merged);
      while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const std::size_t r = heap.back();
        writer.Put(readers[r].text(), readers[r].selected());
        if (readers[r].Next()) {
          std::push_heap(heap.begin(), heap.end(), later);
        } else {
          heap.pop_back();
        }
      }
    }
    stale_from_ = merged.size();
  }
  blocks_.swap(merged);
  std::vector<std::vector<Block>>().swap(runs_);
  std::string().swap(staged_bytes_);  // a long batch gives its room back
  std::vector<std::size_t>().swap(staged_ends_);
  count_ += pending_;
  pending_ = 0;
}

std::size_t EntryList::BlockOf(std::size_t index) const {
  if (cached_ < blocks_.size() && cached_ < stale_from_) {
    const Block& block = blocks_[cached_];
    if (index >= block.first && index < std::size_t{block.first} + block.count) return cached_;
  }
  for (std::size_t b = stale_from_; b < blocks_.size(); ++b) {
    blocks_[b].first = b == 0 ? 0 : blocks_[b - 1].first + blocks_[b - 1].count;
  }
  stale_from_ = blocks_.size();
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                      [](std::size_t i, const Block& block) { return i < block.first; });
  return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

void EntryList::Decode(std::size_t b) const {
  if (cached_ == b) return;
  cached_ = SIZE_MAX;
  cache_.clear();
  cache_ends_.clear();
  // Each entry is taken from the one before it in the cache itself.
  const Block& block = blocks_[b];
  const char* p = block.bytes.data();
  std::size_t previous = 0;
  for (std::uint32_t i = 0; i < block.count; ++i) {
    const std::size_t shared = i == 0 ? 0 : GetLength(p);
    const std::size_t own = GetLength(p);
    const std::size_t start = cache_.size();
    cache_.append(cache_, previous, shared);
    cache_.append(p, own);
    p += own;
    previous = start;
    cache_ends_.push_back(cache_.size());
  }
  cached_ = b;
}

int EntryList::Count() const { return static_cast<int>(count_ + pending_); }

void EntryList::TextInto(int index, std::string& text) const {
  Flush();
  if (index < 0 || static_cast<std::size_t>(index) >= count_) throw std::out_of_range("EntryList");
  const std::size_t b = BlockOf(static_cast<std::size_t>(index));
  Decode(b);
  const std::size_t i = static_cast<std::size_t>(index) - blocks_[b].first;
  text.assign(NthText(cache_, cache_ends_, i));
  if (cache_.capacity() > kLargestCacheKept) {
    // A block of huge entries is not held a second time.
    cached_ = SIZE_MAX;
    std::string().swap(cache_);
  }
}

std::vector<int> EntryList::Repeated() const {
  Flush();
  std::vector<int> repeated;
  // The entry before, built up as the blocks give it: an entry is its
  // predecessor's first shared bytes and its own.
  std::string previous;
  std::size_t index = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const Block& block = blocks_[b];
    const char* p = block.bytes.data();
    for (std::uint32_t i = 0; i < block.count; ++i, ++index) {
      const std::size_t shared = i == 0 ? 0 : GetLength(p);
      const std::size_t own = GetLength(p);
      // What an entry shares with the one before in its block is all they
      // have in common, unless that is the most an entry may share: an entry
      // of its own bytes differs from the one before.
      const bool whole = i == 0 || shared == kLongestShared;
      if (index > 0 && shared + own == previous.size() &&
          (whole ? std::memcmp(previous.data() + shared, p, own) == 0 : own == 0)) {
        repeated.push_back(static_cast<int>(index));
      } else {
        previous.resize(shared);
        previous.append(p, own);
      }
      p += own;
    }
  }
  return repeated;
}

std::string EntryList::Text(int index) const {
  std::string text;
  TextInto(index, text);
  return text;
}

bool EntryList::Selected(int index) const {
  Flush();
  if (index < 0 || static_cast<std::size_t>(index) >= count_) throw std::out_of_range("EntryList");
  const Block& block = blocks_[BlockOf(static_cast<std::size_t>(index))];
  return (block.selected >> (static_cast<std::size_t>(index) - block.first) & 1) != 0;
}

void EntryList::SetSelected(int index, bool selected) {
  Flush();
  if (index < 0 || static_cast<std::size_t>(index) >= count_) throw std::out_of_range("EntryList");
  Block& block = blocks_[BlockOf(static_cast<std::size_t>(index))];
  const std::uint32_t bit = std::uint32_t{1} << (static_cast<std::size_t>(index) - block.first);
  block.selected = selected ? block.selected | bit : block.selected & ~bit;
}

void EntryList::Add(std::string_view text) {
  if (staged_ends_.size() == kReservedFrom) {
    // A batch (a list file being read): room for a run of it is taken at
    // once, so that it is not copied again and again as it grows. Memory
    // not yet written costs nothing.
    staged_ends_.reserve(kStaged);
    staged_bytes_.reserve(std::max(staged_bytes_.size(), kStagedBytesReserved));
  }
  staged_bytes_.append(text);
  staged_ends_.push_back(staged_bytes_.size());
  ++pending_;
  if (staged_ends_.size() == kStaged) SortStaging();
}

void EntryList::Remove(int index) {
  Flush();
  if (index < 0 || static_cast<std::size_t>(index) >= count_) return;
  // The last entry is in the last block, whatever the firsts of the blocks.
  const bool last = static_cast<std::size_t>(index) + 1 == count_;
  const std::size_t b = last ? blocks_.size() - 1 : BlockOf(static_cast<std::size_t>(index));
  const std::size_t gone = last ? blocks_[b].count - 1 : static_cast<std::size_t>(index) - blocks_[b].first;
  // A decoded block before this one stays as it is.
  if (cached_ >= b) cached_ = SIZE_MAX;
  if (gone + 1 == blocks_[b].count) {
    // The last entry of its block (as a run removes its entries, from the
    // last): its bytes are cut off, and the block is not written again.
    Block& block = blocks_[b];
    if (gone == 0) {
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
      stale_from_ = std::min(stale_from_, b);
      cut_block_ = SIZE_MAX;
    } else {
      if (cut_block_ != b) {
        // Where each entry of the block begins, found once for the
        // removals from its end that follow.
        cut_starts_.clear();
        const char* p = block.bytes.data();
        for (std::uint32_t i = 0; i < block.count; ++i) {
          cut_starts_.push_back(static_cast<std::uint32_t>(p - block.bytes.data()));
          if (i > 0) (void)GetLength(p);  // the bytes shared with the one before
          const std::size_t own = GetLength(p);
          p += own;
        }
        cut_block_ = b;
      }
      block.bytes.resize(cut_starts_[gone]);
      cut_starts_.resize(gone);
      block.selected &= ~(std::uint32_t{1} << gone);
      --block.count;
      stale_from_ = std::min(stale_from_, b + 1);
    }
    --count_;
    return;
  }
  cut_block_ = SIZE_MAX;
  const std::uint32_t first = blocks_[b].first;
  std::vector<Block> one(1, std::move(blocks_[b]));
  std::vector<Block> rewritten;
  {
    Reader reader(one);
    Writer writer(rewritten);
    for (std::size_t i = 0; reader.Next(); ++i) {
      if (i != gone) writer.Put(reader.text(), reader.selected());
    }
  }
  if (rewritten.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    stale_from_ = std::min(stale_from_, b);
  } else {
    rewritten.front().first = first;
    blocks_[b] = std::move(rewritten.front());
    stale_from_ = std::min(stale_from_, b + 1);
  }
  --count_;
}

void EntryList::RemoveIndices(const std::vector<int>& ascending) {
  Flush();
  if (ascending.empty()) return;
  std::vector<Block> kept;
  std::size_t removed = 0;
  {
    Reader reader(blocks_);
    Writer writer(kept);
    std::size_t next = 0;
    for (std::size_t i = 0; reader.Next(); ++i) {
      if (next < ascending.size() && static_cast<std::size_t>(ascending[next]) == i) {
        ++next;
        ++removed;
        continue;
      }
      writer.Put(reader.text(), reader.selected());
    }
  }
  blocks_.swap(kept);
  stale_from_ = blocks_.size();
  cached_ = SIZE_MAX;
  cut_block_ = SIZE_MAX;
  count_ -= removed;
}

void EntryList::Clear() {
  blocks_.clear();
  stale_from_ = 0;
  count_ = 0;
  staged_bytes_.clear();
  staged_ends_.clear();
  runs_.clear();
  pending_ = 0;
  cached_ = SIZE_MAX;
  cut_block_ = SIZE_MAX;
}

}  // namespace kartownik
