#include "cli/publish_site.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/publish_text.h"
#include "platform/file_io.h"
#include "platform/file_primitives.h"

namespace kartownik {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (Lower(text[text.size() - end.size() + i]) != end[i]) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view start) {
  if (text.size() - at < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (Lower(text[at + i]) != start[i]) return false;
  }
  return true;
}

std::string_view NameOf(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Glob matching of one pattern against one text; '*' stops at '/' unless
// doubled.
bool Glob(std::string_view p, std::string_view t) {
  std::size_t pi = 0, ti = 0;
  // Backtracking points of the last single and double star.
  std::size_t star_p = std::string_view::npos, star_t = 0;
  std::size_t dstar_p = std::string_view::npos, dstar_t = 0;
  while (ti < t.size() || pi < p.size()) {
    if (pi < p.size()) {
      if (p.compare(pi, 3, "**/") == 0) {
        // Zero or more whole folders.
        dstar_p = pi;
        dstar_t = ti;
        star_p = std::string_view::npos;
        pi += 3;
        continue;
      }
      if (p.compare(pi, 2, "**") == 0) {
        dstar_p = pi;
        dstar_t = ti;
        star_p = std::string_view::npos;
        pi += 2;
        // "**" at the end takes everything.
        if (pi == p.size()) return true;
        continue;
      }
      if (p[pi] == '*') {
        star_p = pi++;
        star_t = ti;
        continue;
      }
      if (ti < t.size() && (p[pi] == '?' ? t[ti] != '/' : p[pi] == t[ti])) {
        ++pi;
        ++ti;
        continue;
      }
    }
    // Mismatch: let the last single star take one more byte within its name.
    if (star_p != std::string_view::npos && star_t < t.size() && t[star_t] != '/') {
      pi = star_p + 1;
      ti = ++star_t;
      continue;
    }
    // Else the last double star one more byte (for "**/": one more folder).
    if (dstar_p != std::string_view::npos && dstar_t < t.size()) {
      star_p = std::string_view::npos;
      if (p.compare(dstar_p, 3, "**/") == 0) {
        const std::size_t slash = t.find('/', dstar_t);
        if (slash == std::string_view::npos) return false;
        dstar_t = slash + 1;
        pi = dstar_p + 3;
      } else {
        ++dstar_t;
        pi = dstar_p + 2;
      }
      ti = dstar_t;
      continue;
    }
    return false;
  }
  return true;
}

// The few character references a URL in an attribute holds.
std::string DecodeEntities(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '&') {
      if (value.compare(i, 5, "&amp;") == 0) {
        out += '&';
        i += 4;
        continue;
      }
      if (value.compare(i, 6, "&#38;") == 0) {
        out += '&';
        i += 4;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

// url(...) and @import "..." of style text, into refs.
void CssReferences(std::string_view css, std::vector<std::string>& refs) {
  for (std::size_t i = 0; i < css.size(); ++i) {
    if (StartsWithNoCase(css, i, "url(")) {
      std::size_t a = i + 4;
      while (a < css.size() && IsSpace(css[a])) ++a;
      char quote = 0;
      if (a < css.size() && (css[a] == '"' || css[a] == '\'')) quote = css[a++];
      std::size_t b = a;
      while (b < css.size() && (quote ? css[b] != quote : css[b] != ')')) ++b;
      std::string_view value = css.substr(a, b - a);
      while (!quote && !value.empty() && IsSpace(value.back())) value.remove_suffix(1);
      refs.emplace_back(value);
      i = b;
    } else if (StartsWithNoCase(css, i, "@import")) {
      std::size_t a = i + 7;
      while (a < css.size() && IsSpace(css[a])) ++a;
      if (a < css.size() && (css[a] == '"' || css[a] == '\'')) {
        const char quote = css[a++];
        const std::size_t b = css.find(quote, a);
        if (b == std::string_view::npos) return;
        refs.emplace_back(css.substr(a, b - a));
        i = b;
      }
    } else if (css.compare(i, 2, "/*") == 0) {
      const std::size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) return;
      i = end + 1;
    }
  }
}

// The URLs of a srcset value: each candidate is a URL and a descriptor.
void SrcsetReferences(std::string_view value, std::vector<std::string>& refs) {
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (IsSpace(value[i]) || value[i] == ',')) ++i;
    std::size_t b = i;
    while (b < value.size() && !IsSpace(value[b])) ++b;
    std::string_view url = value.substr(i, b - i);
    // A URL that ends in a comma has no descriptor.
    while (!url.empty() && url.back() == ',') url.remove_suffix(1);
    if (!url.empty()) refs.emplace_back(url);
    const std::size_t comma = value.find(',', b);
    i = comma == std::string_view::npos ? value.size() : comma + 1;
  }
}

