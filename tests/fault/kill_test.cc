// A build of a few thousand pages killed with SIGKILL in the middle of its
// pages, at moments chosen at random:
// afterwards every page is the one from before that run or the new one,
// whole. Temporary files that a killed run leaves are allowed and counted.
// Both in the durable mode and in a scratch build (--no-sync), which swaps a
// new page with the old one and then removes the old.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/temp_dir.h"
#include "tests/fault/fault_util.h"

namespace kartownik::fault {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 3000;

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "p%05d", i);
  return name;
}

// Round r's template makes pages "<name> runda r" padded to a few kilobytes.
std::string Page(int i, int round) {
  return Name(i) + " runda " + std::to_string(round) + std::string(2000, '.') + "\r\n";
}

void KillRounds(const std::vector<std::string>& options) {
  ScopedTempDir dir;
  std::string list = "-t.twz\r\nnazwa\r\n";
  for (int i = 0; i < kPages; ++i) {
    WriteBytes(dir.File(Name(i) + ".tda"), "<<<1>>>" + Name(i));
    WriteBytes(dir.File(Name(i) + ".html"), Page(i, 0));
    list += Name(i) + ".tda\r\n";
  }
  WriteBytes(dir.File("all.tls"), list);
  fs::create_directories(dir.File("etc"));
  std::vector<std::string> env = BaseEnv();
  env.push_back("KARTOWNIK_ETC=etc");
  std::vector<std::string> argv = {CliPath(), "build", "-q"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("all.tls");

  auto use_round = [&](int round) {
    WriteBytes(dir.File("t.twz"), "opis\r\n<<<1>>> runda " + std::to_string(round) + std::string(2000, '.') + "\r\n");
  };
  // Round 1 runs to its end.
  use_round(1);
  const Result full = fault::Run(argv, env, dir.path());
  ASSERT_EQ(0, full.status) << full.err;
  std::vector<int> round_of(kPages, 1);

  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  std::mt19937 rng(seed);
  // The pages are put in place from the last entry to the first: a kill once
  // page `at` of the round is there, `at` in the upper half, leaves half the
  // run or more to come. The moment within the pages under way is left to
  // chance.
  std::uniform_int_distribution<int> trigger(kPages / 2, kPages - 1);
  int leftovers = 0;
  for (int round = 2; round <= 7; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    use_round(round);
    const int at = trigger(rng);
    const std::string at_path = dir.File(Name(at) + ".html");
    const auto t0 = std::chrono::steady_clock::now();
    const int pid = Start(argv, env, dir.path());
    int wstatus = 0;
    bool ended = false;
    while (ReadBytes(at_path) != Page(at, round)) {
      if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    std::printf("kill after %.3f s (full %.3f)\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), full.seconds);
    if (!ended) ::waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFSIGNALED(wstatus)) << "the run ended before page " << at << " was killed";

    int new_pages = 0;
    for (int i = 0; i < kPages; ++i) {
      const std::string page = ReadBytes(dir.File(Name(i) + ".html"));
      if (page == Page(i, round)) {
        round_of[i] = round;
        ++new_pages;
      } else if (page != Page(i, round_of[i])) {
        ADD_FAILURE() << Name(i) << ".html is neither old nor new: " << page.size() << " bytes";
      }
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
        ++leftovers;
        fs::remove(entry.path());
      }
    }
    // Killed in the middle of the pages: some are new, some still old.
    EXPECT_GE(new_pages, kPages - at) << "killed before page " << at << " was in place";
    EXPECT_LT(new_pages, kPages) << "killed after the last page";
    std::printf("round %d: killed after page %d, %d of %d pages new\n", round, at, new_pages, kPages);
  }
  std::printf("%d temporary files left behind\n", leftovers);
  ::testing::Test::RecordProperty("temporary_files_left", leftovers);
}

TEST(KillTest, EveryPageIsOldOrNewAndWhole) { KillRounds({}); }

TEST(KillTest, EveryPageIsOldOrNewAndWholeWithoutSync) { KillRounds({"--no-sync"}); }

}  // namespace
}  // namespace kartownik::fault
