// What of a file's security and attributes on Windows is its own, and what a
// new file that takes its place must be given to have it: the decisions of
// win32/file_system.cc, without the system, so that they can be tested
// anywhere.
//
// A page replaced on Windows is a new file renamed over the old one. The new
// file has what the folder gives a new file: its owner is the process's
// default owner, its group the process's primary group, its DACL the
// folder's inheritable entries, its attributes none but archive (and
// compression or encryption where the folder has them). A page whose DACL is
// protected (inherits nothing) or has entries of its own, whose owner, group
// or mandatory label is another, or that is hidden, a system file, kept out
// of the index, offline or temporary, has something of its own that the new
// file is given before the rename.
#ifndef KARTOWNIK_PLATFORM_OWN_SECURITY_H_
#define KARTOWNIK_PLATFORM_OWN_SECURITY_H_

#include <cstdint>
#include <string>

namespace kartownik {

/// File attributes, as Windows numbers them.
enum FileAttribute : std::uint32_t {
  kAttributeReadOnly = 0x1,
  kAttributeHidden = 0x2,
  kAttributeSystem = 0x4,
  kAttributeArchive = 0x20,
  kAttributeNormal = 0x80,
  kAttributeTemporary = 0x100,
  kAttributeReparsePoint = 0x400,
  kAttributeCompressed = 0x800,
  kAttributeOffline = 0x1000,
  kAttributeNotIndexed = 0x2000,
  kAttributeEncrypted = 0x4000,
};

/// The attributes a page keeps as they are. Read-only is not among them (a
/// read-only page is not replaced), nor archive: a rebuilt page is a changed
/// file, marked for the next backup as every new file is.
inline constexpr std::uint32_t kKeptAttributes =
    kAttributeHidden | kAttributeSystem | kAttributeTemporary | kAttributeOffline | kAttributeNotIndexed;

/// A file's security and attributes, as read from the system.
struct SecurityFacts {
  /// The file system keeps security descriptors (NTFS, ReFS; not FAT); the
  /// rest is then read. (A file whose security cannot be read has no facts:
  /// what it has of its own cannot be kept.)
  bool known = false;
  std::string owner;  ///< the owner's SID, its bytes ("" none)
  std::string group;  ///< the primary group's SID
  /// Whether there is a DACL; without one anyone may do anything.
  bool dacl_present = false;
  std::string dacl;  ///< the DACL's bytes
  /// The DACL takes no entries from the folder.
  bool dacl_protected = false;
  /// An entry of the DACL is the file's own, not inherited from the folder.
  bool dacl_own_entries = false;
  /// The mandatory label (the label part of the SACL, its bytes), "" none.
  std::string label;
  std::uint32_t attributes = 0;
};

/// What a new file is given so that it has a page's own.
struct SecurityCopy {
  bool owner = false;
  bool group = false;
  bool dacl = false;  ///< the page's DACL, with its protection
  bool label = false;
  /// Whether the new file's attributes are set, to attributes.
  bool set_attributes = false;
  std::uint32_t attributes = 0;
  /// -1 left as it is; 0 the new file's data is not compressed, 1 it is.
  int compression = -1;
  /// What cannot be given to a file already made (encryption differs).
  bool impossible = false;

  bool Nothing() const {
    return !owner && !group && !dacl && !label && !set_attributes && compression < 0 && !impossible;
  }
};

/// Whether the page page may have security or attributes of its own, against
/// the owner and group new files of this process get: the quick look made
/// before the page's new file is (most pages have nothing of their own). A
/// symbolic link or junction in a page's place has nothing the page keeps.
bool MayHaveOwnSecurity(const SecurityFacts& page, const std::string& new_owner, const std::string& new_group);

/// What the new file fresh, made in the page's folder, is given to have the
/// page's own; nothing where it already has it.
SecurityCopy PlanSecurityCopy(const SecurityFacts& page, const SecurityFacts& fresh);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_OWN_SECURITY_H_
