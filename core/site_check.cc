/*
 * Checks a site by running its conversion as a dry run and examining each template and page that
 * the run hands over through callbacks. A template leaves its block numbers in the SiteCheck, and
 * each page that follows is compared with them through its data file, then measured and searched
 * for local links, so a template must be added before its pages. Links are turned into normalized
 * file names at once but judged only in Finish, when the set of pages the run makes is complete.
 * Findings pass through one Add that drops repeats.
 */
#include "core/site_check.h"

#include <algorithm>

#include "core/byte_search.h"
#include "core/number_rule.h"
#include "core/page_links.h"
#include "core/template_merge.h"
#include "core/window_state.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace kartownik {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Line numbers of positions met in increasing order.
class LineCounter {
 public:
  // Positions must not decrease from one call to the next: the count goes on from the last one and
  // never back, so a whole scan costs one pass over the text.
  explicit LineCounter(std::string_view text) : text_(text) {}
  int LineOf(std::size_t pos) {
    for (; at_ < pos && at_ < text_.size(); ++at_) {
      if (text_[at_] == '\n') ++line_;
    }
    return line_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Returns -1 for a character that is not a hex digit, which is how LinkedFile tells a real "%XX"
// from a plain percent sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The folders of a path, without empty ones.
std::vector<std::string> Components(std::string_view path) {
  // Either slash separates, and repeated, leading or trailing ones leave no part: "/a//b/" gives
  // "a" and "b". Whether the path began with a slash is lost here, so PathRoot supplies that.
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j;
  }
  return parts;
}

// Applies the parts of a link to base, as a browser resolves a URL's dot
// segments: ".." above the first part stays there.
void Apply(std::vector<std::string>& base, const std::vector<std::string>& link,
           std::size_t floor) {
  for (const std::string& part : link) {
    if (part == ".") continue;
    if (part == "..") {
      // floor is the number of leading parts that ".." may not remove. With base srv, www and
      // floor 2, "../x" gives srv, www, x.
      if (base.size() > floor) base.pop_back();
      continue;
    }
    base.push_back(part);
  }
}

// The beginning of a full path before its folders: "/" on POSIX, "C:/" or
// "//server/share/" on Windows.
std::string PathRoot(const std::string& path, std::size_t& skip) {
  skip = 0;
  if (path.size() >= 2 && path[1] == ':') {
    // Components keeps "C:" as an ordinary part, so the lead is empty, and a floor of 1 stops ".."
    // from removing the drive.
    skip = 1;  // the drive is the first component
    return "";
  }
  return IsSeparator(path.empty() ? '\0' : path[0]) ? "/" : "";
}

std::string Join(const std::string& lead, const std::vector<std::string>& parts) {
  std::string out = lead;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// Works on the text alone, without asking the disk: "/srv/./www//a/../b" becomes "/srv/www/b", and
// backslashes become '/'. Page names and link targets are compared as strings, so both need this
// same form; letter case is kept.
std::string NormalFile(const std::string& path) {
  std::size_t skip = 0;
  const std::string lead = PathRoot(path, skip);
  std::vector<std::string> parts;
  Apply(parts, Components(path), skip);
  return Join(lead, parts);
}

// Gives the path without its last slash and file name, or an empty string when there is no slash.
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool Exists(const std::string& path) {
  long long time = 0;
  return FileModTime(path, time);
}

}  // namespace

std::string Finding::Line() const {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + text : file + ": " + text;
}

TemplateTags ScanTemplateTags(std::string_view t) {
  TemplateTags tags;
  const std::size_t lf = t.find('\n');
  if (lf == npos) return tags;  // a template without a body makes an empty page
  LineCounter lines(t);
  // The body starts after the first line, so tags on that line are not reported, yet line numbers
  // still count from the top of the file.
  std::size_t pos = lf + 1;
  for (;;) {
    const std::size_t tag = FindBytes(t, "<<<", pos);
    if (tag == npos) return tags;
    const int line = lines.LineOf(tag);
    std::size_t p = tag + 3;
    std::int32_t number = 0;
    // A "<<<d" tag is a date, not a block: it must be closed like the others but adds nothing to
    // blocks.
    const bool date = p < t.size() && t[p] == 'd';
    const bool has_number = !date && ReadRuleNumber(t, p, number);
    const std::size_t close = FindBytes(t, ">>>", date ? p + 1 : p);
    if (close == npos) {
      // The scan ends here, so at most one unclosed tag is recorded for a template, and block tags
      // found before it are kept.
      tags.unclosed_line = line;
      return tags;
    }
    if (has_number) tags.blocks.push_back({number, line});
    pos = close + 3;
  }
}

std::vector<TemplateTag> ScanDataMarkers(std::string_view t) {
  std::vector<TemplateTag> markers;
  LineCounter lines(t);
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tag = FindBytes(t, "<<<", pos);
    if (tag == npos) return markers;
    std::size_t p = tag + 3;
    std::int32_t number = 0;
    // Unlike a template tag, a marker needs no ">>>" here; "<<<" without a number is passed over.
    if (ReadRuleNumber(t, p, number)) markers.push_back({number, lines.LineOf(tag)});
    pos = p;  // the scan goes on from the character that stopped the number
  }
}

