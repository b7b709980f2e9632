// The fixed directory on Windows: c:\etc, and the macro file the installer
// puts beside the programs.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/etc_dir.h"
#include "platform/etc_dir_os.h"
#include "platform/win32/utf16.h"

namespace kartownik {
namespace {

constexpr char kMacroFileName[] = "default.makro";

// A path of the program's own (UTF-8, see win32/file_io.cc) as
// std::filesystem takes it: converted here, not left to how the run-time
// library reads an 8-bit string.
std::filesystem::path NativePath(const std::string& path) {
  const std::wstring wide = Utf8ToUtf16(path);
  if (wide.empty()) return std::filesystem::path();
  return std::filesystem::path(wide);
}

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

}  // namespace

namespace etc_dir {

// The environment is read wide, so that a folder named outside the ANSI code
// page still works.
std::string Env(const char* name) {
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = ::_wgetenv(wide_name.c_str());
  if (value == nullptr) return std::string();
  return Utf16ToUtf8(value);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(NativePath(path), ec);
}

std::string DefaultDirectory() { return "c:\\etc"; }

// The installer puts the bundled macro file beside the programs.
std::vector<std::string> FallbackDirs() {
  std::vector<std::string> dirs;
  const std::string program_dir = ProgramDirectory();
  if (!program_dir.empty()) dirs.push_back(program_dir);
  return dirs;
}

}  // namespace etc_dir

std::string BundledMacroFile() {
  const std::string program_dir = ProgramDirectory();
  if (program_dir.empty()) return {};
  for (const char* place : {"\\", "\\examples\\etc\\"}) {
    const std::string path = program_dir + place + kMacroFileName;
    if (etc_dir::IsFile(path)) return path;
  }
  return {};
}

bool MakeDirectories(const std::string& path) {
  const std::filesystem::path dir = NativePath(path);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace kartownik
