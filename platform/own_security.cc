#include "platform/own_security.h"

namespace kartownik {
namespace {

// The DACL is the page's own where it is not simply what the folder gives:
// none at all, protected, or with an entry of its own.
bool OwnDacl(const SecurityFacts& file) {
  return !file.dacl_present || file.dacl_protected || file.dacl_own_entries;
}

}  // namespace

bool MayHaveOwnSecurity(const SecurityFacts& page, const std::string& new_owner, const std::string& new_group) {
  if ((page.attributes & kAttributeReparsePoint) != 0) return false;
  if ((page.attributes & (kKeptAttributes | kAttributeCompressed | kAttributeEncrypted)) != 0) return true;
  if (!page.known) return false;
  return page.owner != new_owner || page.group != new_group || OwnDacl(page) || !page.label.empty();
}

SecurityCopy PlanSecurityCopy(const SecurityFacts& page, const SecurityFacts& fresh) {
  SecurityCopy copy;
  if (page.known && !fresh.known) {
    copy.impossible = true;
  } else if (page.known) {
    copy.owner = !page.owner.empty() && page.owner != fresh.owner;
    copy.group = !page.group.empty() && page.group != fresh.group;
    // A DACL of inherited entries only is the folder's: the new file has
    // the folder's as it is now.
    copy.dacl = OwnDacl(page) && (page.dacl_present != fresh.dacl_present ||
                                  page.dacl_protected != fresh.dacl_protected || page.dacl != fresh.dacl);
    copy.label = !page.label.empty() && page.label != fresh.label;
  }
  // A new file may be hidden by its temporary name (where the system hides
  // names that begin with a dot), which it is no longer under the page's:
  // a page's own hidden is set all the same, and that alone is not undone.
  const std::uint32_t own = page.attributes & kKeptAttributes;
  const std::uint32_t got = fresh.attributes & kKeptAttributes;
  if (own != 0 || (got & ~kAttributeHidden) != 0) {
    copy.set_attributes = true;
    copy.attributes = own | (fresh.attributes & kAttributeArchive);
    if (copy.attributes == 0) copy.attributes = kAttributeNormal;
  }
  if (((page.attributes ^ fresh.attributes) & kAttributeCompressed) != 0) {
    copy.compression = (page.attributes & kAttributeCompressed) != 0 ? 1 : 0;
  }
  // Encryption is given to a file by its name, closed, by the user who holds
  // the key: not to a new file being written.
  if (((page.attributes ^ fresh.attributes) & kAttributeEncrypted) != 0) copy.impossible = true;
  return copy;
}

}  // namespace kartownik
