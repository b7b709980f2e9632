#include "platform/etc_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kartownik {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

std::string EtcDirectory() {
  std::string dir = Env("KARTOWNIK_ETC");
  if (!dir.empty()) return dir;
#ifdef _WIN32
  return "c:\\etc";
#else
  dir = Env("XDG_CONFIG_HOME");
  if (dir.empty()) {
    const std::string home = Env("HOME");
    dir = (home.empty() ? std::string(".") : home) + "/.config";
  }
  return dir + "/kartownik";
#endif
}

std::string EtcFile(const std::string& name) {
  std::string dir = EtcDirectory();
#ifdef _WIN32
  const char sep = '\\';
#else
  const char sep = '/';
#endif
  if (!dir.empty() && dir.back() != sep && dir.back() != '/') dir += sep;
  return dir + name;
}

std::string MacroFilePath() { return EtcFile("default.makro"); }

std::string SettingsFilePath() { return EtcFile("kartownik.conf"); }

bool MakeDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path), ec);
  return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

}  // namespace kartownik
