// Running kartownik-cli and the fault drivers as child processes, in a
// folder of their own, and looking at what they leave on disk.
#ifndef KARTOWNIK_TESTS_FAULT_FAULT_UTIL_H_
#define KARTOWNIK_TESTS_FAULT_FAULT_UTIL_H_

#include <map>
#include <string>
#include <vector>

namespace kartownik::fault {

struct Result {
  int status = -1;   ///< exit status, or 128 + signal
  std::string out;   ///< standard output
  std::string err;   ///< standard error
  long max_rss_kib = 0;  ///< the child's peak resident memory
  double seconds = 0;    ///< wall-clock time of the run
};

/// Runs argv[0] (a path) with the environment plus env (NAME=VALUE, replacing
/// what is there) in folder cwd, standard input empty. The test's own
/// KARTOWNIK_FAULT_* variables never reach a child that is not given them.
Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& cwd);

/// Starts the same way without waiting; returns the child's pid.
int Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd);

/// Every file, folder and link under dir, by relative path, with its bytes
/// ("<dir>" for a folder, "-> target" for a link).
std::map<std::string, std::string> Snapshot(const std::string& dir);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

/// The environment every run gets: no settings leaking in, a fixed date, and
/// sanitizer options that let the shim be preloaded.
std::vector<std::string> BaseEnv();

/// Paths of the programs under test (set by the build).
std::string CliPath();
std::string ShimPath();
std::string SaveListDriverPath();

}  // namespace kartownik::fault

#endif  // KARTOWNIK_TESTS_FAULT_FAULT_UTIL_H_
