#include "platform/interrupts.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/file_system.h"

namespace kartownik {
namespace {

// A thread that creates or renames a temporary file counts itself in g_busy
// and then looks at g_dying; the handler sets g_dying and then waits until
// g_busy is zero. Either the thread sees g_dying and makes no file, or the
// handler waits for it and then sees every file there is. (Plain
// sequentially consistent atomics: the threads do not wait for each other,
// and no reader-writer lock of the run-time library is relied on.)
std::atomic<int> g_busy{0};
std::atomic<bool> g_dying{false};  // an interrupt is being handled: no new temporary file
// The temporary files noted, in shards by the hash of the name, so that the
// threads of a run, each noting and forgetting a file a page, seldom wait
// for each other; a name's node is made and freed outside the shard's lock.
struct TempShard {
  std::mutex mutex;
  std::unordered_set<std::string> paths;
};
constexpr std::size_t kTempShards = 64;
TempShard g_temps[kTempShards];

TempShard& ShardOf(const std::string& path) { return g_temps[std::hash<std::string>{}(path) % kTempShards]; }

std::atomic<unsigned> g_temp_serial{0};

std::mutex g_interrupt_mutex;
std::function<void()> g_interrupt;

// Once an interrupt is being handled its files are removed and the process
// ends: a thread that would create or rename a temporary file only waits
// for that end, rather than make a file or report a failure nobody caused.
[[noreturn]] void AwaitEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

TempsBusy::TempsBusy() {
  g_busy.fetch_add(1);
  if (g_dying.load()) {
    g_busy.fetch_sub(1);
    AwaitEnd();
  }
}

TempsBusy::~TempsBusy() { g_busy.fetch_sub(1); }

unsigned NextTempSerial() { return g_temp_serial.fetch_add(1); }

void RegisterTemp(const std::string& path) {
  TempShard& shard = ShardOf(path);
  std::unordered_set<std::string> one;
  one.insert(path);
  std::lock_guard<std::mutex> lock(shard.mutex);
  shard.paths.merge(one);
}

void UnregisterTemp(const std::string& path) {
  TempShard& shard = ShardOf(path);
  std::unordered_set<std::string>::node_type gone;
  std::lock_guard<std::mutex> lock(shard.mutex);
  gone = shard.paths.extract(path);
}

void RemoveAllTemps() {
  g_dying.store(true);
  while (g_busy.load() > 0) std::this_thread::yield();
  for (TempShard& shard : g_temps) {
    std::lock_guard<std::mutex> lock(shard.mutex);
    for (const std::string& path : shard.paths) SystemFileSystem().Remove(path);
  }
}

void CatchNextInterrupt(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(g_interrupt_mutex);
  g_interrupt = std::move(handler);
}

bool RunInterruptHandler() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(g_interrupt_mutex);
    handler.swap(g_interrupt);
  }
  if (!handler) return false;
  handler();
  return true;
}

}  // namespace kartownik
