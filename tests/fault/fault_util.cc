/*
 * Starts programs as child processes with a chosen folder and environment, and reads and writes
 * the files they work on. Run and Start both go through Spawn, which forks after MergedEnv has
 * built the environment. Run collects the output and waits, while Start discards the output and
 * leaves waiting for the pid to its caller.
 */
#include "tests/fault/fault_util.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace kartownik::fault {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> MergedEnv(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto name_of = [](const std::string& s) { return s.substr(0, s.find('=')); };
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The whole prefix is dropped, so a child sees such a variable only when extra names it.
    if (entry.rfind("KARTOWNIK_", 0) == 0) continue;
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || name_of(x) == name_of(entry);
    if (!replaced) env.push_back(entry);
  }
  // Later settings of a name win.
  for (std::size_t i = 0; i < extra.size(); ++i) {
    // With extra {A=1, B=2, A=3}, the first A is dropped because index 2 names it again; B=2 and
    // A=3 are added.
    bool later = false;
    for (std::size_t j = i + 1; j < extra.size(); ++j) later = later || name_of(extra[j]) == name_of(extra[i]);
    if (!later) env.push_back(extra[i]);
  }
  return env;
}

int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd, int out_fd, int err_fd) {
  // envp points into these strings, so they must live until execve. Building both arrays before
  // the fork leaves the child nothing but system calls.
  const std::vector<std::string> full_env = MergedEnv(env);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : full_env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    if (out_fd >= 0) ::dup2(out_fd, 1);
    if (err_fd >= 0) ::dup2(err_fd, 2);
    // The folder changes before execve, so a relative argv[0] is looked up from cwd. _exit keeps
    // the child from flushing stdio buffers copied from the parent.
    if (::chdir(cwd.c_str()) != 0) ::_exit(125);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& cwd) {
  // Files, unlike pipes, cannot fill up and block the child while the parent sits in wait4.
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const auto start = std::chrono::steady_clock::now();
  const int pid = Spawn(argv, env, cwd, ::fileno(out), ::fileno(err));
  int wstatus = 0;
  struct rusage usage {};
  ::wait4(pid, &wstatus, 0, &usage);
  Result r;
  r.max_rss_kib = usage.ru_maxrss;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // An exit with 2 gives 2; death by SIGKILL, signal 9, gives 128 + 9 = 137.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  for (auto [file, text] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
    // The child's writes moved the file offset that both processes share, so reading must go back
    // to the start.
    std::rewind(file);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text->append(buf, n);
    std::fclose(file);
  }
  return r;
}

int Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd) {
  const int null = ::open("/dev/null", O_WRONLY);
  const int pid = Spawn(argv, env, cwd, null, null);
  ::close(null);
  return pid;
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(dir).string();
    // Links are tested first because is_directory follows them and would record a link to a folder
    // as "<dir>".
    if (it->is_symlink()) {
      files[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      files[rel] = "<dir>";
    } else {
      files[rel] = ReadBytes(it->path().string());
    }
  }
  return files;
}

std::string ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> BaseEnv() {
  std::string asan = "verify_asan_link_order=0";
  // The last setting of an option wins, so ours goes after the inherited ones: "a=1" becomes
  // "a=1:verify_asan_link_order=0".
  if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
  return {"SOURCE_DATE_EPOCH=1015329600", "ASAN_OPTIONS=" + asan, "XDG_CONFIG_HOME=/nonexistent"};
}

std::string CliPath() { return KARTOWNIK_CLI; }
std::string ShimPath() { return KARTOWNIK_SHIM; }
std::string SaveListDriverPath() { return KARTOWNIK_SAVE_LIST_DRIVER; }

}  // namespace kartownik::fault
