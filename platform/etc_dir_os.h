// What the fixed directory's lookup (etc_dir.cc) asks of the system:
// posix/etc_dir.cc and win32/etc_dir.cc.
#ifndef KARTOWNIK_PLATFORM_ETC_DIR_OS_H_
#define KARTOWNIK_PLATFORM_ETC_DIR_OS_H_

#include <string>
#include <vector>

namespace kartownik::etc_dir {

/// The environment variable name in UTF-8, "" when unset.
std::string Env(const char* name);
/// Whether path (UTF-8) names a regular file.
bool IsFile(const std::string& path);
/// The fixed directory when KARTOWNIK_ETC is not set.
std::string DefaultDirectory();
/// The folders after the fixed directory where a macro file is looked for
/// (see MacroFileFallbackDirs).
std::vector<std::string> FallbackDirs();

}  // namespace kartownik::etc_dir

#endif  // KARTOWNIK_PLATFORM_ETC_DIR_OS_H_
