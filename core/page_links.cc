/*
 * Finds the references to other files in HTML or style text by one forward scan over positions,
 * without building a tree. A page is read tag by tag: attribute values are recorded directly or
 * passed to the srcset and style readers, and the text of a style element goes to the same style
 * reader. All of them share one Collector, which copies each value and works out its line from the
 * value's address. Values must therefore be views into the scanned text and arrive in text order.
 */
#include "core/page_links.h"

namespace kartownik {
namespace {

constexpr std::size_t npos = std::string_view::npos;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// start must already be in lower case, since only text is lowered. at must not exceed text.size():
// the subtraction is unsigned and would wrap to a huge length.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view start) {
  if (text.size() - at < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (Lower(text[at + i]) != start[i]) return false;
  }
  return true;
}

// "scheme:" at the start of a link: a letter, then letters, digits, "+",
// "-" or ".", then ":".
bool HasScheme(std::string_view link) {
  // A colon counts only after nothing but scheme characters: "mailto:x" has a scheme, while
  // "img/a:b.png" stops at the slash and has none. A drive path such as "c:/a" counts as having
  // one.
  if (link.empty() || !((Lower(link[0]) >= 'a' && Lower(link[0]) <= 'z'))) return false;
  for (std::size_t i = 1; i < link.size(); ++i) {
    const char c = Lower(link[i]);
    if (c == ':') return true;
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
      return false;
    }
  }
  return false;
}

// Narrows the view without copying, so the result still points into the scanned text, as
// Collector::Add needs, even when nothing but spaces was there.
std::string_view Trimmed(std::string_view v) {
  while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsSpace(v.back())) v.remove_suffix(1);
  return v;
}

// Collects references with the lines of their places in the whole text.
class Collector {
 public:
  explicit Collector(std::string_view text) : text_(text) {}
  void Add(std::string_view value, bool href_or_src) {
    // value lies inside text_: its line is that of its first byte.
    const auto pos = static_cast<std::size_t>(value.data() - text_.data());
    // Counting goes on from the previous reference, so all the lines together cost one pass. It
    // cannot go back: a value lying before at_ would get the later line.
    for (; at_ < pos && at_ < text_.size(); ++at_) {
      if (text_[at_] == '\n') ++line_;
    }
    refs_.push_back({std::string(value), line_, href_or_src});
  }
  // Moves the list out, so it is for the end of the scan.
  std::vector<PageReference> Take() { return std::move(refs_); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::vector<PageReference> refs_;
};

// url(...) and @import "..." of style text.
void CssReferences(std::string_view css, Collector& out) {
  for (std::size_t i = 0; i < css.size(); ++i) {
    if (StartsWithNoCase(css, i, "url(")) {
      std::size_t a = i + 4;
      while (a < css.size() && IsSpace(css[a])) ++a;
      // 0 marks an unquoted value, which ends at the first ')'. Within quotes a ')' belongs to the
      // URL, as in url("a(1).png").
      char quote = 0;
      if (a < css.size() && (css[a] == '"' || css[a] == '\'')) quote = css[a++];
      std::size_t b = a;
      while (b < css.size() && (quote ? css[b] != quote : css[b] != ')')) ++b;
      std::string_view value = css.substr(a, b - a);
      // url( a.png ) is cut as "a.png " and needs its end trimmed; spaces within quotes are part
      // of the value and stay.
      if (!quote) value = Trimmed(value);
      out.Add(value, false);
      i = b;
    } else if (StartsWithNoCase(css, i, "@import")) {
      std::size_t a = i + 7;
      while (a < css.size() && IsSpace(css[a])) ++a;
      // For @import url(...) no quote is found here, so nothing is added and i moves on by one;
      // the scan then meets the "url(" and records it once.
      if (a < css.size() && (css[a] == '"' || css[a] == '\'')) {
        const char quote = css[a++];
        const std::size_t b = css.find(quote, a);
        if (b == npos) return;
        out.Add(css.substr(a, b - a), false);
        i = b;
      }
    } else if (css.compare(i, 2, "/*") == 0) {
      const std::size_t end = css.find("*/", i + 2);
      if (end == npos) return;
      // end is at the '*', and the loop's own ++i passes the '/'.
      i = end + 1;
    }
  }
}

// The URLs of a srcset value: each candidate is a URL and a descriptor.
void SrcsetReferences(std::string_view value, Collector& out) {
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (IsSpace(value[i]) || value[i] == ',')) ++i;
    // A URL runs up to white space, so a comma inside it does not split it.
    std::size_t b = i;
    while (b < value.size() && !IsSpace(value[b])) ++b;
    std::string_view url = value.substr(i, b - i);
    // A URL that ends in a comma has no descriptor.
    while (!url.empty() && url.back() == ',') url.remove_suffix(1);
    if (!url.empty()) out.Add(url, false);
    const std::size_t comma = value.find(',', b);
    i = comma == npos ? value.size() : comma + 1;
  }
}

