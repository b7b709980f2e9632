// The subcommands of kartownik-cli. Each adds itself to the application and
// gives the function that runs it and returns the exit status.
#ifndef KARTOWNIK_CLI_COMMANDS_H_
#define KARTOWNIK_CLI_COMMANDS_H_

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kartownik {

/// Exit status of a run that stopped, or whose output could not be written.
inline constexpr int kExitStopped = 2;
/// Exit status of a usage error (sysexits' EX_USAGE).
inline constexpr int kExitUsage = 64;

struct Command {
  CLI::App* app;
  std::function<int()> run;
};

Command AddMergeCommand(CLI::App& parent);
Command AddBuildCommand(CLI::App& parent);
Command AddSettingsCommand(CLI::App& parent);
Command AddCheckCommand(CLI::App& parent);
Command AddWatchCommand(CLI::App& parent);
Command AddServeCommand(CLI::App& parent);
#ifdef KARTOWNIK_HAVE_PUBLISH
Command AddPublishCommand(CLI::App& parent);
#endif

/// The option words, in the order their sections are loaded.
const std::vector<std::string>& OptionWords();

/// The exit status of a command that returned status, after its output
/// on standard output and standard error was written out: kExitStopped at
/// least when some of it could not be written.
int WithOutputChecked(int status);

/// Prints a usage error on standard error, pointing at the help of command
/// ("build", "settings set"; empty: the program's own help), and returns
/// kExitUsage.
int UsageError(const std::string& message, const std::string& command = {});

/// The subcommands that app parsed, outermost first, joined by spaces
/// ("settings set"); empty when none was.
std::string ParsedCommand(const CLI::App& app);

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_COMMANDS_H_
