// Polish texts for CLI11: the help screens' labels and the parse errors. The
// error texts are rebuilt from the English ones of the CLI11 release Debian
// ships; a text not recognised is shown as it is.
#ifndef KARTOWNIK_CLI_POLISH_CLI_H_
#define KARTOWNIK_CLI_POLISH_CLI_H_

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kartownik {

/// Polish labels, help flag and --version flag for the top application; call
/// before any subcommand is added, so that they inherit the help flag.
void PrepareApp(CLI::App& app, const std::string& version_line);

/// Polish group names for every option and subcommand below app; call once
/// all subcommands are added.
void NameGroups(CLI::App& app);

/// The Polish text of a parse error. arguments are the command line's words
/// after the program name.
std::string PolishError(const CLI::ParseError& error, const std::vector<std::string>& arguments,
                        const CLI::App& app);

/// A whole number from 1 to INT_MAX, in decimal.
CLI::Validator PositiveInteger();

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_POLISH_CLI_H_