bool IsUrlAttribute(std::string_view name) {
  static constexpr std::string_view kNames[] = {"poster", "data", "background", "lowsrc",
                                                "longdesc", "archive", "codebase"};
  // Whole names are compared, already in lower case: "data" matches, "data-src" does not.
  for (std::string_view n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// The attributes of one tag from text[at] (just past the tag's name) to its
// '>'; returns the position past the '>'.
std::size_t TagReferences(std::string_view text, std::size_t at, Collector& out) {
  std::size_t i = at;
  std::string name;
  // Each round takes at least one character, so the loop ends: a stray '=' is consumed as an
  // attribute with an empty name, which matches nothing below.
  for (;;) {
    while (i < text.size() && (IsSpace(text[i]) || text[i] == '/')) ++i;
    if (i >= text.size()) return i;
    if (text[i] == '>') return i + 1;
    const std::size_t name_start = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
           text[i] != '/') {
      ++i;
    }
    name.clear();
    for (std::size_t k = name_start; k < i; ++k) name += Lower(text[k]);
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') continue;  // an attribute without a value
    ++i;
    while (i < text.size() && IsSpace(text[i])) ++i;
    std::string_view value;
    // Searching for the matching quote keeps a '>' or a space within the value from ending it.
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      std::size_t end = text.find(quote, i);
      if (end == npos) end = text.size();
      value = text.substr(i, end - i);
      i = end + 1;
    } else {
      // A slash belongs to an unquoted value, so href=a/b.html is read whole.
      const std::size_t start = i;
      while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') ++i;
      value = text.substr(start, i - start);
    }
    if (name == "href" || name == "src") {
      out.Add(Trimmed(value), true);
    } else if (IsUrlAttribute(name)) {
      out.Add(Trimmed(value), false);
    } else if (name == "srcset") {
      SrcsetReferences(value, out);
    } else if (name == "style") {
      CssReferences(value, out);
    }
  }
}

}  // namespace

std::vector<PageReference> PageReferences(std::string_view text, bool css) {
  Collector out(text);
  if (css) {
    CssReferences(text, out);
    return out.Take();
  }
  std::size_t i = 0;
  std::string tag;
  while (i < text.size()) {
    const std::size_t lt = text.find('<', i);
    if (lt == npos) break;
    i = lt + 1;
    if (text.compare(lt, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", lt + 4);
      // A comment that is never closed takes in the rest of the page.
      if (end == npos) break;
      i = end + 3;
      continue;
    }
    std::size_t name_end = i;
    while (name_end < text.size() && !IsSpace(text[name_end]) && text[name_end] != '>' &&
           text[name_end] != '/') {
      ++name_end;
    }
    tag.clear();
    for (std::size_t k = i; k < name_end; ++k) tag += Lower(text[k]);
    // Only opening tags go on. "</a>" gives an empty name because the '/' ends it at once,
    // "<!DOCTYPE" a name that begins with '!', and "a < b" an empty one; the search resumes just
    // past the '<'.
    if (tag.empty() || tag[0] < 'a' || tag[0] > 'z') continue;
    // This comes before the script test, so a script's src is recorded although its text is not
    // read.
    i = TagReferences(text, name_end, out);
    if (tag == "style" || tag == "script") {
      // Their text is not markup: a style's is style text, a script's is
      // passed over.
      const std::string close = "</" + tag;
      std::size_t end = i;
      while (end < text.size() && !StartsWithNoCase(text, end, close)) ++end;
      if (tag == "style") CssReferences(text.substr(i, end - i), out);
      // i stays at the '<' of the closing tag, which the next round passes as an empty name.
      i = end;
    }
  }
  return out.Take();
}

bool IsLocalReference(std::string_view reference) {
  return !reference.empty() && reference[0] != '#' && reference[0] != '?' &&
         reference.substr(0, 2) != "//" && !HasScheme(reference);
}

}  // namespace kartownik
