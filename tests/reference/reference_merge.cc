/*
 * Merges a template with numbered data blocks and a date into one page, and loads search and
 * replace pairs and runs them over a page. Merge wraps both texts in Stream objects for
 * MergeStreams, which copies template text until a tag and calls InsertBlock for each numbered
 * one. Inserted text goes straight to the page and is not scanned for tags. LoadSection fills the
 * macro list that Apply and ApplyBounded run in order, so a later macro sees what an earlier one
 * put in.
 */
#include "tests/reference/reference_merge.h"

#include <climits>

namespace kartownik::reference {
namespace {

constexpr int kEnd = -1;

// The end marker -1 is neither blank nor digit, so the loops in ReadNumber stop at the end of the
// text.
bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The number rule on a stream. Numbers past the 32-bit range stop at
// INT_MAX or INT_MIN.
bool ReadNumber(Stream& s, int& value) {
  int c = s.Get();
  while (IsSpace(c)) c = s.Get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = s.Get();
  }
  if (!IsDigit(c)) {
    // Only this character goes back; blanks and a sign before it stay consumed, and value is left
    // untouched.
    s.Unget(c);
    return false;
  }
  long long magnitude = 0;
  while (IsDigit(c)) {
    magnitude = magnitude * 10 + (c - '0');
    // Holding the magnitude at 2^32 keeps the next multiplication by ten inside long long, and
    // 2^32 still lies past both int limits, so the clamping below picks the right end.
    if (magnitude > 1LL << 32) magnitude = 1LL << 32;
    c = s.Get();
  }
  s.Unget(c);
  long long v = negative ? -magnitude : magnitude;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  value = static_cast<int>(v);
  return true;
}

// Reads until three consecutive '>' have been read; false at the end first.
bool SkipToClose(Stream& s) {
  int run = 0;
  for (;;) {
    const int c = s.Get();
    if (c == kEnd) return false;
    run = c == '>' ? run + 1 : 0;
    if (run == 3) return true;
  }
}

// The page must end with the three '<' just copied. Both callers count them from a run that starts
// at zero, so text from an earlier step is not cut.
void RemoveLastThree(std::string& page) {
  for (int i = 0; i < 3; ++i) page.pop_back();
}

// Lookup: rewinds the data and copies the content of the first block that
// the marker scan finds for number; nothing when there is none.
void InsertBlock(Stream& data, int number, std::string& page) {
  data.Rewind();
  for (;;) {
    // Step 5: seek "<<<".
    int run = 0;
    bool found = false;
    for (int c = data.Get(); c != kEnd; c = data.Get()) {
      run = c == '<' ? run + 1 : 0;
      if (run == 3) {
        found = true;
        break;
      }
    }
    if (!found) return;
    // Step 6: the marker's number.
    int marker = 0;
    // On a mismatch the scan goes on from here with a new run. In "<<<<5>>>" the first three '<'
    // form the marker, the fourth is no digit, and block 5 is not found there.
    if (!ReadNumber(data, marker) || marker != number) continue;
    // Step 7: past the header.
    if (!SkipToClose(data)) return;
    // Step 8: the content, up to the next "<<<" or the end.
    run = 0;
    for (int c = data.Get(); c != kEnd; c = data.Get()) {
      page.push_back(static_cast<char>(c));
      run = c == '<' ? run + 1 : 0;
      if (run == 3) {
        RemoveLastThree(page);
        return;
      }
    }
    return;
  }
}

}  // namespace

int Stream::Get() {
  if (pos_ >= text_.size()) return kEnd;
  return static_cast<unsigned char>(text_[pos_++]);
}

// Steps back one position without storing c. Get does not advance at the end, so giving back -1
// must not move either.
void Stream::Unget(int c) {
  if (c != kEnd && pos_ > 0) --pos_;
}

std::string Fold(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A CR is dropped only directly before an LF, so "\r\r\n" becomes "\r\n" and a lone CR stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out.push_back(bytes[i]);
  }
  return out;
}

