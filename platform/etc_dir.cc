#include "platform/etc_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/build_info.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/utf16.h"
#endif

namespace kartownik {
namespace {

#ifdef _WIN32
// The program's paths are UTF-8 (see win32/file_io.cc); the environment is
// read wide, so that a folder named outside the ANSI code page still works.
std::string Env(const char* name) {
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = ::_wgetenv(wide_name.c_str());
  if (value == nullptr) return std::string();
  return Utf16ToUtf8(value);
}
#else
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}
#endif

constexpr char kMacroFileName[] = "default.makro";
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A path of the program's own as std::filesystem takes it.
std::filesystem::path NativePath(const std::string& path) {
#ifdef _WIN32
  // The path is UTF-8: converted here, not left to how the run-time library
  // reads an 8-bit string.
  const std::wstring wide = Utf8ToUtf16(path);
  if (wide.empty()) return std::filesystem::path();
  return std::filesystem::path(wide);
#else
  return std::filesystem::path(path);
#endif
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(NativePath(path), ec);
}

#ifdef _WIN32
// The folder of the running program, in UTF-8, or empty when it cannot be told.
std::string ProgramDirectory() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    if (self.size() >= 32768) return {};
    self.resize(self.size() * 2);  // cut short: a longer buffer
  }
  const std::size_t slash = self.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  self.resize(slash);
  return Utf16ToUtf8(self);
}
#else
// The folder of the running program, or empty when it cannot be told.
std::string ProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  return self.parent_path().string();
}

void AddOnce(std::vector<std::string>& dirs, const std::filesystem::path& dir) {
  const std::string text = dir.lexically_normal().string();
  for (const std::string& known : dirs) {
    if (known == text) return;
  }
  dirs.push_back(text);
}
#endif

}  // namespace

std::vector<std::string> MacroFileFallbackDirs() {
  std::vector<std::string> dirs;
  if (!Env("KARTOWNIK_ETC").empty()) return dirs;
#ifdef _WIN32
  // The installer puts the bundled macro file beside the programs.
  const std::string program_dir = ProgramDirectory();
  if (!program_dir.empty()) dirs.push_back(program_dir);
#else
  std::string config_dirs = Env("XDG_CONFIG_DIRS");
  if (config_dirs.empty()) config_dirs = "/etc/xdg";
  std::size_t begin = 0;
  while (begin <= config_dirs.size()) {
    std::size_t end = config_dirs.find(':', begin);
    if (end == std::string::npos) end = config_dirs.size();
    const std::string dir = config_dirs.substr(begin, end - begin);
    // Relative entries are invalid by the XDG rules and are ignored.
    if (!dir.empty() && dir[0] == '/') AddOnce(dirs, std::filesystem::path(dir) / "kartownik");
    begin = end + 1;
  }
  AddOnce(dirs, std::filesystem::path(KARTOWNIK_INSTALL_DATADIR) / "kartownik");
  const std::string program_dir = ProgramDirectory();
  if (!program_dir.empty()) {
    AddOnce(dirs, std::filesystem::path(program_dir) / KARTOWNIK_BINDIR_TO_DATADIR / "kartownik");
  }
#endif
  return dirs;
}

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
  if (!dir.empty() && dir.back() != kSeparator && dir.back() != '/') dir += kSeparator;
  return dir + name;
}

std::string MacroFilePath() {
  const std::string fixed = EtcFile(kMacroFileName);
  if (IsFile(fixed)) return fixed;
  for (const std::string& dir : MacroFileFallbackDirs()) {
    const std::string path = dir + kSeparator + kMacroFileName;
    if (IsFile(path)) return path;
  }
  return fixed;
}

std::string BundledMacroFile() {
  const std::string program_dir = ProgramDirectory();
  if (program_dir.empty()) return {};
#ifdef _WIN32
  for (const char* place : {"\\", "\\examples\\etc\\"}) {
    const std::string path = program_dir + place + kMacroFileName;
    if (IsFile(path)) return path;
  }
#else
  const std::string path =
      (std::filesystem::path(program_dir) / KARTOWNIK_BINDIR_TO_DATADIR / "kartownik" / kMacroFileName)
          .lexically_normal()
          .string();
  if (IsFile(path)) return path;
#endif
  return {};
}

bool MacroFileFound() { return IsFile(MacroFilePath()); }

std::string SettingsFilePath() { return EtcFile("kartownik.conf"); }

bool MakeDirectories(const std::string& path) {
  const std::filesystem::path dir = NativePath(path);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace kartownik
