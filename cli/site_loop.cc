#include "cli/site_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <unordered_set>
#include <cstdio>

#include "cli/commands.h"
#include "cli/console_window.h"
#include "core/site_check.h"
#include "core/window_state.h"
#include "files/list_paths.h"
#include "platform/file_io.h"
#include "platform/file_watch.h"

namespace kartownik {
namespace {

// How long the loop waits after a change before it builds: a file closed
// after writing or renamed into place is whole, and only saves made together
// (several files at once) are waited for; a file removed or created is
// usually followed by its new content.
constexpr int kWholeWaitMs = 10;
constexpr int kPartialWaitMs = 150;
constexpr long long kClockMarginNs = 50'000'000;
constexpr std::size_t kFewDataFiles = 64;

void ShowFindings(std::vector<Finding> findings) {
  for (Finding& finding : findings) {
    finding.file = ShownPath(finding.file);
    std::fprintf(stderr, "Uwaga: %s\n", finding.Line().c_str());
  }
}

// The whole site's check, once; page_size gets the settings' page size.
void CheckAfterBuild(const SiteLoop& loop, long long& page_size) {
  // The build has shown its own messages; the check adds only its findings.
  struct Silent : ConsoleWindow {
    Silent() : ConsoleWindow(false) {}
    void ShowMessage(const std::string&, const std::string&) override {}
  } silent;
  WindowState state(silent);
  state.ReadSettings();
  page_size = state.m_nMaxPageSize;
  if (!LoadRunInputs(state, loop.build.inputs)) return;
  ShowFindings(CheckConversion(state, SiteFolder(loop.build.inputs)));
}

long long NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::vector<std::string> WatchedFiles(std::vector<std::string> read) {
  for (std::string& path : read) path = NormalPath(FullPath(path));
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  read.erase(std::remove(read.begin(), read.end(), std::string()), read.end());
  return read;
}

int RunSiteLoop(const SiteLoop& loop) {
  FileWatcher watcher;
  if (!watcher.Ok()) {
    std::fputs("kartownik-cli: nie mogę obserwować zmian plików w tym systemie\n", stderr);
    return kExitStopped;
  }
  std::atomic<bool> stop{false};
  CatchNextInterrupt([&] {
    stop.store(true);
    watcher.Wake();
  });
  BuildArgs build = loop.build;
  build.changed_only = true;
  bool first = true;
  std::vector<std::string> watched_before;  // sorted
  long long build_page_size = 0;
  // When only data files changed, the next build looks at their pages
  // alone: the run's own names of them, by their watched names.
  std::unordered_set<std::string> only;
  bool only_changed_data = false;
  std::map<std::string, std::vector<std::string>> data_names;
  while (!stop.load()) {
    std::vector<std::string> read = build.inputs.files;
    const long long started = NowNanoseconds();
    RunReport report;
    // After the first build the check looks at what each build wrote.
    SiteCheck check(SiteFolder(build.inputs), build_page_size);
    std::vector<std::string> data_files;
    BuildHooks hooks;
    hooks.read = &read;
    hooks.report = &report;
    hooks.data_files = &data_files;
    if (!first) hooks.check = &check;
    if (only_changed_data) hooks.only_data = &only;
    // A few saved data files are built on the calling thread, unless the
    // user chose the threads: handing every page of the site to threads only
    // to find it up to date costs more than those pages.
    BuildArgs this_build = build;
    if (only_changed_data && build.jobs == 0 && only.size() <= kFewDataFiles) this_build.jobs = 1;
    const int status = RunBuild(this_build, hooks);
    if (loop.on_built) loop.on_built(status, report);
    if (stop.load()) break;
    std::vector<std::string> watched = WatchedFiles(std::move(read));
    data_names.clear();
    for (const std::string& data : data_files) {
      std::vector<std::string>& names = data_names[NormalPath(FullPath(data))];
      if (std::find(names.begin(), names.end(), data) == names.end()) names.push_back(data);
    }
    watcher.Watch(watched);
    // The files watched before were watched during the build: their saves
    // are waiting in the watcher. A file new to the watch, saved while the
    // build ran, is told by its time; the margin covers the file system's
    // coarser clock (a file saved just before the build costs one more
    // build, of nothing).
    using Clock = std::chrono::steady_clock;
    Clock::time_point due{};
    bool pending = false;
    std::vector<std::string> changed;
    for (const std::string& path : watched) {
      long long time = 0;
      if (!std::binary_search(watched_before.begin(), watched_before.end(), path) &&
          FileModTime(path, time) && time > started - kClockMarginNs) {
        changed.push_back(path);
        pending = true;
        due = Clock::now();
      }
    }
    watched_before = watched;
    if (first) {
      CheckAfterBuild(loop, build_page_size);
    } else {
      ShowFindings(check.Finish());
    }
    if (first && loop.on_ready) loop.on_ready();
    first = false;
    if (!pending) std::fputs("Czekam na zmiany plików (Ctrl-C kończy)\n", stderr);
    // Wait for a change, then until the changes stop for a moment.
    while (!stop.load()) {
      int timeout = -1;
      if (pending) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
        if (left.count() <= 0) break;
        timeout = static_cast<int>(left.count());
      }
      for (const FileWatcher::Change& change : watcher.Wait(timeout)) {
        const auto wait = std::chrono::milliseconds(change.whole ? kWholeWaitMs : kPartialWaitMs);
        if (!pending || Clock::now() + wait > due) due = Clock::now() + wait;
        pending = true;
        if (std::find(changed.begin(), changed.end(), change.path) == changed.end()) {
          changed.push_back(change.path);
        }
      }
    }
    if (stop.load()) break;
    only.clear();
    only_changed_data = true;
    for (const std::string& path : changed) {
      std::fprintf(stderr, "Zmieniony plik: %s\n", ShownPath(path).c_str());
      const auto names = data_names.find(path);
      // A template, list, macro or settings file changes what other pages
      // are made of.
      if (names == data_names.end()) {
        only_changed_data = false;
      } else {
        only.insert(names->second.begin(), names->second.end());
      }
    }
  }
  CatchNextInterrupt(nullptr);  // the handler names this frame's watcher
  std::fputs("Koniec obserwowania\n", stderr);
  return 0;
}

}  // namespace kartownik
