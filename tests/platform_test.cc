#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/wide_path.h"
#else
#include <fcntl.h>
#include <pthread.h>
#include <iconv.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#endif

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#if defined(KARTOWNIK_HAVE_HWY)
#include <hwy/targets.h>

#include "platform/vector_targets.h"
#endif

#include "fakes/temp_dir.h"
#include "fakes/test_env.h"
#include "files/page_store.h"
#include "platform/build_info.h"
#include "platform/cp1250.h"
#include "platform/date.h"
#include "platform/file_id.h"
#include "platform/etc_dir.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/text_stream.h"
#include "platform/threads.h"

namespace kartownik {
namespace {

TEST(TextStreamTest, FoldsOnlyCrLfPairs) {
  const struct {
    const char* name;
    std::string disk;
    std::string text;
  } cases[] = {
      {"crlf", "a\r\nb\r\n", "a\nb\n"},
      {"lone_cr_stays", "a\rb\r", "a\rb\r"},
      {"cr_cr_lf", "a\r\r\nb", "a\r\nb"},
      {"lf_only", "a\nb", "a\nb"},
      {"empty", "", ""},
      {"crlf_at_start", "\r\nx", "\nx"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.disk;
    FoldLineEnds(bytes);
    EXPECT_EQ(bytes, c.text) << c.name;
    std::string back;
    ExpandLineEnds(c.text, back);
    std::string refolded = back;
    FoldLineEnds(refolded);
    EXPECT_EQ(refolded, c.text) << c.name << " (round trip)";
  }
}

// Random CR, LF and other bytes at every length around the vector loops'
// blocks, against a byte-by-byte fold and expansion.
void RandomLineEndsMatchTheByteLoops(int rounds) {
  std::mt19937 rng(7);
  for (int round = 0; round < rounds; ++round) {
    const std::size_t size = static_cast<std::size_t>(round % 300);
    std::string text(size, ' ');
    for (char& c : text) c = "\r\na\xff"[rng() % (round % 3 == 0 ? 2 : 4)];
    std::string folded = text;
    FoldLineEnds(folded);
    std::string want;
    for (std::size_t i = 0; i < size; ++i) {
      if (!(text[i] == '\r' && i + 1 < size && text[i + 1] == '\n')) want += text[i];
    }
    ASSERT_EQ(folded, want) << "fold, round " << round;
    std::string expanded = "x";
    ExpandLineEnds(text, expanded);
    want = "x";
    for (char c : text) {
      if (c == '\n') want += '\r';
      want += c;
    }
    ASSERT_EQ(expanded, want) << "expand, round " << round;
  }
}

TEST(TextStreamTest, LineEndsOfRandomTextMatchTheByteLoops) { RandomLineEndsMatchTheByteLoops(3000); }

#if defined(KARTOWNIK_HAVE_HWY)
// The same on every vector unit of this processor that the loops are built
// for, down to Highway's target without vector instructions.
TEST(TextStreamTest, LineEndsOnEveryTargetMatchTheByteLoops) {
  for (const std::int64_t target : vector::RunnableTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    vector::ChooseTargetForTest(target);
    RandomLineEndsMatchTheByteLoops(1000);
  }
  vector::ChooseTargetForTest(0);
}
#endif

TEST(TextStreamTest, EveryByteIsTextAndOnlyTheRealEndEndsReading) {
  ScopedTempDir dir;
  const std::string bytes = std::string("a\x1a") + '\0' + "\xff\r\nz";
  const std::string path = dir.Write("f.txt", bytes);
  TextStream s;
  ASSERT_TRUE(s.Open(path));
  std::string read;
  for (int c = s.Get(); c != kEndOfStream; c = s.Get()) read += static_cast<char>(c);
  EXPECT_EQ(read, std::string("a\x1a") + '\0' + "\xff\nz");
  EXPECT_TRUE(s.AtEnd());
  s.Unget();  // after the end, as ungetc(EOF): nothing is put back
  EXPECT_EQ(s.Get(), kEndOfStream);
  s.Rewind();
  EXPECT_EQ(s.Get(), 'a');
  s.Unget();
  EXPECT_EQ(s.Get(), 'a');
}

TEST(TextStreamTest, OpenFailsForMissingFilesAndFolders) {
  ScopedTempDir dir;
  TextStream s;
  EXPECT_FALSE(s.Open(dir.File("missing")));
  EXPECT_FALSE(s.Open(dir.path()));
}

TEST(ReadFileBytesTest, ReadsEveryFileWholeAndRefusesOneOverTheLimit) {
  ScopedTempDir dir;
  // Sizes about the first read's room (64 KiB) and a limit about the size.
  const struct {
    std::size_t size;
    std::uint64_t most;
    bool read;
  } cases[] = {
      {0, UINT64_MAX, true},           {1, UINT64_MAX, true},      {2048, UINT64_MAX, true},
      {65535, UINT64_MAX, true},       {65536, UINT64_MAX, true},  {65537, UINT64_MAX, true},
      {300000, UINT64_MAX, true},      {10, 10, true},             {11, 10, false},
      {65536, 65536, true},            {65537, 65536, false},      {300000, 299999, false},
      {0, 0, true},                    {1, 0, false},
  };
  std::string bytes = "left from the file before";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, at most " + std::to_string(c.most));
    std::string text(c.size, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    const std::string path = dir.Write("f" + std::to_string(c.size) + ".tda", text);
    bool larger = true;
    EXPECT_EQ(ReadFileBytes(path, bytes, c.most, &larger), c.read);
    EXPECT_EQ(larger, !c.read);
    EXPECT_EQ(bytes, c.read ? text : std::string());
  }
  bool larger = true;
  EXPECT_FALSE(ReadFileBytes(dir.path(), bytes, UINT64_MAX, &larger));
  EXPECT_FALSE(larger);
#ifndef _WIN32
  // A named pipe is no data file, also while a writer has put text in it.
  const std::string pipe = dir.File("pipe.tda");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(ReadFileBytes(pipe, bytes));
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "text", 4), 4);
  EXPECT_FALSE(ReadFileBytes(pipe, bytes));
  EXPECT_TRUE(bytes.empty());
  ::close(writer);
  ::close(reader);
#endif
}

// The calls in a held folder find what the calls by whole path find.
TEST(FileSystemTest, CallsInAHeldFolderAgreeWithWholePaths) {
  ScopedTempDir dir;
  FileSystem& files = SystemFileSystem();
  const std::string folder = dir.File("pages/");
  std::filesystem::create_directory(folder);
  const std::string a = dir.Write("pages/a.html", "page a");
  const std::string b = dir.Write("pages/b.html", "page b");
  const int held = files.HoldFolder(folder);
#ifdef _WIN32
  EXPECT_EQ(held, -1);  // Windows names every file by its whole path
#else
  ASSERT_GE(held, 0);
#endif
  FileFacts by_path;
  FileFacts in_folder;
  ASSERT_TRUE(files.LookAt(a, by_path));
  ASSERT_TRUE(files.LookAtIn(held, a, in_folder));
  EXPECT_EQ(in_folder.id, by_path.id);
  EXPECT_EQ(in_folder.size, 6u);
  ASSERT_TRUE(files.LookAtIn(held, dir.File("pages/missing.html"), in_folder));
  EXPECT_EQ(in_folder.kind, FileFacts::Kind::kMissing);
  EXPECT_EQ(files.HasAttributesIn(held, a), files.HasAttributes(a, -1));
#ifdef __linux__
  EXPECT_FALSE(files.HasAttributesIn(held, a)) << "a new file has no extended attributes here";
  if (::setxattr(b.c_str(), "user.kartownik", "1", 1, 0) == 0) {
    EXPECT_TRUE(files.HasAttributesIn(held, b));
    EXPECT_FALSE(files.HasAttributesIn(held, a));
  }
#endif
#ifndef _WIN32
  ASSERT_EQ(files.ExchangeFilesIn(held, a, b), Exchange::kDone);
  EXPECT_EQ(ScopedTempDir::Read(a), "page b");
#else
  EXPECT_EQ(files.ExchangeFilesIn(held, a, b), Exchange::kRefused);  // Windows has no exchange
#endif
  const int made = files.CreateFileIn(held, dir.File("pages/c.html"), 0644);
  ASSERT_GE(made, 0);
  EXPECT_TRUE(files.Close(made));
  EXPECT_TRUE(files.RenameIn(held, dir.File("pages/c.html"), b));
  EXPECT_EQ(ScopedTempDir::Read(b), "");
#ifndef _WIN32
  const int over = files.OpenForWritingIn(held, a);
  ASSERT_GE(over, 0);
  EXPECT_TRUE(files.Close(over));
#endif
  files.ReleaseFolder(held);
}

TEST(WriteTextFileAtomicTest, ReplacesWholeOrLeavesTheOldFile) {
  ScopedTempDir dir;
  const std::string page = dir.Write("page.html", "old");
  ASSERT_TRUE(WriteTextFileAtomic(page, std::string("new\nline") + '\0' + "x\n"));
  EXPECT_EQ(ScopedTempDir::Read(page), std::string("new\r\nline") + '\0' + "x\r\n");

  // A folder standing where the file should be, and a missing folder.
  std::filesystem::create_directory(dir.File("folder.html"));
  EXPECT_FALSE(WriteTextFileAtomic(dir.File("folder.html"), "x"));
  EXPECT_FALSE(WriteTextFileAtomic(dir.File("no/such/page.html"), "x"));
  // A path that runs through a regular file.
  EXPECT_FALSE(WriteTextFileAtomic(page + "/x.html", "x"));
  EXPECT_EQ(ScopedTempDir::Read(page), std::string("new\r\nline") + '\0' + "x\r\n");

  // Discarding leaves nothing behind.
  auto count_files = [&] {
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      (void)e;
      ++files;
    }
    return files;
  };
  {
    PageStore store(true);
    PageFile f;
    ASSERT_TRUE(store.Open(dir.File("other.html"), f));
    ASSERT_TRUE(f.WriteText("abc"));
    EXPECT_EQ(count_files(), 3u) << "the new file beside the pages";
  }
  EXPECT_EQ(count_files(), 2u) << "page.html and folder.html only";
}