std::vector<PageLink> LocalLinks(std::string_view page) {
  std::vector<PageLink> links;
  for (PageReference& ref : PageReferences(page, false)) {
    // References from other attributes and from style text are left out of the check, and so are
    // links with a scheme or to another host.
    if (ref.href_or_src && IsLocalReference(ref.target)) {
      links.push_back({std::move(ref.target), ref.line});
    }
  }
  return links;
}

std::string LinkedFile(std::string_view link, const std::string& page_folder,
                       const std::string& root) {
  // npos is the largest value, so min picks whichever mark comes first, and with neither the whole
  // link stays. The cut comes before decoding, so a "%23" remains part of the file name.
  link = link.substr(0, std::min(link.find('#'), link.find('?')));
  std::string decoded;
  for (std::size_t i = 0; i < link.size(); ++i) {
    // Both digits must lie within the link: "a%20b" gives 2 * 16 + 0 = 32, a space, while a broken
    // "%2" at the end is copied as it stands.
    if (link[i] == '%' && i + 2 < link.size() && HexValue(link[i + 1]) >= 0 &&
        HexValue(link[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(link[i + 1]) * 16 + HexValue(link[i + 2]));
      i += 2;
    } else if (link.compare(i, 5, "&amp;") == 0) {
      decoded += '&';
      i += 4;
    } else {
      decoded += link[i];
    }
  }
  // A link that names a folder, by ending in a slash, stands for the index.html in it.
  const bool folder_link = decoded.empty() || IsSeparator(decoded.back());
  const std::string normal_root = NormalFile(root);
  const std::string folder = NormalFile(page_folder);
  // A page of the site resolves its links as the browser does, within the
  // site; one outside it (lists elsewhere) by its folders on disk.
  const bool in_site = folder == normal_root ||
                       (folder.size() > normal_root.size() &&
                        folder.compare(0, normal_root.size(), normal_root) == 0 &&
                        (IsSeparator(folder[normal_root.size()]) || IsSeparator(normal_root.back())));
  std::size_t skip = 0;
  const std::string lead = PathRoot(normal_root, skip);
  const bool from_root = !decoded.empty() && IsSeparator(decoded[0]);
  std::vector<std::string> parts = Components(from_root ? normal_root : folder);
  // With root "/srv/www" the floor is 2 for a page in the site: from "/srv/www/a", the link
  // "../../b.html" drops "a", stays at the root for the second "..", and names "/srv/www/b.html".
  // For a page elsewhere only a drive is held.
  const std::size_t floor = in_site ? Components(normal_root).size() : skip;
  Apply(parts, Components(decoded), floor);
  std::string file = Join(lead, parts);
  if (folder_link) file += "/index.html";
  return file;
}

SiteCheck::SiteCheck(std::string root, long long max_page_size)
    : root_(std::move(root)), max_page_size_(max_page_size) {}

void SiteCheck::Add(std::string file, int line, std::string text) {
  // One template serves many pages and may be handed over again, so the same text at the same
  // place is kept only once, where it was first reported.
  if (!seen_.emplace(file + ":" + std::to_string(line), text).second) return;
  findings_.push_back({std::move(file), line, std::move(text)});
}

void SiteCheck::AddTemplate(const std::string& path, std::string_view text) {
  template_path_ = path;
  // Replaces what the previous template left; AddPage uses these tags until the next template
  // comes.
  tags_ = ScanTemplateTags(text);
  asked_.clear();
  for (const TemplateTag& tag : tags_.blocks) asked_.insert(tag.number);
  if (tags_.unclosed_line > 0) {
    Add(path, tags_.unclosed_line,
        "znacznik \"<<<\" nie jest zamknięty przez \">>>\": strona kończy się przed nim");
  }
}

void SiteCheck::AddPage(const std::string& data_path, const std::string& page_path,
                        std::string_view page) {
  // Recorded first and whatever the checks below find, because a link from any page, earlier or
  // later, may lead here.
  pages_.insert(NormalFile(page_path));
  TextStream data;
  // A data file that cannot be opened skips only the block checks; size and links are still
  // examined.
  if (data.Open(data_path)) {
    const std::string& text = data.Text();
    DataIndex index(text);
    std::set<std::int32_t> reported;
    for (const TemplateTag& tag : tags_.blocks) {
      std::string_view content;
      // A number the template asks for several times is looked up once per data file, and reported
      // at its first tag.
      if (!reported.insert(tag.number).second || index.Find(tag.number, content)) continue;
      Add(template_path_, tag.line,
          "plik danych " + data_path + " nie ma bloku " + std::to_string(tag.number));
    }
    std::map<std::int32_t, int> first;
    for (const TemplateTag& marker : ScanDataMarkers(text)) {
      const auto [at, fresh] = first.emplace(marker.number, marker.line);
      if (asked_.count(marker.number) == 0) {
        if (fresh) {
          Add(data_path, marker.line,
              "blok " + std::to_string(marker.number) + " nie jest używany przez wzorzec " +
                  template_path_);
        }
      } else if (!fresh) {
        Add(data_path, marker.line,
            "blok " + std::to_string(marker.number) + " powtórzony: wzorzec wstawia pierwszy, z wiersza " +
                std::to_string(at->second));
      }
    }
  }
  if (max_page_size_ > 0 && static_cast<long long>(page.size()) > max_page_size_) {
    Add(page_path, 0,
        "strona ma " + std::to_string(page.size()) + " bajtów, więcej niż SIZE (" +
            std::to_string(max_page_size_) + " bajtów)");
  }
  const std::string folder = FolderPart(page_path);
  for (PageLink& link : LocalLinks(page)) {
    // The file is worked out before the next line moves link.target away.
    std::string file = LinkedFile(link.target, folder, root_);
    links_.push_back({page_path, link.line, std::move(link.target), std::move(file)});
  }
}

std::vector<Finding> SiteCheck::Finish() {
  std::map<std::string, bool> known;
  for (const PendingLink& link : links_) {
    auto [at, fresh] = known.emplace(link.file, false);
    // Each file is looked up once, however many links name it. The run's own pages are asked
    // first, since a dry run leaves them off the disk.
    if (fresh) at->second = pages_.count(link.file) > 0 || Exists(link.file);
    if (!at->second) {
      Add(link.page, link.line, "odnośnik \"" + link.link + "\" wskazuje nieistniejący plik");
    }
  }
  links_.clear();
  // Moves the findings out, so this is the last call on a SiteCheck.
  return std::move(findings_);
}

std::vector<Finding> CheckConversion(WindowState& state, const std::string& root) {
  SiteCheck check(root, state.m_nMaxPageSize);
  BuildOptions& build = state.m_build;
  // A page is matched with the template added last, and SiteCheck has no lock, so the callbacks
  // must come one at a time and in order.
  build.jobs = 1;
  build.dry_run = true;
  state.m_runDateMode = DateMode::kEvery;
  build.on_template = [&check](const std::string& path, const std::string& text) {
    check.AddTemplate(path, text);
  };
  build.on_text = [&check](const std::string& data, const std::string& page,
                           const std::string& text) { check.AddPage(data, page, text); };
  state.OnConvert();
  // Both callbacks hold a reference to the local check, so they are removed before it goes out of
  // scope; state lives on.
  build.on_template = nullptr;
  build.on_text = nullptr;
  return check.Finish();
}

}  // namespace kartownik
