#include "core/macro_program.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kartownik {

namespace {

bool IsByteMap(const MacroCommand& c) {
  return c.m_strSearch.size() == 1 && c.m_strReplacement.size() == 1;
}

kernels::FilterKey KeyOf(const std::string& search) {
  kernels::FilterKey key;
  key.first = static_cast<std::uint8_t>(search.front());
  key.last = static_cast<std::uint8_t>(search.back());
  key.last_offset = search.size() - 1;
  return key;
}

bool SameKey(const kernels::FilterKey& a, const kernels::FilterKey& b) {
  return a.first == b.first && a.last == b.last && a.last_offset == b.last_offset;
}

}  // namespace

bool CanMakeMatch(const std::string& search, const std::string& replacement,
                  const std::string& later_search) {
  // The replacement as kept start, new middle and kept end: prefix is what it
  // shares with search at the start, suffix what it shares after that at the
  // end. A match that ends inside the kept start, or begins inside the kept
  // end, lies on bytes that stand where they stood in the page before the
  // replacement: the scan sees it there as an overlap with search.
  const std::size_t r = replacement.size();
  const std::size_t n = later_search.size();
  std::size_t prefix = 0;
  while (prefix < search.size() && prefix < r && search[prefix] == replacement[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (prefix + suffix < search.size() && prefix + suffix < r &&
         search[search.size() - 1 - suffix] == replacement[r - 1 - suffix]) {
    ++suffix;
  }
  // later_search begins at d, relative to the replacement's start.
  for (long long d = 1 - static_cast<long long>(n); d < static_cast<long long>(r); ++d) {
    const long long end = d + static_cast<long long>(n);
    if (end <= static_cast<long long>(prefix)) continue;           // ends in the kept start
    if (d >= static_cast<long long>(r - suffix)) continue;         // begins in the kept end
    const long long lo = std::max<long long>(0, d);
    const long long hi = std::min<long long>(static_cast<long long>(r), end);
    bool fits = true;
    for (long long x = lo; x < hi && fits; ++x) {
      fits = replacement[static_cast<std::size_t>(x)] == later_search[static_cast<std::size_t>(x - d)];
    }
    if (fits) return true;
  }
  return false;
}

MacroProgram::MacroProgram(const MacroList& macros) {
  for (const MacroCommand& c : macros) {
    if (!c.m_strSearch.empty()) commands_.push_back(c);  // an empty needle does nothing
  }
  std::uint8_t table[256];
  bool in_map = false;
  auto close_map = [&] {
    if (!in_map) return;
    in_map = false;
    Stage stage;
    stage.map = true;
    for (int b = 0; b < 256; ++b) {
      if (table[b] != b) {
        stage.from.push_back(static_cast<std::uint8_t>(b));
        stage.to.push_back(table[b]);
      }
    }
    if (!stage.from.empty()) stages_.push_back(std::move(stage));
  };
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    const MacroCommand& c = commands_[i];
    if (IsByteMap(c)) {
      if (!in_map) {
        for (int b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>(b);
        in_map = true;
      }
      // This command after the ones before it: whatever became its byte
      // becomes its replacement.
      const auto from = static_cast<std::uint8_t>(c.m_strSearch[0]);
      const auto to = static_cast<std::uint8_t>(c.m_strReplacement[0]);
      for (int b = 0; b < 256; ++b) {
        if (table[b] == from) table[b] = to;
      }
      continue;
    }
    close_map();
    const kernels::FilterKey key = KeyOf(c.m_strSearch);
    bool join = !stages_.empty() && !stages_.back().map && stages_.back().end == i;
    if (join) {
      const Stage& s = stages_.back();
      // Sharing a scan needs replacements that are never empty, as an empty
      // one joins the bytes on its two sides.
      join = !c.m_strReplacement.empty();
      bool new_key = true;
      for (std::size_t k = 0; k < s.key_count; ++k) new_key = new_key && !SameKey(s.keys[k], key);
      if (new_key && s.key_count == kernels::kMaxKeys) join = false;
      if (s.end - s.begin == kMaxScanCommands) join = false;
      for (std::size_t e = s.begin; join && e < s.end; ++e) {
        const MacroCommand& earlier = commands_[e];
        join = !earlier.m_strReplacement.empty() &&
               !CanMakeMatch(earlier.m_strSearch, earlier.m_strReplacement, c.m_strSearch);
      }
    }
    if (!join) {
      Stage stage;
      stage.begin = i;
      stage.end = i;
      stages_.push_back(stage);
    }
    Stage& s = stages_.back();
    const std::uint64_t bit = std::uint64_t{1} << (i - s.begin);
    s.by_first[static_cast<std::uint8_t>(c.m_strSearch[0])] |= bit;
    if (c.m_strSearch.size() == 1) {
      s.single_bytes |= bit;
    } else {
      s.by_second[static_cast<std::uint8_t>(c.m_strSearch[1])] |= bit;
    }
    Stage::Texts t;
    t.search_at = s.padded.size();
    t.search_size = c.m_strSearch.size();
    s.padded += c.m_strSearch;
    t.replacement_at = s.padded.size();
    t.replacement_size = c.m_strReplacement.size();
    s.padded += c.m_strReplacement;
    s.padded.append(32, '\0');
    s.texts.push_back(t);
    s.end = i + 1;
    s.longest = std::max(s.longest, c.m_strSearch.size());
    if (c.m_strReplacement.size() > c.m_strSearch.size()) {
      s.most_growth = std::max(s.most_growth, c.m_strReplacement.size() - c.m_strSearch.size());
    }
    s.max_offset = std::max(s.max_offset, key.last_offset);
    bool new_key = true;
    for (std::size_t k = 0; k < s.key_count; ++k) new_key = new_key && !SameKey(s.keys[k], key);
    if (new_key) s.keys[s.key_count++] = key;
  }
  close_map();
  for (Stage& s : stages_) {
    if (s.map || s.key_count != 1 || s.keys[0].last_offset != 2) continue;
    s.second_decides = true;
    for (std::size_t e = s.begin; e < s.end; ++e) {
      s.second_decides = s.second_decides && commands_[e].m_strSearch.size() == 3;
    }
  }

  // A table pass before a scan that uses the vector filter goes into it.
  std::vector<Stage> fused;
  for (std::size_t i = 0; i < stages_.size(); ++i) {
    Stage& s = stages_[i];
    if (s.map && i + 1 < stages_.size() && s.from.size() <= kernels::kMaxMappedBytes) {
      Stage& scan = stages_[i + 1];
      bool touched[256] = {};
      for (std::size_t k = 0; k < s.from.size(); ++k) touched[s.from[k]] = touched[s.to[k]] = true;
      bool free_of_map = !(scan.key_count == 1 && scan.keys[0].last_offset == 0);  // not memchr
      for (std::size_t e = scan.begin; free_of_map && e < scan.end; ++e) {
        for (const char c : commands_[e].m_strSearch) {
          if (touched[static_cast<std::uint8_t>(c)]) free_of_map = false;
        }
      }
      if (free_of_map) {
        scan.from = std::move(s.from);
        scan.to = std::move(s.to);
        continue;
      }
    }
    fused.push_back(std::move(s));
  }
  stages_ = std::move(fused);
}

void MacroProgram::Apply(std::string& page) const {
  std::string scratch;
  Apply(page, scratch);
}

void MacroProgram::Apply(std::string& page, std::string& scratch) const {
  for (const Stage& stage : stages_) {
    if (page.empty()) return;
    if (stage.map) {
      auto* data = reinterpret_cast<std::uint8_t*>(page.data());
      if (stage.from.size() <= kernels::kMaxMappedBytes) {
        kernels::MapBytes(data, page.size(), stage.from.data(), stage.to.data(), stage.from.size());
      } else {
        kernels::PortableMapBytes(data, page.size(), stage.from.data(), stage.to.data(),
                                  stage.from.size());
      }
    } else {
      RunScan(stage, page, scratch);
    }
  }
}

namespace {

// The first occurrence of search (n bytes) in piece (size bytes) at or after
// from, or npos. A byte loop: a piece is a few needles long, too short for
// the library's calls to pay.
std::size_t FindInPiece(const char* piece, std::size_t size, const char* search, std::size_t n,
                        std::size_t from) {
  for (std::size_t p = from; p + n <= size; ++p) {
    std::size_t k = 0;
    while (k < n && piece[p + k] == search[k]) ++k;
    if (k == n) return p;
  }
  return std::string::npos;
}

// The plain passes of the commands of a scan whose bits are in commands over
// a short piece of page, as ApplyMacros makes them, with spare room that is
// kept from piece to piece. A command of the scan that has no occurrence in
// the piece as the scan found it gets none from the commands before it
// either (that is what lets them share the scan), so only the others run.
void PlainPasses(const MacroCommand* first, std::uint64_t commands, std::string& piece,
                 std::string& spare) {
  auto find = [&](const char* search, std::size_t n, std::size_t from) {
    return FindInPiece(piece.data(), piece.size(), search, n, from);
  };
  for (; commands != 0; commands &= commands - 1) {
    const MacroCommand& c = first[std::countr_zero(commands)];
    const char* search = c.m_strSearch.data();
    const std::size_t n = c.m_strSearch.size();
    std::size_t hit = find(search, n, 0);
    if (hit == std::string::npos) continue;
    spare.assign(piece, 0, hit);
    do {
      spare += c.m_strReplacement;
      std::size_t next = find(search, n, hit + n);
      const std::size_t end = next == std::string::npos ? piece.size() : next;
      spare.append(piece, hit + n, end - (hit + n));
      hit = next;
    } while (hit != std::string::npos);
    piece.swap(spare);
  }
}

// The longest piece, before and after the passes, that PlainPassesOnStack
// takes.
constexpr std::size_t kStackPiece = 256;

// PlainPasses over piece (size bytes) in the two buffers a and b of
// kStackPiece bytes, so that the short runs a page is full of cost no
// allocation. Sets result to the buffer that holds the outcome and size to
// its length; false when a pass would make the piece longer than a buffer.
bool PlainPassesOnStack(const MacroCommand* first, std::uint64_t commands, const char* piece,
                        std::size_t& size, char* a, char* b, const char*& result) {
  if (size > kStackPiece) return false;
  std::memcpy(a, piece, size);
  char* now = a;
  char* next_piece = b;
  auto find = [&](const char* search, std::size_t n, std::size_t from) {
    return FindInPiece(now, size, search, n, from);
  };
  for (; commands != 0; commands &= commands - 1) {
    const MacroCommand& c = first[std::countr_zero(commands)];
    const char* search = c.m_strSearch.data();
    const std::size_t n = c.m_strSearch.size();
    std::size_t hit = find(search, n, 0);
    if (hit == std::string::npos) continue;
    std::size_t made = 0;
    auto put = [&](const char* bytes, std::size_t count) {
      if (count > kStackPiece - made) return false;
      std::memcpy(next_piece + made, bytes, count);
      made += count;
      return true;
    };
    if (!put(now, hit)) return false;
    do {
      if (!put(c.m_strReplacement.data(), c.m_strReplacement.size())) return false;
      const std::size_t after = find(search, n, hit + n);
      const std::size_t end = after == std::string::npos ? size : after;
      if (!put(now + hit + n, end - (hit + n))) return false;
      hit = after;
    } while (hit != std::string::npos);
    std::swap(now, next_piece);
    size = made;
  }
  result = now;
  return true;
}

// Copies n bytes: dst has room for 128 bytes more, and when src_spare says
// so src may be read up to 128 bytes on. The gaps between replacements are
// mostly shorter than 128 bytes, so they are copied as four blocks of 32
// whatever their length, which spares the loop's branches.
inline void CopyGap(char* dst, const char* src, std::size_t n, bool src_spare) {
  if (n <= 128 && src_spare) {
    std::memcpy(dst, src, 32);
    std::memcpy(dst + 32, src + 32, 32);
    std::memcpy(dst + 64, src + 64, 32);
    std::memcpy(dst + 96, src + 96, 32);
    return;
  }
  std::memcpy(dst, src, n);
}

}  // namespace

void MacroProgram::RunScan(const Stage& stage, std::string& page, std::string& scratch) const {
  const std::size_t size = page.size();
  auto* text = reinterpret_cast<std::uint8_t*>(page.data());
  kernels::ByteMap map;
  map.from = stage.from.data();
  map.to = stage.to.data();
  map.count = stage.from.size();
  const char* chars = page.data();
  const char* padded = stage.padded.data();
  const Stage::Texts* texts = stage.texts.data();
  const MacroCommand* first = commands_.data() + stage.begin;
  const std::uint64_t single_bytes = stage.single_bytes;
  const std::size_t max_offset = stage.max_offset;
  // The filter looks at the places whose every key fits in the page; the
  // last few places are tried one by one.
  std::size_t limit = size > max_offset ? size - max_offset : 0;

  // The new page is written to out through w. Before a batch of candidates
  // is looked at, out is made to hold the rest of the page grown by the most
  // any command grows it for every candidate and one more (the occurrence
  // left from the batch before), with 160 bytes to spare for the block
  // copies: an occurrence on its own is then written without a check.
  std::string& out = scratch;
  char* w = nullptr;
  char* spare_end = nullptr;
  std::size_t copied = 0;  // the page before this is in out
  std::size_t run_start = 0, run_end = 0, run_count = 0;
  std::size_t run_text = 0;  // the command of a run of one occurrence
  std::uint64_t run_commands = 0;  // the commands with occurrences in the run
  std::size_t batch_growth = 0;  // the most the rest of the batch grows the page

  auto reserve = [&](std::size_t n) {
    if (w != nullptr && static_cast<std::size_t>(spare_end - w) >= n + 160) return;
    const std::size_t used = w == nullptr ? 0 : static_cast<std::size_t>(w - out.data());
    const std::size_t want = used + n + 160;
    // Growing by an eighth keeps the bytes made (and zeroed) for nothing few
    // and still takes a bounded number of steps for any growth.
    out.resize(w == nullptr ? std::max(want, size + size / 16 + 256) : want + want / 8);
    w = out.data() + used;
    spare_end = out.data() + out.size();
  };
  // A run of overlapping occurrences, rewritten by the plain passes.
  auto flush_run = [&] {
    char a[kStackPiece], b[kStackPiece];
    const char* made = nullptr;
    std::size_t made_size = run_end - run_start;
    std::string piece, spare;
    if (!PlainPassesOnStack(first, run_commands, chars + run_start, made_size, a, b, made)) {
      piece.assign(chars + run_start, run_end - run_start);
      PlainPasses(first, run_commands, piece, spare);
      made = piece.data();
      made_size = piece.size();
    }
    const std::size_t gap = run_start - copied;
    reserve(gap + made_size + (size - run_end) + batch_growth);
    CopyGap(w, chars + copied, gap, copied + 128 <= size);
    w += gap;
    std::memcpy(w, made, made_size);
    w += made_size;
  };
  auto flush = [&] {
    if (run_count == 1) {
      const std::size_t gap = run_start - copied;
      const Stage::Texts& t = texts[run_text];
      CopyGap(w, chars + copied, gap, copied + 128 <= size);
      w += gap;
      const char* r = padded + t.replacement_at;
      if (t.replacement_size <= 32) {
        std::memcpy(w, r, 32);
      } else {
        std::memcpy(w, r, t.replacement_size);
      }
      w += t.replacement_size;
    } else {
      flush_run();
    }
    copied = run_end;
  };
  // An occurrence of command e, n bytes long, at p: it joins the run it
  // overlaps or ends it and begins a new one.
  auto occurrence = [&](std::size_t p, std::size_t e, std::size_t n) {
    if (run_count > 0 && p < run_end) {
      run_end = std::max(run_end, p + n);
      ++run_count;
      run_commands |= std::uint64_t{1} << e;
      return;
    }
    if (run_count > 0) {
      flush();
    } else if (w == nullptr) {
      reserve(size - copied + batch_growth);  // the first occurrence: out is made now
    }
    run_start = p;
    run_end = p + n;
    run_count = 1;
    run_text = e;
    run_commands = std::uint64_t{1} << e;
  };
  // Every occurrence that begins at p. text[size] is the string's closing
  // zero, so text[p + 1] may be read.
  auto at = [&](std::size_t p) {
    std::uint64_t maybe = stage.by_first[text[p]] & (single_bytes | stage.by_second[text[p + 1]]);
    while (maybe != 0) {
      const auto e = static_cast<std::size_t>(std::countr_zero(maybe));
      maybe &= maybe - 1;
      const Stage::Texts& t = texts[e];
      const std::size_t n = t.search_size;
      if (n > size - p) continue;
      const auto* needle = reinterpret_cast<const std::uint8_t*>(padded + t.search_at);
      if (text[p + n - 1] != needle[n - 1]) continue;
      if (n > 16) {
        if (std::memcmp(text + p, needle, n) != 0) continue;
      } else {
        std::size_t k = 2;
        while (k < n && text[p + k] == needle[k]) ++k;
        if (k < n) continue;
      }
      occurrence(p, e, n);
    }
  };
  // Makes room for count more candidates.
  auto batch = [&](std::size_t count) {
    batch_growth = (count + 1) * stage.most_growth;
    if (w != nullptr) reserve(size - copied + batch_growth);
  };

  std::size_t candidates[512];
  std::size_t from = 0;
  if (stage.key_count == 1 && max_offset == 0) {
    // Needles of one byte: memchr is the fastest scan for it.
    const auto key = static_cast<unsigned char>(stage.keys[0].first);
    while (from < size) {
      const void* hit = std::memchr(chars + from, key, size - from);
      if (hit == nullptr) break;
      const auto p = static_cast<std::size_t>(static_cast<const char*>(hit) - chars);
      batch(8);
      at(p);
      from = p + 1;
    }
    from = limit = size;
  }
  while (from < limit) {
    std::size_t next = from;
    const std::size_t count = kernels::FindCandidates(text, from, limit, stage.keys.data(),
                                                      stage.key_count, map, candidates,
                                                      std::size(candidates), next);
    if (count != 0) {
      batch(count);
      if (stage.second_decides) {
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t p = candidates[i];
          for (std::uint64_t hits = stage.by_second[text[p + 1]]; hits != 0; hits &= hits - 1) {
            occurrence(p, static_cast<std::size_t>(std::countr_zero(hits)), 3);
          }
        }
      } else {
        for (std::size_t i = 0; i < count; ++i) at(candidates[i]);
      }
    }
    from = next;
  }
  // The filter mapped the page before limit; the rest is mapped before it is
  // looked at and copied.
  if (map.count != 0 && limit < size) {
    kernels::MapBytes(text + limit, size - limit, map.from, map.to, map.count);
  }
  if (limit < size) batch(size - limit);
  for (std::size_t p = limit; p < size; ++p) at(p);
  if (run_count > 0) flush();
  if (w == nullptr) return;  // nothing found: the page stays as it is
  reserve(size - copied);
  std::memcpy(w, chars + copied, size - copied);
  w += size - copied;
  out.resize(static_cast<std::size_t>(w - out.data()));
  page.swap(out);
}

std::string MacroProgram::Describe() const {
  std::string text;
  for (const Stage& stage : stages_) {
    if (!text.empty()) text += ' ';
    if (stage.map || !stage.from.empty()) text += "map(" + std::to_string(stage.from.size()) + ")";
    if (!stage.map && !stage.from.empty()) text += '+';
    if (!stage.map) text += "scan(" + std::to_string(stage.end - stage.begin) + ")";
  }
  return text;
}

}  // namespace kartownik