// Files looked up one after another from their folder, kept open, are the
// files their whole paths name: across folders, through links and "..", and
// for names that are missing or are folders.
TEST(FileIdTest, IdentifierFromTheFolderAgreesWithTheWholePath) {
  ScopedTempDir dir;
  dir.Write("a/one.txt", "1");
  dir.Write("a/two.txt", "22");
  dir.Write("b/three.txt", "333");
  std::vector<std::string> paths = {
      dir.File("a/one.txt"), dir.File("a/two.txt"), dir.File("b/three.txt"), dir.File("a/one.txt"),
      dir.File("a/missing.txt"), dir.File("missing/one.txt"), dir.File("b/../a/two.txt"),
      dir.File("a/"), dir.File("a/."), dir.File("a/..")};
#ifndef _WIN32
  std::filesystem::create_symlink(dir.File("b/three.txt"), dir.File("a/link.txt"));
  std::filesystem::create_directory_symlink(dir.File("b"), dir.File("c"));
  paths.push_back(dir.File("a/link.txt"));
  paths.push_back(dir.File("c/three.txt"));
  paths.push_back(dir.File("a/one.txt"));
#endif
  FileIdentifier files;
  for (const std::string& path : paths) {
    FileId want, got;
    std::uint64_t want_size = 7, got_size = 7;
    const bool found = IdentifyFile(path, want, &want_size);
    EXPECT_EQ(files.Identify(path, got, &got_size), found) << path;
    EXPECT_EQ(got, want) << path;
    if (found && !std::filesystem::is_directory(path)) {
      EXPECT_EQ(got_size, want_size) << path;
    }
  }
}