bool IsUrlAttribute(std::string_view name) {
  static constexpr std::string_view kNames[] = {"href", "src", "poster", "data", "background",
                                                "lowsrc", "longdesc", "archive", "codebase"};
  for (std::string_view n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// Parses the attributes of one tag from text[at] (just past the tag's name)
// to its '>'; returns the position past the '>'.
std::size_t TagReferences(std::string_view text, std::size_t at, std::vector<std::string>& refs) {
  std::size_t i = at;
  for (;;) {
    while (i < text.size() && (IsSpace(text[i]) || text[i] == '/')) ++i;
    if (i >= text.size()) return i;
    if (text[i] == '>') return i + 1;
    const std::size_t name_start = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
           text[i] != '/') {
      ++i;
    }
    std::string name;
    for (std::size_t k = name_start; k < i; ++k) name += Lower(text[k]);
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') continue;  // an attribute without a value
    ++i;
    while (i < text.size() && IsSpace(text[i])) ++i;
    std::string_view value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      std::size_t end = text.find(quote, i);
      if (end == std::string_view::npos) end = text.size();
      value = text.substr(i, end - i);
      i = end + 1;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') ++i;
      value = text.substr(start, i - start);
    }
    const std::string decoded = DecodeEntities(value);
    if (IsUrlAttribute(name)) {
      std::string_view v = decoded;
      while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
      while (!v.empty() && IsSpace(v.back())) v.remove_suffix(1);
      refs.emplace_back(v);
    } else if (name == "srcset") {
      SrcsetReferences(decoded, refs);
    } else if (name == "style") {
      CssReferences(decoded, refs);
    }
  }
}

bool IsHtml(std::string_view relative) {
  return EndsWithNoCase(relative, ".html") || EndsWithNoCase(relative, ".htm") ||
         EndsWithNoCase(relative, ".xhtml") || EndsWithNoCase(relative, ".shtml");
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

}  // namespace

bool NeverPublished(std::string_view relative) {
  for (char c : relative) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  const std::string_view name = NameOf(relative);
  if (name == kManifestName || name == kRulesName) return true;
  for (std::string_view ext : {".twz", ".tda", ".tls", ".makro"}) {
    if (EndsWithNoCase(name, ext)) return true;
  }
  if (EndsWithNoCase(name, "kartownik.conf") && name.size() == 14) return true;
  // Our own temporary files: those of a page's replacement, and those of an
  // upload (see TemporaryRemoteName).
  unsigned long pid = 0;
  if (ParseTempFileName(std::string(name), pid)) return true;
  if (name.size() > 1 && name[0] == '.' && EndsWithNoCase(name, ".kartownik-part")) return true;
  return false;
}

bool PatternMatches(std::string_view pattern, std::string_view relative) {
  if (!pattern.empty() && pattern.front() == '/') return Glob(pattern.substr(1), relative);
  if (pattern.find('/') == std::string_view::npos) return Glob(pattern, NameOf(relative));
  return Glob(pattern, relative);
}

void ParseRules(std::string_view text, PublishRules& rules) {
  std::size_t pos = 0;
  std::string_view line;
  while (NextLine(text, pos, line)) {
    while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string>* into = &rules.include;
    if ((line.front() == '-' || line.front() == '+') && line.size() > 1 && IsSpace(line[1])) {
      if (line.front() == '-') into = &rules.exclude;
      line.remove_prefix(2);
      while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
    }
    if (!line.empty()) into->emplace_back(line);
  }
}

