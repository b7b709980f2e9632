// FileWatcher on a real folder: every way an editor saves is told as a change
// of the watched file, other files of the folder are not, and Wake() ends a
// wait.
#include "platform/file_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/temp_dir.h"

namespace kartownik {
namespace {

// The changes that come within a few seconds, until one of path (whole when
// asked) is among them.
std::vector<FileWatcher::Change> WaitFor(FileWatcher& watcher, const std::string& path, bool whole) {
  std::vector<FileWatcher::Change> all;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    for (const FileWatcher::Change& c : watcher.Wait(200)) {
      all.push_back(c);
      if (c.path == path && (c.whole || !whole)) return all;
    }
  }
  ADD_FAILURE() << "no change of " << path << (whole ? " (whole)" : "") << " after 10 s";
  return all;
}

// Takes what else is coming for a moment, as the loop does before it builds.
void Drain(FileWatcher& watcher) {
  while (!watcher.Wait(300).empty()) {
  }
}

TEST(FileWatcherTest, EveryWayOfSavingIsSeenAndOtherFilesAreNot) {
  ScopedTempDir dir;
  const std::string data = dir.Write("strona.tda", "stara\r\n");
  const std::string other = dir.Write("inny.tda", "inny\r\n");
  FileWatcher watcher;
  ASSERT_TRUE(watcher.Ok());
  watcher.Watch({data});

  struct Save {
    const char* name;
    bool whole;  // the file is told as whole (closed, or renamed into place)
    std::function<void()> save;
  };
  const std::vector<Save> saves = {
      {"in place", true, [&] { dir.Write("strona.tda", "na miejscu\r\n"); }},
      {"temporary file renamed over it", true,
       [&] {
         const std::string temp = dir.Write(".strona.tda.swp", "przemianowany\r\n");
         std::filesystem::rename(temp, data);
       }},
      {"removed and made again", false,
       [&] {
         std::filesystem::remove(data);
         dir.Write("strona.tda", "od nowa\r\n");
       }},
  };
  for (const Save& s : saves) {
    SCOPED_TRACE(s.name);
    s.save();
    const std::vector<FileWatcher::Change> changes = WaitFor(watcher, data, s.whole);
    for (const FileWatcher::Change& c : changes) EXPECT_EQ(c.path, data);
    Drain(watcher);
  }

#ifdef _WIN32
  // Windows tells of a write before the close: while the writer holds the
  // file, it is not whole.
  {
    std::ofstream writer(data, std::ios::binary | std::ios::trunc);
    writer << "w trakcie" << std::flush;
    const std::vector<FileWatcher::Change> changes = WaitFor(watcher, data, false);
    ASSERT_FALSE(changes.empty());
    EXPECT_FALSE(changes.back().whole);
  }
  Drain(watcher);
#endif

  dir.Write("inny.tda", "zmieniony\r\n");
  std::filesystem::rename(dir.Write(".inny.swp", "x"), other);
  const auto quiet_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < quiet_until) {
    for (const FileWatcher::Change& c : watcher.Wait(100)) ADD_FAILURE() << "change of " << c.path;
  }

  // Watching another set: the folder's old file is no longer told.
  watcher.Watch({other});
  dir.Write("strona.tda", "po zmianie listy\r\n");
  dir.Write("inny.tda", "znowu\r\n");
  for (const FileWatcher::Change& c : WaitFor(watcher, other, false)) EXPECT_EQ(c.path, other);
}

TEST(FileWatcherTest, WakeEndsAWaitFromAnotherThread) {
  ScopedTempDir dir;
  FileWatcher watcher;
  ASSERT_TRUE(watcher.Ok());
  watcher.Watch({dir.Write("a.tda", "a")});
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    watcher.Wake();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(watcher.Wait(-1).empty());
  waker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  // A wake before the wait ends the next one.
  watcher.Wake();
  EXPECT_TRUE(watcher.Wait(-1).empty());
}

}  // namespace
}  // namespace kartownik
