// Which files of a site folder go to the web server. The site folder also
// holds what the pages are built from (templates, data files, list files,
// the macro and settings files) and the temporary files of our writes; none
// of those is ever sent. What is sent: the pages of the build, the files
// they reference (images, styles, scripts, other pages, and what those
// reference in turn), and what the user's include rules name, less what the
// exclude rules name. Paths inside the site are relative, with '/' between
// folders, in the bytes the file system uses (UTF-8).
#ifndef KARTOWNIK_CLI_PUBLISH_SITE_H_
#define KARTOWNIK_CLI_PUBLISH_SITE_H_

#include <string>
#include <string_view>
#include <vector>

namespace kartownik {

/// The name of the hidden file, in the site folder and on the server, of the
/// files sent to a server (see publish_manifest.h).
inline constexpr std::string_view kManifestName = ".kartownik-manifest";
/// The name of the include and exclude rules' file in the site folder.
inline constexpr std::string_view kRulesName = ".kartownik-publikuj";

/// Whether a file of the site (relative path) is never sent: templates, data
/// files, list files (any case of *.twz, *.tda, *.tls), macro files
/// (*.makro), the settings file (kartownik.conf), the temporary files of
/// our writes (local ones and those of an upload), the manifest, the rules'
/// file, and names with control characters, which FTP cannot carry.
bool NeverPublished(std::string_view relative);

/// Whether a relative path matches a pattern. '*' and '?' stand for any
/// bytes and one byte within a name, "**" for any bytes across folders
/// ("**/" also for none). A pattern without '/' is matched against the file
/// name in any folder; one with '/' against the whole path (a leading '/'
/// anchors it at the site folder, as it does anyway).
bool PatternMatches(std::string_view pattern, std::string_view relative);

/// The include and exclude rules of a site.
struct PublishRules {
  std::vector<std::string> include;  ///< patterns of files sent besides the referenced ones
  std::vector<std::string> exclude;  ///< patterns of files never sent (stronger than include)
};

/// Reads rules' text into rules: a line "- PATTERN" excludes, "+ PATTERN" or
/// a plain "PATTERN" includes; blank lines and lines starting with '#' are
/// skipped; a CR before the line feed is dropped.
void ParseRules(std::string_view text, PublishRules& rules);

/// What a site's selection found.
struct SiteSelection {
  std::vector<std::string> files;     ///< relative paths to send, sorted, no repeats
  std::vector<std::string> outside;   ///< pages outside the site folder (full paths)
  std::vector<std::string> missing;   ///< referenced files that do not exist (relative)
};

/// The files of the site folder root (full, ending in '/') to send: the
/// pages (full paths), the existing files they reference (PageReferences,
/// resolved as the site check resolves links: LinkedFile), followed through
/// HTML pages and style sheets, and the files the include rules match,
/// less what the exclude rules match and what is never sent. Files that
/// cannot be read are taken as having no references.
SiteSelection SelectSite(const std::string& root, const std::vector<std::string>& pages,
                         const PublishRules& rules);

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_PUBLISH_SITE_H_