std::vector<std::string> References(std::string_view text, bool css) {
  std::vector<std::string> refs;
  if (css) {
    CssReferences(text, refs);
    return refs;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    i = lt + 1;
    if (text.compare(lt, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", lt + 4);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    std::size_t name_end = i;
    while (name_end < text.size() && !IsSpace(text[name_end]) && text[name_end] != '>' &&
           text[name_end] != '/') {
      ++name_end;
    }
    std::string tag;
    for (std::size_t k = i; k < name_end; ++k) tag += Lower(text[k]);
    if (tag.empty() || !((tag[0] >= 'a' && tag[0] <= 'z'))) continue;
    i = TagReferences(text, name_end, refs);
    if (tag == "style" || tag == "script") {
      // Their text is not markup: a style's is style text, a script's is skipped.
      const std::string close = "</" + tag;
      std::size_t end = i;
      while (end < text.size() && !StartsWithNoCase(text, end, close)) ++end;
      if (tag == "style") CssReferences(text.substr(i, end - i), refs);
      i = end;
    }
  }
  return refs;
}

bool ResolveReference(std::string_view from, std::string_view reference, std::string& out) {
  std::string ref(reference);
  // Old pages written on Windows may use backslashes; browsers read them as '/'.
  std::replace(ref.begin(), ref.end(), '\\', '/');
  const std::size_t cut = ref.find_first_of("?#");
  if (cut != std::string::npos) ref.resize(cut);
  if (ref.empty()) return false;  // the page itself, or a fragment of it
  if (ref.compare(0, 2, "//") == 0) return false;  // another host
  const std::size_t colon = ref.find(':');
  if (colon != std::string::npos && ref.find('/') > colon) return false;  // a scheme
  std::string decoded;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    if (ref[i] == '%' && i + 2 < ref.size() && HexDigitValue(ref[i + 1]) >= 0 &&
        HexDigitValue(ref[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigitValue(ref[i + 1]) * 16 + HexDigitValue(ref[i + 2]));
      i += 2;
    } else {
      decoded += ref[i];
    }
  }
  std::string joined;
  if (decoded.front() == '/') {
    joined = decoded.substr(1);
  } else {
    const std::size_t slash = from.rfind('/');
    joined = (slash == std::string_view::npos ? std::string() : std::string(from.substr(0, slash + 1))) +
             decoded;
  }
  if (joined.empty() || joined.back() == '/') joined += "index.html";
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return false;  // above the site folder
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return false;
  out.clear();
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return true;
}

SiteSelection SelectSite(const std::string& root, const std::vector<std::string>& pages,
                         const PublishRules& rules) {
  SiteSelection selection;
  auto excluded = [&rules](const std::string& relative) {
    if (NeverPublished(relative)) return true;
    for (const std::string& pattern : rules.exclude) {
      if (PatternMatches(pattern, relative)) return true;
    }
    return false;
  };
  std::set<std::string> chosen;
  std::set<std::string> missing;
  std::deque<std::string> to_read;
  auto take = [&](const std::string& relative) {
    if (excluded(relative) || !chosen.insert(relative).second) return;
    if (IsHtml(relative) || EndsWithNoCase(relative, ".css")) to_read.push_back(relative);
  };
  for (const std::string& page : pages) {
    if (page.size() <= root.size() || page.compare(0, root.size(), root) != 0) {
      selection.outside.push_back(page);
      continue;
    }
    take(page.substr(root.size()));
  }
  if (!rules.include.empty()) {
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(std::filesystem::path(root), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      const std::string relative =
          std::filesystem::relative(it->path(), std::filesystem::path(root), ec).generic_string();
      if (ec) continue;
      for (const std::string& pattern : rules.include) {
        if (PatternMatches(pattern, relative)) {
          take(relative);
          break;
        }
      }
    }
  }
  std::string text;
  std::string target;
  while (!to_read.empty()) {
    const std::string relative = std::move(to_read.front());
    to_read.pop_front();
    if (!ReadFileBytes(root + relative, text)) continue;
    for (const std::string& ref : References(text, !IsHtml(relative))) {
      if (!ResolveReference(relative, ref, target)) continue;
      if (chosen.count(target) != 0 || excluded(target)) continue;
      if (!IsRegularFile(root + target)) {
        missing.insert(target);
        continue;
      }
      take(target);
    }
  }
  selection.files.assign(chosen.begin(), chosen.end());
  selection.missing.assign(missing.begin(), missing.end());
  return selection;
}

}  // namespace kartownik
