// The check of a site: what a run reads and would write, examined without
// writing anything. A run hands it every template it reads and every page it
// would write; it reports, with file and line:
//   - a template tag that is never closed (the merge ends the page there);
//   - a block tag of the template that a data file does not have;
//   - data blocks that the template never asks for;
//   - local links and images (href, src) of the pages that name no file, or
//     no page the run makes;
//   - pages larger than the page reservation (the settings' SIZE).
#ifndef KARTOWNIK_CORE_SITE_CHECK_H_
#define KARTOWNIK_CORE_SITE_CHECK_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kartownik {

/// One finding: file, line (0 when the finding is about the whole file) and
/// a Polish description.
struct Finding {
  std::string file;
  int line = 0;
  std::string text;
  /// "file:line: text", or "file: text" without a line.
  std::string Line() const;
};

/// A block tag of a template: its number and the line of its "<<<".
struct TemplateTag {
  std::int32_t number;
  int line;
};

/// What a template's body asks for, read by the merge's rules: its block tags
/// in order, and the line of a tag that is never closed (0 when every tag is).
struct TemplateTags {
  std::vector<TemplateTag> blocks;
  int unclosed_line = 0;
};
TemplateTags ScanTemplateTags(std::string_view text);

/// The numbered block markers of a data text, with their lines, in file order.
std::vector<TemplateTag> ScanDataMarkers(std::string_view text);

/// A local link of a page: its value as written and its line.
struct PageLink {
  std::string target;
  int line;
};
/// The values of href and src attributes of a page that name a local file:
/// not a scheme (http:, mailto:, data:), not "//" or a fragment alone.
std::vector<PageLink> LocalLinks(std::string_view page);

/// The file a local link names, from the page's folder (root for a link that
/// begins with "/"): fragment and query removed, "%XX" and "&amp;" decoded,
/// "." and ".." taken out; empty when it leaves root.
std::string LinkedFile(std::string_view link, const std::string& page_folder,
                       const std::string& root);

class SiteCheck {
 public:
  /// root: the folder of the site (root-relative links start there);
  /// max_page_size: the page reservation in bytes, 0 or less for none.
  SiteCheck(std::string root, long long max_page_size);

  /// A template the run read (path, its text as read, line ends folded).
  void AddTemplate(const std::string& path, std::string_view text);
  /// A page the run would write from data_path (with the template added
  /// last), with its text.
  void AddPage(const std::string& data_path, const std::string& page_path, std::string_view page);
  /// The findings so far, then those of the links (a link to a page that the
  /// run makes is sound), in order and without repeats.
  std::vector<Finding> Finish();

 private:
  void Add(std::string file, int line, std::string text);

  std::string root_;
  long long max_page_size_;
  std::string template_path_;
  TemplateTags tags_;
  std::set<std::int32_t> asked_;
  std::set<std::string> pages_;  ///< every page the run makes
  /// Links to look at the end: page, line, link, the file it names.
  struct PendingLink {
    std::string page;
    int line;
    std::string link;
    std::string file;
  };
  std::vector<PendingLink> links_;
  std::vector<Finding> findings_;
  std::set<std::pair<std::string, std::string>> seen_;  ///< (file:line, text) reported
};

class WindowState;

/// Runs the conversion of state's loaded list as a dry run whose pages are
/// built in memory and checked; root is the folder of the site. The run's own
/// messages go to the state's window, its status to LastRunStatus(); nothing
/// is written. The state's build options are changed for the run.
std::vector<Finding> CheckConversion(WindowState& state, const std::string& root);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_SITE_CHECK_H_