// A listing gives back every file number noted, whole: those of a folder
// that share their upper half (kept as their lower halves) and those that do
// not; a name not noted is not found.
TEST(FileIdTest, FolderEntriesGiveBackTheirNumbers) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> files;
  } cases[] = {
      {"small numbers", {12, 13, 4000000000u}},
      {"one upper half", {0x500000001ull, 0x5ffffffffull, 0x500000000ull}},
      {"upper halves that differ", {7, 0x100000007ull, 0xffffffff00000007ull}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FolderEntries listing;
    for (std::size_t i = 0; i < c.files.size(); ++i) listing.Add("page" + std::to_string(i) + ".html", c.files[i]);
    listing.Finish(99);
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      FileId id;
      ASSERT_TRUE(listing.Find("page" + std::to_string(i) + ".html", id)) << i;
      EXPECT_EQ(id, (FileId{99, c.files[i]})) << i;
    }
    FileId id;
    EXPECT_FALSE(listing.Find("page9.html", id));
  }
}

#ifndef _WIN32
// The reading of a folder that removes the temporary files an ended process
// left there gives each regular file the identity that looking it up gives
// (a second name of one file too) and lists nothing else: not a link, a
// folder, a name that begins with a dot or one that is not there. Where
// listed numbers may not be the files' own, it lists nothing.
TEST(FileIdTest, FolderListingAgreesWithLookingUp) {
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  std::vector<std::string> bases = {std::filesystem::temp_directory_path().string()};
  if (std::filesystem::is_directory("/dev/shm")) bases.push_back("/dev/shm");
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    ScopedTempDir dir(base);
    dir.Write("one.tda", "data");
    dir.Write("one.html", "page");
    dir.Write(".hidden.tda", "data");
    std::filesystem::create_hard_link(dir.File("one.html"), dir.File("other.html"));
    std::filesystem::create_symlink("one.tda", dir.File("link.tda"));
    std::filesystem::create_directory(dir.File("sub.html"));
    const std::string stale_name = TempFileName("one.html", static_cast<unsigned long>(ended), 1);
    const std::string stale = dir.Write(stale_name, "old");
    FolderEntries listing;
    RemoveStaleTemps(dir.path() + "/", &listing);
    EXPECT_FALSE(ScopedTempDir::Exists(stale));
    if (listing.Empty()) {
      std::printf("note: %s lists no file numbers\n", base.c_str());
      continue;
    }
    for (const char* name : {"one.tda", "one.html", "other.html"}) {
      FileId want, got;
      ASSERT_TRUE(IdentifyFile(dir.File(name), want)) << name;
      EXPECT_TRUE(listing.Find(name, got)) << name;
      EXPECT_EQ(got, want) << name;
    }
    for (const std::string& name : {std::string("link.tda"), std::string("sub.html"),
                                    std::string(".hidden.tda"), std::string("missing.html"),
                                    stale_name}) {
      FileId got;
      EXPECT_FALSE(listing.Find(name, got)) << name;
    }
  }
}
#endif

