// Building the pages of a conversion run: read the data file, merge, apply
// the macro commands, write the page to a temporary file beside its final
// name. The run then commits each page in its own order (renames it over the
// page) or, when it stops, discards it, so a page on disk is always either
// the old one or the new one, whole.
//
// One loop handles the pages in the run's order on the calling thread; with
// more than one job (or one, where the store batches syncs), threads prepare
// pages ahead of it. A page whose
// preparation could depend on a page not yet committed is prepared in its
// turn instead, so the result is that of the sequential run. The pages go
// through the run's page store (files/page_store.h), which decides how each
// replaces its old file.
#ifndef KARTOWNIK_CORE_PAGE_BUILDER_H_
#define KARTOWNIK_CORE_PAGE_BUILDER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/date_check.h"
#include "core/entry_list.h"
#include "core/macro_program.h"
#include "core/macros.h"
#include "core/page_encoding.h"
#include "core/template_merge.h"
#include "files/page_store.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace kartownik {

enum class PageStatus {
  kWritten,      ///< the page is in the temporary file, ready to commit
  kNoData,       ///< the data file cannot be opened; nothing was created
  kCannotOpen,   ///< the page cannot be opened for writing
  kCannotWrite,  ///< writing, closing or renaming the page failed
  kUpToDate,     ///< the date check found the page up to date
  kWouldWrite,   ///< dry run: the page would be written
  kNoMemory,     ///< the page does not fit in the memory; nothing was created
};

/// How a run decides and writes; the defaults are those of the window.
/// The threads a build prepares pages with unless told otherwise: one per
/// processor core, at least one.
int DefaultJobs();

struct BuildOptions {
  int jobs = 1;               ///< threads preparing pages (the pages are committed in order)
  DateMode date_mode = DateMode::kEvery;  ///< which pages are written
  /// The record of input times, read for ROZNA; when given, every page
  /// handled has its inputs' times in its outcome, to be recorded.
  const RunTimes* times = nullptr;
  bool dry_run = false;       ///< write nothing, report what would be written
  /// Put every page on the device before it replaces the old one, and the
  /// folders' entries at the end, so that a power cut leaves each page old
  /// or new, whole. Off for scratch builds (a memory file system, a folder
  /// about to be uploaded).
  bool sync = true;
  PageEncoding encoding;      ///< how the pages are read and written
  /// Called in the run's order for every page handled (data path, page name,
  /// status, reason).
  std::function<void(const std::string&, const std::string&, PageStatus, PageReason)> on_page;
  /// Called with every template a run reads (its path, its text as read).
  std::function<void(const std::string&, const std::string&)> on_template;
  /// When set, called in the run's order with the text of every page written
  /// (in a dry run: built in memory, that would be written): data path, page
  /// name, text.
  std::function<void(const std::string&, const std::string&, const std::string&)> on_text;
  /// A loop that knows which data files changed since its last build: when
  /// set, a date-checked run that keeps no record of times takes the page of
  /// any other data file as up to date without looking at it.
  const std::unordered_set<std::string>* only_data = nullptr;
};

/// The inputs every page of one template shares, by modification time
/// (nanoseconds; 0 when the input does not take part or no date check looks).
struct SharedInputs {
  long long template_time = 0;
  long long macro_time = 0;
  long long list_time = 0;
};

/// One page handled by a run.
struct PageOutcome {
  PageStatus status = PageStatus::kNoData;
  PageReason reason = PageReason::kAlways;
  bool utf8_source = false;  ///< the data file is UTF-8 and the encoding watches for it
  InputTimes inputs;         ///< the inputs' times the date check saw (when it looked)
  std::uint64_t data_size = 0;  ///< kNoMemory before reading: the data file's size
  std::string text;          ///< with on_text: the page's text
  PageFile file;
};

/// For a page refused before its data file was read: " (plik danych ma N
/// MB)"; "" otherwise.
std::string DataSizeNote(const PageOutcome& outcome);

/// A template's text made ready for the pages of encoding: program from the
/// text as the pages take it (ToPageText); and for UTF-8 pages, when
/// byte_macros (the run's macro commands as Windows-1250 text) is given and
/// the template is not UTF-8, byte_program from its bytes, with encoding
/// pointed at it and at byte_macros (see PageEncoding), which must then
/// outlive the pages.
void PrepareTemplateText(std::string text, const MacroProgram* byte_macros, PageEncoding& encoding,
                         TemplateProgram& program, TemplateProgram& byte_program);

/// The page text of one data text: the data as the page takes it
/// (SourceForPage), the merge of program with it, the macro commands, and the
/// page as it is written (EncodePage). index and scratch are working space,
/// kept from page to page.
void BuildPageText(const TemplateProgram& program, const MacroProgram& macros,
                   const PageEncoding& encoding, std::string_view data, DataIndex& index,
                   std::string& page, std::string& scratch);

class PageBuilder {
 public:
  /// program and store must outlive the builder; macros are compiled into
  /// the builder's own macro program. reserve is the page reservation in
  /// bytes; zero or negative reserves nothing. Pages are opened in store.
  PageBuilder(const TemplateProgram& program, const MacroList& macros, int reserve,
              const BuildOptions& options, const SharedInputs& inputs, PageStore& store);

  /// Prepares the page of data_path, to be committed as output_name.
  void Prepare(const std::string& data_path, const std::string& output_name, PageOutcome& out) {
    (void)PrepareUpTo(data_path, output_name, UINT64_MAX, out);
  }
  /// Prepare, for a data file of at most most_data bytes; false, with
  /// nothing prepared, for a larger one.
  bool PrepareUpTo(const std::string& data_path, const std::string& output_name,
                   std::uint64_t most_data, PageOutcome& out);
  /// The page of the next PrepareUpTo was found missing in this run (see
  /// PageStore::OpenMissing).
  void PageWasMissing() { page_missing_ = true; }

