// The author's loop of watch and serve: build as "build --changed-only"
// does, check the site, wait for a save to any file the build read, build
// again and check what that build wrote; until Ctrl-C.
#ifndef KARTOWNIK_CLI_SITE_LOOP_H_
#define KARTOWNIK_CLI_SITE_LOOP_H_

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/build_command.h"

namespace kartownik {

struct SiteLoop {
  BuildArgs build;
  /// Called after every build with its exit status and report, before the
  /// check.
  std::function<void(int, const RunReport&)> on_built;
  /// Called once the loop is waiting for the first save.
  std::function<void()> on_ready;
};

/// Runs the loop until Ctrl-C; 0 then, 2 when files cannot be watched. A
/// build that stops or a list that cannot be read does not end it.
int RunSiteLoop(const SiteLoop& loop);

/// Adds the options of a loop's builds: the run's inputs, --quiet, --jobs.
void AddLoopBuildOptions(CLI::App& app, BuildArgs& build);

/// The files a build read, without repeats, for watching.
std::vector<std::string> WatchedFiles(std::vector<std::string> read);

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_SITE_LOOP_H_
