#include "core/template_merge.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/byte_search.h"
#include "core/macro_kernels.h"
#include "core/number_rule.h"
#include "platform/date.h"

namespace kartownik {
namespace {

constexpr std::string_view kOpen = "<<<";
constexpr std::string_view kClose = ">>>";
constexpr std::size_t npos = std::string_view::npos;

// The first position >= from where three equal bytes c stand in a row: where a
// count of consecutive c, started at from, reaches three (minus two).
std::size_t FindTriple(std::string_view text, char c, std::size_t from) {
  const std::string_view needle = c == '<' ? kOpen : kClose;
  return FindBytes(text, needle, from);
}

}  // namespace

std::string FormatDateStamp() {
  const CalendarDate d = Today();
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.20%02d", d.day % 100, d.month % 100,
                ((d.year % 100) + 100) % 100);
  return std::string(text, 10);
}

TemplateProgram::TemplateProgram(std::string text) : text_(std::move(text)) {
  const std::string_view t(text_);
  // Line 1 is the description; without a line feed the page is empty.
  const std::size_t lf = t.find('\n');
  if (lf == npos) return;
  std::size_t pos = lf + 1;
  auto add_text = [&](std::size_t from, std::size_t to) {
    if (to > from) {
      segments_.push_back({Kind::kText, 0, from, to - from});
    }
  };
  for (;;) {
    const std::size_t tag = FindTriple(t, '<', pos);
    if (tag == npos) {
      add_text(pos, t.size());
      return;
    }
    add_text(pos, tag);
    std::size_t p = tag + 3;
    if (p < t.size() && t[p] == 'd') {
      // Date tag: everything up to the closing ">>>" is ignored; a tag cut off
      // by the end of the template still shows the date and ends the page.
      segments_.push_back({Kind::kDate, 0, 0, 0});
      const std::size_t close = FindTriple(t, '>', p + 1);
      if (close == npos) return;
      pos = close + 3;
      continue;
    }
    std::int32_t number = 0;
    const bool has_number = ReadRuleNumber(t, p, number);
    const std::size_t close = FindTriple(t, '>', p);
    // A block tag cut off by the end of the template inserts nothing, and the
    // page ends there.
    if (close == npos) return;
    // A tag without a number has no block of its own and inserts nothing.
    if (has_number) segments_.push_back({Kind::kBlock, number, 0, 0});
    pos = close + 3;
  }
}

void DataIndex::Build(std::string_view text) {
  text_ = text;
  blocks_.clear();
  // Every place a "<<<" stands, overlapping ones too, in one pass: the first
  // "<<<" at or after any place is then looked up here, and neither the
  // marker walk nor the block ends scan the text again.
  // A text thick with them (a data file of nothing but '<') would make the
  // list several times its size: past one place in 32 bytes the list is
  // dropped and the text is searched as it goes.
  marks_.clear();
  bool listed = true;
  if (text.size() >= kOpen.size()) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t limit = text.size() - (kOpen.size() - 1);
    const std::size_t most = text.size() / 32 + 4096;
    std::size_t found[4 * kernels::kCandidateSlack];
    for (std::size_t from = 0; from < limit;) {
      const std::size_t n = kernels::FindTriples(bytes, from, limit, '<', found, std::size(found), from);
      if (marks_.size() + n > most) {
        listed = false;
        std::vector<std::size_t>().swap(marks_);
        break;
      }
      marks_.insert(marks_.end(), found, found + n);
    }
  }
  auto first_mark = [&](std::size_t from) {
    if (!listed) return FindTriple(text, '<', from);
    const auto it = std::lower_bound(marks_.begin(), marks_.end(), from);
    return it == marks_.end() ? npos : *it;
  };
  // Walk the markers in the order the merge's scan meets them: after each
  // marker the scan goes on at the character that stopped its number.
  std::size_t pos = 0;
  std::uint32_t order = 0;
  std::size_t next_mark = 0;  // index in marks_ of the first mark >= pos
  for (;;) {
    std::size_t marker;
    if (listed) {
      while (next_mark < marks_.size() && marks_[next_mark] < pos) ++next_mark;
      marker = next_mark < marks_.size() ? marks_[next_mark] : npos;
    } else {
      marker = FindTriple(text, '<', pos);
    }
    if (marker == npos) break;
    std::size_t p = marker + 3;
    std::int32_t number = 0;
    const bool has_number = ReadRuleNumber(text, p, number);
    if (has_number) blocks_.push_back({number, order++, p, 0});
    pos = p;
  }
  // Keep the first marker of each number.
  std::sort(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) {
    return a.number != b.number ? a.number < b.number : a.order < b.order;
  });
  blocks_.erase(std::unique(blocks_.begin(), blocks_.end(),
                            [](const Block& a, const Block& b) { return a.number == b.number; }),
                blocks_.end());
  // Resolve each block's content: after the header's ">>>", up to the next
  // "<<<" or the end of the file.
  for (Block& b : blocks_) {
    const std::size_t close = FindTriple(text, '>', b.start);
    if (close == npos) {
      b.start = npos;
      continue;
    }
    b.start = close + 3;
    const std::size_t end = first_mark(b.start);
    b.end = end == npos ? text.size() : end;
  }
}

bool DataIndex::Find(std::int32_t number, std::string_view& content) const {
  const auto it = std::lower_bound(blocks_.begin(), blocks_.end(), number,
                                   [](const Block& b, std::int32_t n) { return b.number < n; });
  if (it == blocks_.end() || it->number != number || it->start == npos) return false;
  content = text_.substr(it->start, it->end - it->start);
  return true;
}

void MergeParsed(const TemplateProgram& program, const DataIndex& data, std::string& page) {
  const std::string& text = program.Text();
  for (const TemplateProgram::Segment& s : program.Segments()) {
    switch (s.kind) {
      case TemplateProgram::Kind::kText:
        page.append(text, s.offset, s.length);
        break;
      case TemplateProgram::Kind::kDate:
        page += FormatDateStamp();
        break;
      case TemplateProgram::Kind::kBlock: {
        std::string_view content;
        if (data.Find(s.number, content)) page.append(content);
        break;
      }
    }
  }
}

void MergeTemplate(TextStream& template_stream, TextStream& data_stream, std::string& page) {
  template_stream.Rewind();
  data_stream.Rewind();
  const TemplateProgram program(template_stream.Text());
  const DataIndex index(data_stream.Text());
  MergeParsed(program, index, page);
  template_stream.Seek(template_stream.Text().size());
  data_stream.Seek(data_stream.Text().size());
}

}  // namespace kartownik
