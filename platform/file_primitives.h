// The few file calls that differ between systems, under the shared code of
// text_stream.cc; each system's file_io.cc provides them.
#ifndef KARTOWNIK_PLATFORM_FILE_PRIMITIVES_H_
#define KARTOWNIK_PLATFORM_FILE_PRIMITIVES_H_

#include <cstddef>
#include <string>

namespace kartownik {

/// Writes all of data to fd; false on any failure.
bool WriteAllTo(int fd, const char* data, std::size_t size);
/// Closes fd; false when the close reports a failure.
bool CloseFile(int fd);
/// Renames from over to, replacing to; false on failure.
bool RenameOver(const std::string& from, const std::string& to);
/// Removes a file, quietly.
void RemoveFile(const std::string& path);

/// Notes a temporary file about to be created; false once an interrupt is
/// being handled, when no new one may be made.
bool RegisterTemp(const std::string& path);
/// Forgets a temporary file that was renamed or removed.
void UnregisterTemp(const std::string& path);
/// Removes every temporary file still noted and refuses new ones; for the
/// interrupt handler.
void RemoveAllTemps();

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_PRIMITIVES_H_
