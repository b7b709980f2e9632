// A temporary folder per test, removed with everything in it.
#ifndef KARTOWNIK_TESTS_FAKES_TEMP_DIR_H_
#define KARTOWNIK_TESTS_FAKES_TEMP_DIR_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kartownik {

class ScopedTempDir {
 public:
  ScopedTempDir() : ScopedTempDir(std::filesystem::temp_directory_path().string()) {}
  /// In the folder base rather than the system's temporary folder.
  explicit ScopedTempDir(const std::string& base_folder) {
#ifdef _WIN32
    std::string base = base_folder;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    for (unsigned n = 0; path_.empty() && n < 1000; ++n) {
      const std::string p = base + "kartownik-test-" + std::to_string(::GetCurrentProcessId()) +
                            "-" + std::to_string(::GetTickCount()) + "-" + std::to_string(n);
      if (::CreateDirectoryA(p.c_str(), nullptr)) path_ = p;
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary folder in " + base);
#else
    std::string pattern = (std::filesystem::path(base_folder) / "kartownik-test-XXXXXX").string();
    // Without its folder a test would write into the root folder: stop it.
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("cannot create a temporary folder: " + pattern);
    path_ = made;
#endif
  }
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
#ifdef _WIN32
  /// A path in the folder, with Windows' own separators (the program holds
  /// paths so).
  std::string File(std::string name) const {
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    return path_ + "\\" + name;
  }
#else
  std::string File(const std::string& name) const { return path_ + "/" + name; }
#endif

  /// Writes bytes as they are (give CR LF explicitly where a test needs it).
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = File(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& p) { return std::filesystem::exists(p); }

 private:
  std::string path_;
};

}  // namespace kartownik

#endif  // KARTOWNIK_TESTS_FAKES_TEMP_DIR_H_