TEST(FileReplacementTest, TemporaryNamesFitAndAreKnownAgain) {
  const struct {
    std::size_t base_length;
    unsigned long pid;
    unsigned serial;
  } cases[] = {{1, 7, 0}, {200, 4194304, 4294967295u}, {243, 123, 5}, {255, 4194304, 4294967295u}};
  for (const auto& c : cases) {
    const std::string base(c.base_length, 'n');
    const std::string name = TempFileName(base, c.pid, c.serial);
    EXPECT_LE(name.size(), 255u) << c.base_length;
    unsigned long pid = 0;
    EXPECT_TRUE(ParseTempFileName(name, pid)) << name;
    EXPECT_EQ(pid, c.pid);
  }
  EXPECT_EQ(TempFileName("a.html", 42, 3), ".a.html.42-3.tmp");
  unsigned long pid = 0;
  for (const char* other : {"a.html.42-3.tmp", ".a.html.42-3.tmp~", "..42-3.tmp", ".a.html.-3.tmp",
                            ".a.html.42-.tmp", ".a.html.42.tmp", ".a.html42-3.tmp",
                            ".a.html.12345678901-3.tmp", ".tmp"}) {
    EXPECT_FALSE(ParseTempFileName(other, pid)) << other;
  }
}

#ifdef _WIN32
// Of the files named as our temporary files are, the sweep removes those that
// no process runs under their number and no one holds open: not this
// process's own, not one held open (as a replacement under way holds its
// file), not a folder, not a file with a second name, not another name.
TEST(FileReplacementTest, WindowsSweepRemovesOnlyStaleTemporaryFiles) {
  ScopedTempDir dir;
  const unsigned long none = 4000000000ul;  // no process has this number
  const std::string stale = dir.Write(TempFileName("a.html", none, 1), "old");
  const std::string own = dir.Write(TempFileName("b.html", ProcessId(), 1), "mine");
  const std::string held = dir.Write(TempFileName("c.html", none, 2), "held");
  const std::string linked = dir.Write(TempFileName("d.html", none, 3), "linked");
  const std::string other = dir.Write(".e.html.tmp", "not ours");
  const std::string folder = dir.File(TempFileName("f.html", none, 4));
  std::filesystem::create_directory(folder);
  std::filesystem::create_hard_link(linked, dir.File("d.html"));
  // As a replacement under way holds its file.
  HANDLE holder = ::CreateFileW(WidePath(held).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  RemoveStaleTemps(dir.path() + "\\");
  EXPECT_FALSE(ScopedTempDir::Exists(stale));
  for (const std::string& kept : {own, held, linked, other, folder}) {
    EXPECT_TRUE(ScopedTempDir::Exists(kept)) << kept;
  }
  ::CloseHandle(holder);
  RemoveStaleTemps(dir.path() + "\\");
  EXPECT_FALSE(ScopedTempDir::Exists(held)) << "released";
}
#endif

TEST(FileReplacementTest, ExistingPageKeepsItsMode) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits to keep";
#else
  ScopedTempDir dir;
  const std::string page = dir.Write("page.html", "old");
  ::chmod(page.c_str(), 0640);
  ASSERT_TRUE(WriteTextFileAtomic(page, "new"));
  struct stat st;
  ASSERT_EQ(::stat(page.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

// Durable or not (a scratch build swaps the new page with the old and then
// removes the old), a page is replaced as by a rename: a new file in its
// place with the old one's mode, another link to the old file and a reader
// holding it open keep the old bytes, and nothing else is left in the folder.
TEST(FileReplacementTest, ReplacementActsAsARenameWithOrWithoutSync) {
#ifdef _WIN32
  GTEST_SKIP() << "hard links and inodes are looked at on POSIX systems";
#else
  for (const bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "durable" : "scratch");
    ScopedTempDir dir;
    const std::string page = dir.Write("page.html", "old");
    ::chmod(page.c_str(), 0640);
    std::filesystem::create_hard_link(page, dir.File("link.html"));
    const int reader = ::open(page.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    struct stat old_st;
    ASSERT_EQ(::fstat(reader, &old_st), 0);

    PageStore store(sync);
    PageFile f;
    ASSERT_TRUE(store.Open(page, f));
    ASSERT_TRUE(f.WriteText("new\n"));
    ASSERT_TRUE(f.Commit());
    store.Finish();  // as a run does at its end
    EXPECT_EQ(ScopedTempDir::Read(page), "new\r\n");
    EXPECT_EQ(ScopedTempDir::Read(dir.File("link.html")), "old");
    struct stat st;
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, old_st.st_ino);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::fstat(reader, &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "the old file keeps only its other link";
    char bytes[8] = {};
    EXPECT_EQ(::pread(reader, bytes, sizeof bytes, 0), 3);
    EXPECT_STREQ(bytes, "old");
    ::close(reader);

    // A page that does not exist yet is put there by a plain rename.
    PageStore fresh_store(sync);
    PageFile fresh;
    ASSERT_TRUE(fresh_store.Open(dir.File("fresh.html"), fresh));
    ASSERT_TRUE(fresh.WriteText("x"));
    ASSERT_TRUE(fresh.Commit());
    fresh_store.Finish();
    EXPECT_EQ(ScopedTempDir::Read(dir.File("fresh.html")), "x");

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fresh.html", "link.html", "page.html"}));
  }
#endif
}

#ifndef _WIN32
// Whether the file system of dir swaps two files in one step.
bool SwapsFiles(const ScopedTempDir& dir) {
  const std::string x = dir.Write("swap-x", "x");
  const std::string y = dir.Write("swap-y", "y");
  const bool swapped = ::renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, y.c_str(), RENAME_EXCHANGE) == 0;
  std::filesystem::remove(x);
  std::filesystem::remove(y);
  return swapped;
}
#endif

// Pages replaced one after another are written over the old files of the
// pages before them (spares), but only while nobody else has such a file
// open: a reader of an old page still reads it whole. Synced on a disk, a
// spare waits for a sync of its folder after its swap, so the first pages
// get new files. A page written over a spare ends as a new file would: the
// spare's longer text gone, the page's own mode, nothing else in the folder.
TEST(FileReplacementTest, SparesAreWrittenOverOnlyWhenNobodyReadsThem) {
#ifdef _WIN32
  GTEST_SKIP() << "files are not swapped on Windows";
#else
  struct Place {
    std::string base;
    bool sync;
    bool at_once;  // a spare may be written over right after its swap
  };
  const std::string tmp = std::filesystem::temp_directory_path().string();
  bool tmp_in_memory = false;  // spares there are written over at once, synced or not
#ifdef __linux__
  struct statfs tmp_fs;
  tmp_in_memory = ::statfs(tmp.c_str(), &tmp_fs) == 0 && tmp_fs.f_type == TMPFS_MAGIC;
#endif
  std::vector<Place> places = {{tmp, false, true}, {tmp, true, tmp_in_memory}};
  if (std::filesystem::is_directory("/dev/shm")) places.push_back({"/dev/shm", true, true});
  for (const Place& place : places) {
    SCOPED_TRACE(place.base + (place.sync ? " synced" : " not synced"));
    ScopedTempDir dir(place.base);
    const bool swaps = SwapsFiles(dir);
    // Page 0 is long and read meanwhile; page 2 is shorter than page 1 and
    // has a mode of its own.
    constexpr int kPages = 20;
    std::vector<std::string> pages;
    std::vector<ino_t> old_files;
    for (int i = 0; i < kPages; ++i) {
      const std::string text = i == 0 ? std::string(5000, 'a') : "old page " + std::to_string(i) + ", long";
      pages.push_back(dir.Write("p" + std::to_string(i) + ".html", text));
      struct stat st;
      ASSERT_EQ(::stat(pages.back().c_str(), &st), 0);
      old_files.push_back(st.st_ino);
    }
    ::chmod(pages[2].c_str(), 0600);
    const int reader = ::open(pages[0].c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    PageStore store(place.sync);
    for (int i = 0; i < kPages; ++i) {
      PageFile f;
      ASSERT_TRUE(store.Open(pages[i], f));
      ASSERT_TRUE(f.WriteText("new " + std::to_string(i)));
      ASSERT_TRUE(f.Commit());
    }
    store.Finish();

    std::string seen(6000, '\0');
    EXPECT_EQ(::pread(reader, seen.data(), seen.size(), 0), 5000);
    seen.resize(5000);
    EXPECT_TRUE(seen == std::string(5000, 'a')) << "the old page 0, read to its end, is not what it was";
    ::close(reader);
    int first_over_old = -1;
    for (int i = 0; i < kPages; ++i) {
      EXPECT_EQ(ScopedTempDir::Read(pages[i]), "new " + std::to_string(i));
      struct stat st;
      ASSERT_EQ(::stat(pages[i].c_str(), &st), 0);
      const bool over_old = std::count(old_files.begin(), old_files.end(), st.st_ino) > 0;
      if (over_old && first_over_old < 0) first_over_old = i;
      EXPECT_NE(st.st_ino, old_files[0]) << "page " << i << " was written over the old page 0, which is read";
      if (i == 2) {
        EXPECT_EQ(st.st_mode & 07777, 0600u);
      }
    }
    if (!swaps) {
      std::printf("note: %s swaps no files, so no spare was written over\n", place.base.c_str());
    } else if (place.at_once) {
      EXPECT_EQ(first_over_old, 2) << "page 2 is not written over the old page 1";
    } else {
      EXPECT_GT(first_over_old, 2) << "written over before a sync of the folder";
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kPages)) << "a temporary file is left";
  }
#endif
}

#if defined(__linux__) && defined(F_SETLEASE)
bool SigioPending() {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGIO) == 1;
}

// The spares' leases take no signal of their own once the signal protection
// is in place: the SIGIO that the kernel sends when a lease is broken ends
// nothing, while a SIGIO sent by a process still ends this one.
TEST(SignalProtectionTest, BrokenLeaseEndsNothingButSentSigioEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedTempDir dir;
  const std::string file = dir.Write("leased.html", "old page");
  // One thread takes the protected signals, one at a time. The kernel's SIGIO
  // is sent before the open that breaks the lease returns; once it is no
  // longer pending that thread has it, and a SIGUSR1 sent then is taken only
  // after the SIGIO was dealt with. The process ends by SIGUSR1 only when
  // the SIGIO ended nothing.
  EXPECT_EXIT(
      {
        InstallSignalProtection();
        const int fd = ::open(file.c_str(), O_WRONLY);
        if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) ::_exit(3);
        // Opening the file breaks the lease: the kernel signals its holder.
        const int other = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
        if (other >= 0 || errno != EWOULDBLOCK) ::_exit(4);
        if (::fcntl(fd, F_GETLEASE) != F_RDLCK) ::_exit(5);  // the break is under way
        for (int i = 0; i < 100000 && SigioPending(); ++i) ::usleep(100);
        ::kill(::getpid(), SIGUSR1);
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGUSR1), "");
  EXPECT_EXIT(
      {
        InstallSignalProtection();
        ::kill(::getpid(), SIGIO);
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGIO), "");
}
#endif

