// A folder with a template, data files and a macro file, a recording window
// and the core that the runs act on.
#ifndef KARTOWNIK_TESTS_RUN_FIXTURE_H_
#define KARTOWNIK_TESTS_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/control_ids.h"
#include "core/window_state.h"
#include "fakes/recording_window.h"
#include "fakes/temp_dir.h"
#include "fakes/test_env.h"

namespace kartownik {

class RunFixture : public ::testing::Test {
 protected:
  RunFixture() : RunFixture(std::filesystem::temp_directory_path().string()) {}
  /// With the folder in base rather than the system's temporary folder.
  explicit RunFixture(const std::string& base) : dir(base), core(window) {
    SetEnv("SOURCE_DATE_EPOCH", "1015329600");
    core.m_strMacroFile = dir.File("etc/default.makro");
    core.m_strSettingsFile = dir.File("etc/kartownik.conf");
    core.m_strTimesFolder = dir.File("etc/czasy");
  }

  /// Writes a file with LF line ends turned into CR LF, as the tool's files are.
  std::string WriteCrLf(const std::string& name, const std::string& text) {
    std::string bytes;
    for (char c : text) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    return dir.Write(name, bytes);
  }
  std::string Page(const std::string& name) {
    std::string bytes = ScopedTempDir::Read(dir.File(name));
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      text += bytes[i];
    }
    return text;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : window.messages) out.push_back(m.caption + " " + m.text);
    return out;
  }
  /// Every file in the folder, recursively, relative to it.
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (e.is_regular_file()) {
        out.push_back(std::filesystem::relative(e.path(), dir.path()).generic_string());
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  ScopedTempDir dir;
  RecordingWindow window;
  WindowState core;
};

}  // namespace kartownik

#endif  // KARTOWNIK_TESTS_RUN_FIXTURE_H_
