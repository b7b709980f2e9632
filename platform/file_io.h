// Files as the program replaces and examines them: atomic replacement of a
// page, list or settings file, and the few questions the runs ask of the file
// system. The calls that differ between systems are in posix/ and win32/.
#ifndef KARTOWNIK_PLATFORM_FILE_IO_H_
#define KARTOWNIK_PLATFORM_FILE_IO_H_

#include <string>
#include <string_view>

namespace kartownik {

/// Reads a whole file's raw bytes; false when it cannot be opened or read, or
/// is not a regular file.
bool ReadFileBytes(const std::string& path, std::string& bytes);

/// A file replaced atomically: the text goes to a temporary file in the same
/// folder, and only Commit() renames it over the target. Until then, and after
/// any failure, the old file stays as it was and no temporary file is left.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  ~AtomicFile() { Discard(); }

  /// Prepares to replace path: fails, as opening it for writing would, when
  /// the target cannot be written (a folder stands there, no permission, the
  /// folder is missing) or the temporary file cannot be created.
  bool Open(const std::string& path);
  /// Writes text as a text stream (LF becomes CR LF). False on failure.
  bool WriteText(std::string_view text);
  /// Closes the temporary file, checked; it stays until Commit or Discard.
  /// False when a write or the close failed (the temporary file is removed).
  bool Close();
  /// Closes (when still open) and renames over the target. False on any
  /// failure, in which case the temporary file is removed and the target is
  /// untouched.
  bool Commit();
  /// Removes the temporary file, if any.
  void Discard();

  const std::string& TempPath() const { return temp_path_; }

 private:
  bool FlushBuffer();

  int fd_ = -1;
  bool failed_ = false;
  std::string path_;
  std::string temp_path_;
  std::string buffer_;
};

/// True when path could be opened for writing as a new or replaced regular
/// file (it is not a folder, its folder exists, permissions allow); nothing
/// is created or changed.
bool ProbeWritable(const std::string& path);

/// The modification time of path in nanoseconds since the epoch; false when
/// it does not exist or cannot be examined.
bool FileModTime(const std::string& path, long long& nanoseconds);

/// From now on an interrupt (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C,
/// Ctrl-Break, closing the console) first removes the temporary files of
/// replacements still under way, then ends the process as the signal would. Call it before any thread starts. False where the
/// system does not support it.
bool RemoveTempFilesOnInterrupt();

/// Writes a whole text file atomically (LF as CR LF). False on any failure;
/// the old file then stays as it was.
bool WriteTextFileAtomic(const std::string& path, std::string_view text);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_IO_H_
