// Watching input files for changes, for the loops that rebuild a site when
// its author saves a file. Files are watched through their folders, so that
// every way an editor saves is seen: writing the file in place, writing a
// temporary file and renaming it over the file, removing the file and
// creating it again. (Linux: inotify; Windows: ReadDirectoryChangesW.)
#ifndef KARTOWNIK_PLATFORM_FILE_WATCH_H_
#define KARTOWNIK_PLATFORM_FILE_WATCH_H_

#include <memory>
#include <string>
#include <vector>

namespace kartownik {

class FileWatcher {
 public:
  /// A change to a watched file. whole: the file was closed after writing,
  /// renamed into place or touched, so it is whole now; not whole: it was
  /// created, removed or renamed away, and more is likely to follow at once.
  /// (Windows tells of writes but not of the close: there a file written in
  /// place is whole once no one holds it open for writing.)
  struct Change {
    std::string path;
    bool whole;
  };

  FileWatcher();
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  /// False when the system gives no way to watch files.
  bool Ok() const;
  /// From now on watches exactly these files (full paths); a folder that does
  /// not exist is not watched.
  void Watch(const std::vector<std::string>& files);
  /// Waits up to timeout_ms milliseconds (negative: without end) for changes
  /// and returns those of watched files; empty on a timeout or after Wake().
  std::vector<Change> Wait(int timeout_ms);
  /// Makes the Wait under way, or the next one, return at once; from any
  /// thread.
  void Wake();

 private:
  struct Impl;  // the system's watches: platform/posix/, platform/win32/
  std::unique_ptr<Impl> impl_;
};

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_WATCH_H_
