// The pages of one run as they take the place of the old ones. A run opens
// each page in the store, writes its text, and commits it (or discards it);
// a page on disk is always the old one or the new one, whole, and nothing of
// the store stays in a site's folders once the run is finished.
//
// What the store learns while a run lasts (the folders' file systems and
// listings, the files it keeps for later pages, the syncs it batches) is the
// run's and goes with the store. The way a page replaces its old file is the
// store's choice, folder by folder (see PageStore).
#ifndef KARTOWNIK_FILES_PAGE_STORE_H_
#define KARTOWNIK_FILES_PAGE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_id.h"

namespace kartownik {

class FileSystem;
class PageStore;

/// One page being replaced: its text goes to a hidden file beside the page,
/// which Commit puts in the page's place. Until then, and after any failure,
/// the page stays as it was. Discarded when destroyed.
class PageFile {
 public:
  PageFile();
  PageFile(PageFile&& other) noexcept;
  PageFile& operator=(PageFile&& other) noexcept;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile();

  /// Writes text as a text stream (LF becomes CR LF); false on failure.
  bool WriteText(std::string_view text);
  /// Ends the writing, checked; false when a write or the close failed (the
  /// page's new file is then gone).
  bool Close();
  /// Puts the page in place (closing it when still open); false on any
  /// failure, the page then as it was.
  bool Commit();
  /// Drops the new file, if any; the page stays as it was (a page put in
  /// place ahead goes back, unless another process put its own there since).
  void Discard();
  /// Puts the closed page in place now, before the pages in front of it are
  /// committed, where that can be undone and pays: on a memory file system
  /// an existing page is exchanged with it (on a disk the exchanges of many
  /// threads wait for each other on the folder and the journal). False when
  /// that was not done; Commit then does it in its turn. Done, Commit only
  /// finishes it, and Discard takes it back; the page then holds no open
  /// file. (Should the new file's close fail there, the old page is put back
  /// at once and Commit fails.)
  bool PutInPlaceAhead();

  struct State;

 private:
  friend class PageStore;
  PageStore* store_ = nullptr;
  std::unique_ptr<State> state_;
};

/// What a finished run's store has to say.
struct StoreReport {
  /// A page that could not keep its own owner, group, permissions, ACL or
  /// extended attributes (it got what a new file of its folder gets); empty
  /// when every page kept its own.
  std::string metadata_lost;
  /// A folder whose new entries could not be put on the device ("." for the
  /// current one); empty when all were, or nothing was synced.
  std::string unsynced_folder;
};

/// The pages of one run. Two ways of replacing a page, chosen by folder:
///
/// - The reference: a new temporary file in the page's folder, written,
///   synced when durable, and renamed over the page. Windows, network,
///   user-space and unknown file systems take only this.
/// - Spares, on the local file systems where new files are ours alone (ext4,
///   XFS, btrfs, a memory file system): an existing page is exchanged with
///   its new file in one step, and the old file, under the temporary name,
///   kept as a spare that a later page of the folder is written over (and
///   cut to its length) instead of into a file created for it. A spare is
///   taken only while nobody else has it open (a reader of the old page
///   reads it whole), only when it was plain (ours, without extended
///   attributes, no other name: nothing another page could take on), and,
///   durable, only once a sync has put its exchange on the device.
///
/// Durable unless asked otherwise: a page's data is on the device before it
/// takes the page's name, and Finish puts the folders' entries there. A page
/// keeps its own mode, owner and group (where the process may give them),
/// ACL, extended attributes and label; set-user-ID and set-group-ID only
/// where owner and group stay. A page with other names is never written
/// over; a page that is a symbolic link is replaced by the page itself.
///
/// Thread-safe: pages are opened and written on many threads, committed on
/// one.
class PageStore {
 public:
  /// sync false: nothing is put on the device (a scratch build).
  explicit PageStore(bool sync);
  /// The same on another file system (a fake, in tests).
  PageStore(bool sync, FileSystem& files);
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;
  /// Finishes, when Finish was not called.
  ~PageStore();

  /// Readies the folder of page now rather than at its first page: what a
  /// killed run of ours left there is removed (also where every page is up
  /// to date), and the folder is looked at. listing, when given, gets its
  /// regular files (see FolderEntries), read once in the run.
  void ReadyFolder(const std::string& page, FolderEntries* listing = nullptr);
  /// Whether the store puts many pages of the folder of page on the device
  /// with one sync where they are closed before the first of them is
  /// committed (durable, on a file system with a device): a run should then
  /// write its pages some way ahead of their commits, also with one job.
  bool BatchesSyncs(const std::string& page);
  /// Whether an existing page of the folder of page is put in place by
  /// PageFile::PutInPlaceAhead (a local memory file system).
  bool PutsPagesAhead(const std::string& page);
  /// Prepares to replace path: false, as opening it for writing would be,
  /// when it cannot be written (a folder stands there, no permission, the
  /// folder is missing) or its new file cannot be made.
  bool Open(const std::string& path, PageFile& file);
  /// Open, for a page that a look in this run found missing (its folder's
  /// listing, say): it is not looked for again, and should one be there
  /// by now it is replaced as a missing page is, without its metadata.
  bool OpenMissing(const std::string& path, PageFile& file);
  /// For the end of a run: puts the entries of the folders that changed on
  /// the device, removes the spares and waits until the old files are
  /// freed. Every page is committed or discarded before; once only.
  StoreReport Finish();

  struct Impl;

 private:
  friend class PageFile;
  bool Open(const std::string& path, bool missing, PageFile& file);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kartownik

#endif  // KARTOWNIK_FILES_PAGE_STORE_H_
