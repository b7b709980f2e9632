// The build as the build command runs it, for the loops that run it again
// on every save.
#ifndef KARTOWNIK_CLI_BUILD_COMMAND_H_
#define KARTOWNIK_CLI_BUILD_COMMAND_H_

#include <string>
#include <unordered_set>
#include <vector>

#include "cli/run_inputs.h"
#include "core/site_check.h"
#include "core/window_state.h"

namespace kartownik {

struct BuildArgs {
  RunInputs inputs;
  bool quiet = false;
  int jobs = 0;  // 0: one per processor
  bool changed_only = false;  ///< the date check of --changed-only (NOWSZA)
  bool all = false;           ///< every page, whatever the settings' date check
  bool dry_run = false;
  bool no_sync = false;
};

/// What a caller learns from a build, each when given.
struct BuildHooks {
  /// Every file the build read or looked for (data files, templates, the
  /// list files, the macro and settings files), full, with repeats.
  std::vector<std::string>* read = nullptr;
  /// Every page the run wrote, found up to date or would write, full, in the
  /// run's order.
  std::vector<std::string>* pages = nullptr;
  RunReport* report = nullptr;  ///< what the run did
  SiteCheck* check = nullptr;   ///< gets the templates read and the pages written
  /// The data files of the run's pages, as the run names them, with repeats.
  std::vector<std::string>* data_files = nullptr;
  /// Given: only the pages of these data files are looked at (see
  /// BuildOptions::only_data).
  const std::unordered_set<std::string>* only_data = nullptr;
};

/// Builds as "kartownik-cli build" does, with its messages, progress and
/// summary, and returns its exit status.
int RunBuild(const BuildArgs& args, const BuildHooks& hooks = {});

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_BUILD_COMMAND_H_
