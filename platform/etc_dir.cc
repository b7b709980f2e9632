#include "platform/etc_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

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
#ifdef _WIN32
  // The path is in the ANSI code page; a std::filesystem::path made from an
  // 8-bit string would take it as UTF-8.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  const std::filesystem::path dir(wide);
#else
  const std::filesystem::path dir(path);
#endif
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace kartownik
