/*
 * Chooses which local files make up the published site. SelectSite starts from the given pages,
 * adds files that match the include patterns, then follows local links through HTML and CSS until
 * no new file turns up. Each candidate passes the same filter, NeverPublished first and the
 * exclude patterns next, so an include rule cannot bring back what either one refuses. ParseRules
 * supplies the patterns and PatternMatches applies them to paths relative to the site's root.
 */
#include "cli/publish_site.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/publish_text.h"
#include "core/page_links.h"
#include "core/site_check.h"
#include "platform/file_io.h"
#include "platform/file_system.h"

namespace kartownik {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is lowered, so end has to be given in lower case: "A.HTML" ends with ".html", but
// nothing ends with ".HTML".
bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (Lower(text[text.size() - end.size() + i]) != end[i]) return false;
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
      // '?' stands for one byte, so a UTF-8 letter outside ASCII needs as many '?' as it has
      // bytes.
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
        // No folder is left to skip, so no later start for the rest of the pattern exists.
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
    // The cast matters where char is signed: the bytes of UTF-8 letters would be negative there,
    // thus below 0x20, and such names would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  const std::string_view name = NameOf(relative);
  if (name == kManifestName || name == kRulesName) return true;
  for (std::string_view ext : {".twz", ".tda", ".tls", ".makro"}) {
    if (EndsWithNoCase(name, ext)) return true;
  }
  // The length of 14 turns the ending test into a whole-name test that ignores case:
  // "Kartownik.conf" is refused, "my-kartownik.conf" with 17 bytes is not.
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
    // The sign counts only with a space after it: "- *.psd" excludes, while "-old.html" is an
    // include pattern for a name that starts with '-'.
    if ((line.front() == '-' || line.front() == '+') && line.size() > 1 && IsSpace(line[1])) {
      if (line.front() == '-') into = &rules.exclude;
      line.remove_prefix(2);
      while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
    }
    if (!line.empty()) into->emplace_back(line);
  }
}

// root has to end in '/', as it is cut off and put in front of paths without a separator: with
// root "/s/", page "/s/a/b.html" becomes "a/b.html".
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
    // insert reports whether the path is new, so a page is queued once at most and pages that link
    // to each other do not loop forever.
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
    // increment overwrites ec, so an error on one entry skips that entry, while an error of the
    // walk itself ends it.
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
  // The site's folder as LinkedFile writes the paths in it.
  std::string site = LinkedFile(".", root, root);
  // The final '/' keeps a sibling such as "/site-old/a.html" from passing as part of "/site".
  if (site.empty() || site.back() != '/') site += '/';
  while (!to_read.empty()) {
    const std::string relative = std::move(to_read.front());
    to_read.pop_front();
    // A page that cannot be read stays in the selection; only its links are not followed.
    if (!ReadFileBytes(root + relative, text)) continue;
    const std::size_t slash = relative.rfind('/');
    const std::string folder = root + (slash == std::string::npos ? "" : relative.substr(0, slash));
    for (const PageReference& ref : PageReferences(text, !IsHtml(relative))) {
      if (!IsLocalReference(ref.target)) continue;
      const std::string file = LinkedFile(ref.target, folder, root);
      // Links that lead out of the site are dropped here without being listed as missing.
      if (file.size() <= site.size() || file.compare(0, site.size(), site) != 0) continue;
      const std::string target = file.substr(site.size());
      // Tested before the file is looked up, so an excluded target is not reported as missing.
      if (chosen.count(target) != 0 || excluded(target)) continue;
      if (!IsRegularFile(root + target)) {
        missing.insert(target);
        continue;
      }
      take(target);
    }
  }
  // The sets hand over their paths sorted and without duplicates.
  selection.files.assign(chosen.begin(), chosen.end());
  selection.missing.assign(missing.begin(), missing.end());
  return selection;
}

}  // namespace kartownik