 private:
  /// Whether the page must be written; inputs gets the times the check saw,
  /// and data_exists is false when the data file was looked for and is
  /// missing.
  PageReason Decide(const std::string& data_path, const std::string& output_name,
                    InputTimes& inputs, bool& data_exists);

  /// Readies the folder of output_name (see PageStore::ReadyFolder) unless
  /// it is the one readied last.
  void ReadyFolder(const std::string& output_name);

  bool page_missing_ = false;
  const TemplateProgram& program_;
  MacroProgram macros_;  ///< the run's commands, compiled
  const BuildOptions& options_;
  SharedInputs inputs_;
  PageStore& store_;
  TextStream data_;
  DataIndex index_;
  std::string page_;
  std::string scratch_;
  std::uint64_t memory_ = 0;  ///< the memory the process may still take, at the first page read
  bool memory_known_ = false;
  std::string ready_folder_;  ///< the folder ReadyFolder readied last
  bool ready_folder_known_ = false;
};

/// One page of a run: its data file and its page.
struct PageJob {
  std::string data_path;
  std::string output_name;
  /// Where PageJobs::Get left off: the jobs read, the job after this one
  /// and where its bytes begin, so that reading jobs in order decodes each
  /// once.
  const void* read_from = nullptr;
  std::size_t next = SIZE_MAX;
  std::size_t next_at = 0;
  /// Jobs taken from a list's entries (PageJobs::TakeEntriesLastFirst): the
  /// entries of the block read last, one after another, where each ends,
  /// and the entry it begins with.
  std::string block;
  std::vector<std::size_t> block_ends;
  std::size_t block_from = SIZE_MAX;
};

/// The page of a data file: its name with the last three letters replaced
/// by "html" (a name of three letters or fewer gives just "html"), into out.
void OutputNameInto(std::string_view data_path, std::string& out);

/// The pages of a run, in its order, held for the run's whole length. The
/// data paths of a list share long beginnings, so each is kept as the bytes
/// it does not share with the one before (with a whole path every few jobs,
/// where reading can start); each page's name is made from its data path
/// when asked.
class PageJobs {
 public:
  /// Reserves space for jobs paths, as a hint.
  void Reserve(std::size_t jobs);
  void Add(std::string_view data_path);
  /// Jobs that are entries' data files from the last entry to the first (a
  /// list's run), into jobs that have none: the entries' blocks are taken as
  /// they are stored, not read and stored again.
  void TakeEntriesLastFirst(const EntryList& entries);
  /// Gives back the space kept for more jobs, once every job is added.
  void ShrinkToFit();
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  /// Job k, into job (its strings keep their storage from call to call);
  /// quickest when job holds job k-1 as Get left it.
  void Get(std::size_t k, PageJob& job) const;

 private:
  /// Decodes the block of entry into job (see PageJob); a block of huge
  /// entries only as far as entry, into its data path.
  void ReadEntryBlock(std::size_t entry, PageJob& job) const;

  std::string bytes_;                ///< per job: shared length, own length, own bytes
  std::vector<std::size_t> starts_;  ///< where every kEvery-th job begins in bytes_
  std::string last_;                 ///< the beginning of the path added last
  std::size_t count_ = 0;
  /// Taken from entries: bytes_ holds their blocks one after another (see
  /// EntryList::Block), job k being entry count_ - 1 - k; for each block
  /// where it begins in bytes_ and its first entry, and after the last the
  /// end of both.
  bool from_entries_ = false;
  std::vector<std::size_t> block_at_;
  std::vector<std::size_t> block_first_;
};

/// How a run's pages are prepared: by threads (more than one) with at most
/// window pages prepared and waiting, or in turn (threads 0). Pages that
/// wait in place for their commits hold no open file and may go further
/// ahead; of those that hold one, files_left more may wait beyond the window.
struct RunShape {
  std::size_t threads = 0;
  std::size_t window = 0;
  std::size_t files_left = 0;
};

/// The shape of a run of pages with jobs threads asked for, within
/// open_files files open at once (the process's limit): as many threads as
/// asked (no more than pages) with the usual window, or fewer threads and a
/// smaller window where the limit is low, or none.
RunShape ShapeRun(std::size_t jobs, std::size_t pages, std::size_t open_files);

/// Handles the jobs in order. before(k) runs on the calling thread before job
/// k is handled; handle(k, job, outcome) runs there in order, after the page
/// was prepared, and commits it by calling outcome.file.Commit() when it wants
/// the page (a kWritten page it does not commit is discarded). Jobs first to
/// end - 1 that the run found up to date before any page (their pages are
/// left as they are, kUpToDate) go, in their place in the order, to
/// up_to_date(first, end) instead of before and handle, without their paths
/// read. When handle or up_to_date returns false the run stops:
/// the pages prepared after it are discarded.
/// With jobs > 1 that many threads prepare pages ahead (a few, or on a
/// memory file system runs of them in a row, in folders apart); with 1 every
/// page is prepared in its turn, except where the store batches syncs
/// (PageStore::BatchesSyncs): one thread then prepares them ahead. The pages go through one page store, whose
/// report (see PageStore::Finish) is returned once every page is done.
StoreReport RunPages(const PageJobs& jobs, const TemplateProgram& program, const MacroList& macros,
              int reserve, const BuildOptions& options, const SharedInputs& inputs,
              const std::function<void(std::size_t)>& before,
              const std::function<bool(std::size_t, std::size_t)>& up_to_date,
              const std::function<bool(std::size_t, const PageJob&, PageOutcome&)>& handle);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_PAGE_BUILDER_H_
