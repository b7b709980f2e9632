// What a run is given on the command line, shared by the commands that run
// the conversion (build, check, watch, serve): the files, the template and
// the option boxes, as Add files, Load template and the check boxes give them.
#ifndef KARTOWNIK_CLI_RUN_INPUTS_H_
#define KARTOWNIK_CLI_RUN_INPUTS_H_

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/site_check.h"
#include "core/window_state.h"

namespace kartownik {

struct RunInputs {
  std::string template_path;
  std::vector<std::string> options;
  std::string section;
  std::vector<std::string> files;
};

/// Adds --template, --option, --section and the files to app.
void AddRunInputs(CLI::App& app, RunInputs& inputs);

/// Gives the inputs to the window's state; false when the list file cannot
/// be read (the state has shown why).
bool LoadRunInputs(WindowState& state, const RunInputs& inputs);

/// The folder of the first list or data file: the folder of the site.
std::string SiteFolder(const RunInputs& inputs);

/// path as it is shown: relative to the current folder when it lies in it.
std::string ShownPath(const std::string& path);

/// Prints findings on standard output, each line after prefix, with paths
/// as shown; 1 when there were any, else 0.
int PrintFindings(std::vector<Finding> findings, const char* prefix);

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_RUN_INPUTS_H_