#ifdef _WIN32
std::wstring Wide(const char* utf8) {
  wchar_t out[256];
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, 256);
  return n > 0 ? std::wstring(out) : std::wstring();
}

// A page that another program has open without sharing delete access cannot
// be replaced: the old page stays and nothing is left. (With delete access
// shared, whether a rename may replace it depends on the Windows version.)
TEST(FileReplacementTest, PageHeldOpenWithoutDeleteSharingIsKept) {
  const struct {
    const char* name;
    DWORD share;
  } cases[] = {
      {"no_sharing", 0},
      {"read", FILE_SHARE_READ},
      {"read_write", FILE_SHARE_READ | FILE_SHARE_WRITE},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    const std::string page = dir.Write("page.html", "old");
    HANDLE held = ::CreateFileA(page.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.name;
    EXPECT_FALSE(WriteTextFileAtomic(page, "new")) << c.name;
    ::CloseHandle(held);
    EXPECT_EQ(ScopedTempDir::Read(page), "old") << c.name;
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      (void)e;
      ++files;
    }
    EXPECT_EQ(files, 1u) << c.name << ": no temporary file is left";
  }
}

// Wine takes long paths without the \\?\ form; Windows does not, so the form
// itself is checked here.
TEST(WidePathTest, LongPathsGetTheWholeLongForm) {
  const std::string dirs = "\\" + std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" +
                           std::string(100, 'c');
  const std::wstring wide_dirs = L"\\" + std::wstring(100, L'a') + L"\\" + std::wstring(100, L'b') +
                                 L"\\" + std::wstring(100, L'c');
  const struct {
    const char* name;
    std::string path;
    std::wstring wide;
  } cases[] = {
      {"short_stays", "C:/strony/a.html", L"C:/strony/a.html"},
      {"long_drive", "C:" + dirs + "\\a.html", L"\\\\?\\C:" + wide_dirs + L"\\a.html"},
      {"long_slashes_and_dots", "C:/x/.." + dirs + "/./a.html",
       L"\\\\?\\C:" + wide_dirs + L"\\a.html"},
      {"long_unc", "\\\\serwer\\udzial" + dirs + "\\a.html",
       L"\\\\?\\UNC\\serwer\\udzial" + wide_dirs + L"\\a.html"},
      {"long_form_stays", "\\\\?\\C:" + dirs + "\\a.html",
       L"\\\\?\\C:" + wide_dirs + L"\\a.html"},
      {"nul_byte", std::string("a\0b.html", 8), L""},
      {"empty", "", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(WidePath(c.path), c.wide) << c.name;
}

// The program's paths are UTF-8; Windows gets their letters.
TEST(FileReplacementTest, Utf8NamesReachTheDiskAsTheirLetters) {
  ScopedTempDir dir;
  const std::string folder = dir.File("łąka");
  ASSERT_TRUE(MakeDirectories(folder));
  const std::string page = folder + "\\żółw.html";
  EXPECT_TRUE(ProbeWritable(page));
  ASSERT_TRUE(WriteTextFileAtomic(page, "a\n"));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(page, bytes));
  EXPECT_EQ(bytes, "a\r\n");
  long long mtime = 0;
  EXPECT_TRUE(FileModTime(page, mtime));
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW((Wide(folder.c_str()) + L"\\*.html").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(found.cFileName), Wide("żółw.html"));
  ::FindClose(find);
  EXPECT_FALSE(WriteTextFileAtomic(folder + "\\\xbf\xf3\xb3w.html", "x"))
      << "Windows-1250 bytes are no UTF-8 name";
}
#endif

// The system's own Windows-1250 table as UTF-8; empty for a byte it leaves
// unassigned, "?" when there is no such table.
std::string IconvFromCp1250(unsigned char byte) {
#ifdef _WIN32
  const char in[1] = {static_cast<char>(byte)};
  wchar_t wide[4];
  const int n = ::MultiByteToWideChar(1250, MB_ERR_INVALID_CHARS, in, 1, wide, 4);
  if (n <= 0) return ::GetLastError() == ERROR_INVALID_PARAMETER ? "?" : std::string();
  char out[8];
  const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
  return std::string(out, static_cast<std::size_t>(m > 0 ? m : 0));
#else
  iconv_t cd = iconv_open("UTF-8", "CP1250");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inp = in;
  char* outp = out;
  size_t inleft = 1, outleft = sizeof out;
  const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return std::string();
  return std::string(out, static_cast<size_t>(outp - out));
#endif
}

TEST(Cp1250Test, AgreesWithTheSystemConverter) {
  if (IconvFromCp1250('a') != "a") GTEST_SKIP() << "no CP1250 converter";
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string expected = IconvFromCp1250(static_cast<unsigned char>(b));
    if (expected.empty()) continue;  // unassigned in the code page
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp1250ToUtf8(byte), expected) << "byte " << b;
    EXPECT_EQ(Utf8ToCp1250(expected), byte) << "byte " << b;
  }
  EXPECT_EQ(Cp1250ToUtf8("za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1"), "zażółć gęślą jaźń");
  EXPECT_EQ(Cp1250ToUtf8("\xb9\xb9"), "ąą");
  EXPECT_EQ(Cp1250ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(Utf8ToCp1250("zażółć gęślą jaźń"), "za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1");
  EXPECT_EQ(Utf8ToCp1250("\xe2\x82\xac \xe4\xb8\x80 \xff"), "\x80 ? ?");
  EXPECT_TRUE(IsValidUtf8("zażółć"));
  EXPECT_FALSE(IsValidUtf8("za\xbf"));
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));  // overlong
}

