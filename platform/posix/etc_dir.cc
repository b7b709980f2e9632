// The fixed directory on POSIX systems: the XDG convention.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/build_info.h"
#include "platform/etc_dir.h"
#include "platform/etc_dir_os.h"

namespace kartownik {
namespace {

constexpr char kMacroFileName[] = "default.makro";

// The folder of the running program, or empty when it cannot be told.
std::string ProgramDirectory() {
  std::error_code ec;
  // The link gives the full path of the running executable; where /proc is missing the read fails
  // through ec, and callers leave out what they would look up beside the program.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  return self.parent_path().string();
}

// Keeps the first place a folder gets in the list. Folders are compared as normalized text, so
// /usr/bin/../share/kartownik and /usr/share/kartownik count as one, but symbolic links are not
// resolved.
void AddOnce(std::vector<std::string>& dirs, const std::filesystem::path& dir) {
  const std::string text = dir.lexically_normal().string();
  for (const std::string& known : dirs) {
    if (known == text) return;
  }
  dirs.push_back(text);
}

}  // namespace

namespace etc_dir {

// An unset variable and one set to nothing both come back empty, so callers fall back to the
// default in either case.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

std::string DefaultDirectory() {
  std::string dir = Env("XDG_CONFIG_HOME");
  if (dir.empty()) {
    const std::string home = Env("HOME");
    // Without HOME the result is relative to the current directory: ./.config/kartownik.
    dir = (home.empty() ? std::string(".") : home) + "/.config";
  }
  return dir + "/kartownik";
}

std::vector<std::string> FallbackDirs() {
  std::vector<std::string> dirs;
  std::string config_dirs = Env("XDG_CONFIG_DIRS");
  if (config_dirs.empty()) config_dirs = "/etc/xdg";
  std::size_t begin = 0;
  // For "/a:/b" (size 5) begin goes 0, 3, 6 and the loop ends. After a trailing colon begin equals
  // the size, where substr still gives an empty entry, which is skipped.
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
  return dirs;
}

}  // namespace etc_dir

std::string BundledMacroFile() {
  const std::string program_dir = ProgramDirectory();
  if (program_dir.empty()) return {};
  const std::string path =
      (std::filesystem::path(program_dir) / KARTOWNIK_BINDIR_TO_DATADIR / "kartownik" / kMacroFileName)
          .lexically_normal()
          .string();
  if (etc_dir::IsFile(path)) return path;
  return {};
}

bool MakeDirectories(const std::string& path) {
  const std::filesystem::path dir(path);
  std::error_code ec;
  // The result is not used, since it is also false when the folder already exists; the check after
  // it decides.
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace kartownik