void MergeStreams(Stream& tpl, Stream& data, const std::string& date, std::string& page) {
  // Step 1: the description line goes.
  tpl.Rewind();
  for (;;) {
    const int c = tpl.Get();
    // A template without any LF is all description and adds nothing to the page.
    if (c == kEnd) return;
    if (c == '\n') break;
  }
  for (;;) {
    // Steps 2 and 3: Copy up to "<<<".
    int run = 0;
    for (;;) {
      const int c = tpl.Get();
      if (c == kEnd) return;
      page.push_back(static_cast<char>(c));
      run = c == '<' ? run + 1 : 0;
      if (run == 3) break;
    }
    RemoveLastThree(page);
    // Step 4: the tag.
    const int first = tpl.Get();
    if (first == 'd') {
      const bool closed = SkipToClose(tpl);
      // The date goes in even when the tag is never closed, while an unclosed block tag returns
      // before inserting.
      page += date;
      if (!closed) return;
      continue;
    }
    // The character may already belong to the number or the close: for "<<<>>>" SkipToClose still
    // needs all three '>'.
    tpl.Unget(first);
    int number = 0;
    const bool has_number = ReadNumber(tpl, number);
    if (!SkipToClose(tpl)) return;
    // A block tag without a number inserts nothing.
    if (has_number) InsertBlock(data, number, page);
  }
}

std::string Merge(const std::string& template_text, const std::string& data_text,
                  const std::string& date) {
  Stream tpl(template_text);
  Stream data(data_text);
  std::string page;
  MergeStreams(tpl, data, date, page);
  return page;
}

std::string ReadSectionLine(Stream& s) {
  std::string line;
  for (;;) {
    const int c = s.Get();
    if (c == kEnd) return std::string();
    if (c == '\n') {
      // The blank makes an empty line differ from the end of the text; a last line without LF is
      // dropped.
      line.push_back(' ');
      return line;
    }
    line.push_back(static_cast<char>(c));
  }
}

std::string ReadQuotedString(Stream& s) {
  std::string text;
  for (;;) {
    int c = s.Get();
    if (c == kEnd) return std::string();
    if (c == '"') return text;
    if (c == '\\') {
      c = s.Get();
      if (c == kEnd) return std::string();
    }
    text.push_back(static_cast<char>(c));
  }
}

namespace {

// Reads up to and including the next double quote; false at the end first.
bool SkipToQuote(Stream& s) {
  for (;;) {
    const int c = s.Get();
    if (c == kEnd) return false;
    if (c == '"') return true;
  }
}

}  // namespace

void LoadSection(const std::string& macro_text, const std::string& section,
                 std::vector<Macro>& macros) {
  Stream s(macro_text);
  // ReadSectionLine ends each line with a blank, so the heading must match the whole line.
  const std::string wanted = section + " ";
  for (;;) {
    const std::string line = ReadSectionLine(s);
    if (line.empty()) return;
    if (line == wanted) break;
  }
  for (;;) {
    if (!SkipToQuote(s)) return;
    const std::string search = ReadQuotedString(s);
    // An empty string, whether written as "" or caused by the end of the text, stops the loading,
    // and a half-read pair is not added. No later heading ends the section.
    if (search.empty()) return;
    if (!SkipToQuote(s)) return;
    const std::string replacement = ReadQuotedString(s);
    if (replacement.empty()) return;
    macros.push_back({search, replacement});
  }
}

void Apply(const std::vector<Macro>& macros, std::string& page) {
  for (const Macro& m : macros) ApplyOne(m, page);
}

bool ApplyBounded(const std::vector<Macro>& macros, std::string& page, std::size_t cap) {
  for (const Macro& m : macros) {
    if (m.search.empty()) continue;
    std::size_t size = page.size();
    for (std::size_t pos = 0; pos + m.search.size() <= page.size();) {
      if (page.compare(pos, m.search.size(), m.search) == 0) {
        // Counts the same non-overlapping matches as ApplyOne. For "aaaa" with "aa" to "bbb" the
        // size goes 4, 5, 6, so a cap of 5 refuses the macro before the page is changed by it.
        size = size - m.search.size() + m.replacement.size();
        pos += m.search.size();
      } else {
        ++pos;
      }
    }
    if (size > cap) return false;
    ApplyOne(m, page);
  }
  return true;
}

void ApplyOne(const Macro& m, std::string& page) {
  // An empty search would match everywhere without moving pos, and the loop would not end.
  if (m.search.empty()) return;
  std::string out;
  std::size_t pos = 0;
  while (pos < page.size()) {
    bool match = pos + m.search.size() <= page.size();
    for (std::size_t k = 0; match && k < m.search.size(); ++k) match = page[pos + k] == m.search[k];
    if (match) {
      // Building a separate string keeps replacements out of the search: "aaa" with "aa" to "a"
      // gives "aa".
      out += m.replacement;
      pos += m.search.size();
    } else {
      out += page[pos];
      ++pos;
    }
  }
  page = out;
}

}  // namespace kartownik::reference
