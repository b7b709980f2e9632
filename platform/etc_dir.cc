/*
 * Joins directories and file names into the macro and settings paths; nothing is cached here, so
 * each call asks the environment and file system again.
 */
#include "platform/etc_dir.h"

#include <string>
#include <vector>

#include "platform/etc_dir_os.h"

namespace kartownik {
namespace {

constexpr char kMacroFileName[] = "default.makro";
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

}  // namespace

std::vector<std::string> MacroFileFallbackDirs() {
  if (!etc_dir::Env("KARTOWNIK_ETC").empty()) return {};
  return etc_dir::FallbackDirs();
}

std::string EtcDirectory() {
  std::string dir = etc_dir::Env("KARTOWNIK_ETC");
  if (!dir.empty()) return dir;
  return etc_dir::DefaultDirectory();
}

std::string EtcFile(const std::string& name) {
  std::string dir = EtcDirectory();
  // A '/' also counts as an ending on Windows, so "c:/etc/" gains no backslash; the empty test
  // must precede back(), which is undefined on an empty string.
  if (!dir.empty() && dir.back() != kSeparator && dir.back() != '/') dir += kSeparator;
  return dir + name;
}

std::string MacroFilePath() {
  const std::string fixed = EtcFile(kMacroFileName);
  if (etc_dir::IsFile(fixed)) return fixed;
  for (const std::string& dir : MacroFileFallbackDirs()) {
    const std::string path = dir + kSeparator + kMacroFileName;
    if (etc_dir::IsFile(path)) return path;
  }
  // MacroFileFound tests this path again and so reports false while the file stays missing.
  return fixed;
}

bool MacroFileFound() { return etc_dir::IsFile(MacroFilePath()); }

std::string SettingsFilePath() { return EtcFile("kartownik.conf"); }

}  // namespace kartownik