// The page conversion to ISO-8859-2 against the byte table alone: every byte
// value at every place of a Polish text longer than two of the widest
// vectors, and random texts of random lengths in which a byte that becomes
// "&#N;" is now rare, now common.
void Iso2ConversionMatchesTheByteTable(int rounds) {
  std::string base;
  while (base.size() < 160) base += "za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1 \x8c\xa5\xbc\xbe\x8a\x8d\x8e\x8f\x9a\x9d\x9e\xa1 ";
  base.resize(160);
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < base.size(); ++at) {
      std::string text = base;
      text[at] = static_cast<char>(b);
      std::string got = "x";
      std::string want = "x";
      AppendCp1250AsIso8859_2(text, got);
      PortableAppendCp1250AsIso8859_2(text, want);
      ASSERT_EQ(got, want) << "byte " << b << " at " << at;
    }
  }
  std::mt19937 rng(11);
  for (int round = 0; round < rounds; ++round) {
    const std::size_t size = rng() % 400;
    const unsigned wide_in = 1 + round % 4 * 40;  // one byte in so many is any byte at all
    std::string text(size, ' ');
    for (char& c : text) {
      c = rng() % wide_in == 0 ? static_cast<char>(rng() % 256) : base[rng() % base.size()];
    }
    std::string got;
    std::string want;
    AppendCp1250AsIso8859_2(text, got);
    PortableAppendCp1250AsIso8859_2(text, want);
    ASSERT_EQ(got, want) << "round " << round;
  }
}

