// What a rebuilt page on Windows keeps of its own security and attributes:
// the decisions, against what a new file of its folder got, as tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/own_security.h"

namespace kartownik {
namespace {

// What a new file of a folder gets: this process's owner and group, the
// folder's inheritable entries, archive.
SecurityFacts NewFile() {
  SecurityFacts facts;
  facts.known = true;
  facts.owner = "user";
  facts.group = "users";
  facts.dacl_present = true;
  facts.dacl = "inherited: users read";
  facts.attributes = kAttributeArchive;
  return facts;
}

// A page as a new file of its folder with one change.
SecurityFacts Page(const std::function<void(SecurityFacts&)>& change) {
  SecurityFacts facts = NewFile();
  change(facts);
  return facts;
}

void Protected(SecurityFacts& f) { f.dacl_protected = true; }
void OwnEntry(SecurityFacts& f) {
  f.dacl = "inherited: users read; own: guest denied";
  f.dacl_own_entries = true;
}

TEST(OwnSecurityTest, WhatANewFileIsGiven) {
  const struct {
    const char* name;
    SecurityFacts page;
    SecurityFacts fresh;
    // 'o' owner, 'g' group, 'd' DACL, 'l' label, 'a' attributes, 'c'
    // compression, 'x' cannot be given
    const char* given;
    std::uint32_t attributes;  // where 'a'
    int compression;           // where 'c'
  } cases[] = {
      {"as_a_new_file", NewFile(), NewFile(), "", 0, -1},
      {"protected_dacl_of_the_same_entries", Page(Protected), NewFile(), "d", 0, -1},
      {"an_entry_of_its_own", Page(OwnEntry), NewFile(), "d", 0, -1},
      {"own_entry_the_new_file_has_too", Page(OwnEntry), Page(OwnEntry), "", 0, -1},
      // The folder's entries changed since the page was made: the new file
      // has the folder's as they are now.
      {"inherited_entries_only_but_others",
       Page([](SecurityFacts& f) { f.dacl = "inherited: users write"; }), NewFile(), "", 0, -1},
      {"no_dacl_at_all", Page([](SecurityFacts& f) { f.dacl_present = false, f.dacl.clear(); }), NewFile(), "d",
       0, -1},
      {"another_owner", Page([](SecurityFacts& f) { f.owner = "admins"; }), NewFile(), "o", 0, -1},
      {"another_group", Page([](SecurityFacts& f) { f.group = "web"; }), NewFile(), "g", 0, -1},
      {"a_label", Page([](SecurityFacts& f) { f.label = "low"; }), NewFile(), "l", 0, -1},
      {"the_label_the_folder_gives", Page([](SecurityFacts& f) { f.label = "low"; }),
       Page([](SecurityFacts& f) { f.label = "low"; }), "", 0, -1},
      {"hidden_system_file",
       Page([](SecurityFacts& f) { f.attributes |= kAttributeHidden | kAttributeSystem; }), NewFile(), "a",
       kAttributeHidden | kAttributeSystem | kAttributeArchive, -1},
      // Hidden by its temporary name (a system that hides dot names): not
      // under the page's.
      {"new_file_hidden_by_its_name", NewFile(), Page([](SecurityFacts& f) { f.attributes |= kAttributeHidden; }),
       "", 0, -1},
      {"hidden_page_and_new_file", Page([](SecurityFacts& f) { f.attributes |= kAttributeHidden; }),
       Page([](SecurityFacts& f) { f.attributes |= kAttributeHidden; }), "a",
       kAttributeHidden | kAttributeArchive, -1},
      {"not_indexed_no_archive",
       Page([](SecurityFacts& f) { f.attributes = kAttributeNotIndexed; }),
       Page([](SecurityFacts& f) { f.attributes = 0; }), "a", kAttributeNotIndexed, -1},
      {"nothing_kept_on_a_new_file_without_archive", NewFile(),
       Page([](SecurityFacts& f) { f.attributes = kAttributeSystem; }), "a", kAttributeNormal, -1},
      // Archive marks every changed file; read-only stops a run before.
      {"archive_cleared_read_only",
       Page([](SecurityFacts& f) { f.attributes = kAttributeReadOnly; }), NewFile(), "", 0, -1},
      {"compressed_page", Page([](SecurityFacts& f) { f.attributes |= kAttributeCompressed; }), NewFile(), "c",
       0, 1},
      {"compressed_folder_plain_page", NewFile(),
       Page([](SecurityFacts& f) { f.attributes |= kAttributeCompressed; }), "c", 0, 0},
      {"encrypted_page", Page([](SecurityFacts& f) { f.attributes |= kAttributeEncrypted; }), NewFile(), "x", 0,
       -1},
      {"encrypted_folder_plain_page", NewFile(),
       Page([](SecurityFacts& f) { f.attributes |= kAttributeEncrypted; }), "x", 0, -1},
      // No security on the file system (FAT): only attributes.
      {"no_security_kept",
       Page([](SecurityFacts& f) { f = SecurityFacts(), f.attributes = kAttributeHidden; }),
       Page([](SecurityFacts& f) { f = SecurityFacts(); }), "a", kAttributeHidden, -1},
      {"new_file_security_unread", Page(OwnEntry), Page([](SecurityFacts& f) { f.known = false; }), "x", 0, -1},
      {"everything", Page([](SecurityFacts& f) {
         OwnEntry(f), Protected(f);
         f.owner = "admins", f.group = "web", f.label = "low", f.attributes |= kAttributeOffline;
       }),
       NewFile(), "ogdla", kAttributeOffline | kAttributeArchive, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SecurityCopy copy = PlanSecurityCopy(c.page, c.fresh);
    std::string given;
    if (copy.owner) given += 'o';
    if (copy.group) given += 'g';
    if (copy.dacl) given += 'd';
    if (copy.label) given += 'l';
    if (copy.set_attributes) given += 'a';
    if (copy.compression >= 0) given += 'c';
    if (copy.impossible) given += 'x';
    EXPECT_EQ(given, c.given);
    EXPECT_EQ(copy.Nothing(), given.empty());
    if (copy.set_attributes) {
      EXPECT_EQ(copy.attributes, c.attributes);
    }
    if (copy.compression >= 0) {
      EXPECT_EQ(copy.compression, c.compression);
    }
    // What the quick look passes over has nothing to be given.
    if (!MayHaveOwnSecurity(c.page, "user", "users") && c.fresh.attributes == NewFile().attributes) {
      EXPECT_TRUE(copy.Nothing()) << "passed over by the quick look";
    }
  }
}

TEST(OwnSecurityTest, TheQuickLookPassesOverOnlyPagesWithNothingOfTheirOwn) {
  const struct {
    const char* name;
    SecurityFacts page;
    bool may_have;
  } cases[] = {
      {"as_a_new_file", NewFile(), false},
      {"inherited_entries_only_but_others",
       Page([](SecurityFacts& f) { f.dacl = "inherited: users write"; }), false},
      {"read_only_archive", Page([](SecurityFacts& f) { f.attributes = kAttributeReadOnly; }), false},
      {"no_security_kept", Page([](SecurityFacts& f) { f = SecurityFacts(); }), false},
      {"a_link_in_the_page_place",
       Page([](SecurityFacts& f) { OwnEntry(f), f.attributes |= kAttributeReparsePoint | kAttributeHidden; }),
       false},
      {"protected", Page(Protected), true},
      {"own_entry", Page(OwnEntry), true},
      {"no_dacl", Page([](SecurityFacts& f) { f.dacl_present = false; }), true},
      {"another_owner", Page([](SecurityFacts& f) { f.owner = "admins"; }), true},
      {"another_group", Page([](SecurityFacts& f) { f.group = "web"; }), true},
      {"a_label", Page([](SecurityFacts& f) { f.label = "low"; }), true},
      {"not_indexed", Page([](SecurityFacts& f) { f.attributes |= kAttributeNotIndexed; }), true},
      {"hidden_on_fat", Page([](SecurityFacts& f) { f = SecurityFacts(), f.attributes = kAttributeHidden; }),
       true},
      {"compressed", Page([](SecurityFacts& f) { f.attributes |= kAttributeCompressed; }), true},
      {"encrypted", Page([](SecurityFacts& f) { f.attributes |= kAttributeEncrypted; }), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MayHaveOwnSecurity(c.page, "user", "users"), c.may_have);
  }
}

}  // namespace
}  // namespace kartownik
