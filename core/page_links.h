// The references of a page or a style sheet to other files: the one reader
// of them, for the site check (its links and images) and for publish (what
// a page needs on the server).
#ifndef KARTOWNIK_CORE_PAGE_LINKS_H_
#define KARTOWNIK_CORE_PAGE_LINKS_H_

#include <string>
#include <string_view>
#include <vector>

namespace kartownik {

/// One reference as written (not decoded), with its line (from 1).
struct PageReference {
  std::string target;
  int line = 1;
  /// The value of an href or src attribute; other references are the rest
  /// of a page's URL attributes (srcset, poster, background, data...) and
  /// url() and @import of style text.
  bool href_or_src = false;
};

/// The references of an HTML page, in order: its tags' URL attributes
/// (quoted or not, in any case), url() and @import in style elements and
/// style attributes; comments and the text of scripts are passed over. With
/// css the text is a style sheet: its url() and @import.
std::vector<PageReference> PageReferences(std::string_view text, bool css);

/// Whether a reference names a file of the same site: not empty, not a
/// fragment or query alone, no scheme (http:, mailto:, data:), not "//host".
bool IsLocalReference(std::string_view reference);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_PAGE_LINKS_H_