TEST(Cp1250Test, Iso2ConversionMatchesTheByteTable) { Iso2ConversionMatchesTheByteTable(3000); }

#if defined(KARTOWNIK_HAVE_HWY)
// The same on every vector unit of this processor that the loop is built for,
// down to Highway's target without vector instructions.
TEST(Cp1250Test, Iso2ConversionOnEveryTargetMatchesTheByteTable) {
  for (const std::int64_t target : vector::RunnableTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    vector::ChooseTargetForTest(target);
    Iso2ConversionMatchesTheByteTable(1000);
  }
  vector::ChooseTargetForTest(0);
}
#endif

class EnvTest : public ::testing::Test {
 protected:
  void Set(const char* name, const char* value) {
    saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                                : std::nullopt);
    SetEnv(name, value);
  }
  ~EnvTest() override {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      SetEnv(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

#ifdef _WIN32
TEST_F(EnvTest, FixedDirectoryIsCEtcUnlessOverridden) {
  Set("KARTOWNIK_ETC", "d:\\strony\\etc");
  EXPECT_EQ(MacroFilePath(), "d:\\strony\\etc\\default.makro");
  Set("KARTOWNIK_ETC", "d:/etc/");
  EXPECT_EQ(SettingsFilePath(), "d:/etc/kartownik.conf");
  Set("KARTOWNIK_ETC", nullptr);
  Set("XDG_CONFIG_HOME", "c:\\cfg");
  EXPECT_EQ(MacroFilePath(), "c:\\etc\\default.makro");
  EXPECT_EQ(SettingsFilePath(), "c:\\etc\\kartownik.conf");
}
#endif

TEST_F(EnvTest, FixedDirectoryFollowsTheOverrideThenXdg) {
#ifdef _WIN32
  GTEST_SKIP() << "no XDG folders on Windows: the fixed folder is c:\\etc";
#endif
  Set("KARTOWNIK_ETC", "/tmp/etc-here");
  EXPECT_EQ(MacroFilePath(), "/tmp/etc-here/default.makro");
  EXPECT_EQ(SettingsFilePath(), "/tmp/etc-here/kartownik.conf");
  Set("KARTOWNIK_ETC", nullptr);
  Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(EtcDirectory(), "/cfg/kartownik");
  Set("XDG_CONFIG_HOME", nullptr);
  Set("HOME", "/home/u");
  EXPECT_EQ(EtcDirectory(), "/home/u/.config/kartownik");
}

// A missing macro file is looked for along $XDG_CONFIG_DIRS and then in the
// installed data folder; the fixed folder always wins, and KARTOWNIK_ETC
// turns the search off.
TEST_F(EnvTest, MacroFileFollowsTheXdgOrderWhenMissing) {
#ifdef _WIN32
  GTEST_SKIP() << "no XDG folders on Windows: c:\\etc, then the program's own folder";
#endif
  ScopedTempDir t;
  Set("KARTOWNIK_ETC", nullptr);
  Set("XDG_CONFIG_HOME", t.File("home").c_str());
  Set("XDG_CONFIG_DIRS", (t.File("a") + ":relative:" + t.File("b") + ":" + t.File("a")).c_str());
  const std::vector<std::string> dirs = MacroFileFallbackDirs();
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], t.File("a/kartownik"));
  EXPECT_EQ(dirs[1], t.File("b/kartownik"));
  EXPECT_EQ(dirs[2], std::string(KARTOWNIK_INSTALL_DATADIR) + "/kartownik");

  const std::string fixed = t.File("home/kartownik/default.makro");
  const bool installed = ScopedTempDir::Exists(dirs[2] + "/default.makro");
  if (!installed) {
    EXPECT_EQ(MacroFilePath(), fixed);
    EXPECT_FALSE(MacroFileFound());
  }
  t.Write("b/kartownik/default.makro", "ISO2\r\n");
  EXPECT_EQ(MacroFilePath(), t.File("b/kartownik/default.makro"));
  EXPECT_TRUE(MacroFileFound());
  t.Write("a/kartownik/default.makro", "ISO2\r\n");
  EXPECT_EQ(MacroFilePath(), t.File("a/kartownik/default.makro"));
  t.Write("home/kartownik/default.makro", "ISO2\r\n");
  EXPECT_EQ(MacroFilePath(), fixed);

  // With the override only the fixed folder counts.
  Set("KARTOWNIK_ETC", t.File("etc").c_str());
  EXPECT_TRUE(MacroFileFallbackDirs().empty());
  EXPECT_EQ(MacroFilePath(), t.File("etc/default.makro"));
  EXPECT_FALSE(MacroFileFound());
}

TEST_F(EnvTest, SourceDateEpochFixesTheDateInUtc) {
  Set("SOURCE_DATE_EPOCH", "1015372799");  // 2002-03-05 23:59:59 UTC
  Set("TZ", "Asia/Tokyo");
  const CalendarDate d = Today();
  EXPECT_EQ(d.day, 5);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.year, 2002);
}

#if defined(__GLIBC__)
// std::thread takes the default that UseModestThreadStacks sets: its stacks
// are then kept by the C library when the run's threads end.
TEST(ThreadsTest, ThreadsStartedLaterGetModestStacks) {
  UseModestThreadStacks();
  std::size_t size = 0;
  std::thread([&size] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }).join();
  EXPECT_GT(size, std::size_t{1} << 20);
  EXPECT_LE(size, std::size_t{2} << 20);
}
#endif

}  // namespace
}  // namespace kartownik
