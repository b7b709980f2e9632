// The file list's entries, kept in the list box's order: sorted ignoring the
// case of ASCII letters, and an added entry placed after the entries equal to
// it but for case. The window implementations keep their entries here.
//
// Adding is cheap: new entries wait in a batch that is sorted and merged in
// on the next read, so loading a list of 100,000 entries costs n log n, not n².
//
// A site's list holds paths that share long beginnings, so the entries are
// kept in blocks of a few dozen, each entry as the bytes it does not share
// with the one before it in its block: a list of 1,000,000 paths takes a few
// bytes an entry instead of a string each. Reading an entry decodes its
// block once; the next reads in that block are then copies.
#ifndef KARTOWNIK_CORE_ENTRY_LIST_H_
#define KARTOWNIK_CORE_ENTRY_LIST_H_

#include <cstdint>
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
  std::string Text(int index) const;
  /// Text(index) into text, reusing its storage.
  void TextInto(int index, std::string& text) const;
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  void Add(std::string_view text);
  void Remove(int index);
  /// Removes the entries at ascending indices in one pass.
  void RemoveIndices(const std::vector<int>& ascending);
  /// The indices, ascending, of the entries equal byte for byte to the
  /// entry before them: read from the stored form, no entry decoded whole.
  std::vector<int> Repeated() const;
  void Clear();
  /// True when an index is within 0..Count()-1.
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  /// Calls block(bytes, count) for the blocks in order, each with its
  /// entries as stored (see Block), once the entries added are in place.
  template <typename F>
  void ForEachBlock(F&& block) const {
    Flush();
    for (const Block& b : blocks_) block(std::string_view(b.bytes), b.count);
  }

  /// At most this many entries in a block.
  static constexpr std::uint32_t kBlock = 32;

  /// Up to kBlock entries in order: the first as its length and bytes, every
  /// other as the length it shares with the one before, its own length and
  /// its own bytes (lengths as 7-bit groups, low first).
  struct Block {
    std::string bytes;
    std::uint32_t first = 0;     ///< the index of its first entry (see stale_from_)
    std::uint32_t selected = 0;  ///< bit i: entry i is selected
    std::uint32_t count = 0;
  };

 private:
  /// Sorts the batch and merges it in.
  void Flush() const;
  /// Sorts the entries waiting in staging_ into a run of their own.
  void SortStaging() const;
  /// The block holding entry index (valid), its firsts brought up to date.
  std::size_t BlockOf(std::size_t index) const;
  /// Decodes block b into the cache, unless it is there.
  void Decode(std::size_t b) const;

  mutable std::vector<Block> blocks_;
  /// Blocks from this one on may have a wrong first.
  mutable std::size_t stale_from_ = 0;
  mutable std::size_t count_ = 0;

  /// The batch: entries added since the last read, first as texts in the
  /// order added; every kStaged of them are sorted into a run of blocks.
  mutable std::string staged_bytes_;
  mutable std::vector<std::size_t> staged_ends_;
  mutable std::vector<std::vector<Block>> runs_;
  mutable std::size_t pending_ = 0;

  /// The block whose entries are being removed from its end, and where each
  /// of its entries begins in its bytes.
  mutable std::size_t cut_block_ = SIZE_MAX;
  std::vector<std::uint32_t> cut_starts_;

  /// The block decoded last: its texts one after another, and where each ends.
  mutable std::size_t cached_ = SIZE_MAX;
  mutable std::string cache_;
  mutable std::vector<std::size_t> cache_ends_;
};

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_ENTRY_LIST_H_
