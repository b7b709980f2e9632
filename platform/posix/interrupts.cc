// Catching the signals that end the process, on POSIX systems.
#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/interrupts.h"

namespace kartownik {
namespace {

// Set once a SIGIO that the kernel sends (for a lease being broken) can end
// nothing: the process ignores SIGIO, or the signal protection waits for it
// and passes those over. A lease then needs no signal of its own.
std::atomic<bool> g_lease_signal_harmless{false};

}  // namespace

bool LeaseSignalHarmless() { return g_lease_signal_harmless.load(std::memory_order_relaxed); }

bool InstallSignalProtection() {
  // A closed pipe or the file size limit: the write fails with EPIPE or
  // EFBIG and is handled as any failed write.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // The signals whose default action ends the process and that come from
  // outside it; the program's own faults (SIGSEGV, SIGABRT) cannot wait. One
  // that the process was started ignoring (nohup) stays ignored.
  sigset_t signals;
  sigemptyset(&signals);
  auto add = [&signals](int sig) {
    struct sigaction now;
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&signals, sig);
  };
#ifdef __linux__
  struct sigaction io;
  const bool io_ignored = ::sigaction(SIGIO, nullptr, &io) == 0 && io.sa_handler == SIG_IGN;
#endif
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                  SIGPROF}) {
    add(sig);
  }
#ifdef __linux__
  for (int sig : {SIGIO, SIGPWR, SIGSTKFLT}) add(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) add(sig);
#endif
  // Blocked here and in every thread started later; one thread waits for them.
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return false;
  std::thread([signals] {
    int sig = 0;
    for (;;) {
      siginfo_t info;
      sig = ::sigwaitinfo(&signals, &info);
      if (sig < 0) {
        if (errno == EINTR) continue;
        return;
      }
#ifdef __linux__
      // The kernel's own SIGIO: a lease of ours being broken (the spares
      // let theirs go at once); sent by a process, it ends this one.
      if (sig == SIGIO && info.si_code == SI_KERNEL) continue;
#endif
      if ((sig == SIGINT || sig == SIGTERM || sig == SIGHUP) && RunInterruptHandler()) continue;
      break;
    }
    RemoveAllTemps();
    // End as the signal would have ended the process.
    std::signal(sig, SIG_DFL);
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    ::raise(sig);
  }).detach();
#ifdef __linux__
  g_lease_signal_harmless.store(io_ignored || sigismember(&signals, SIGIO) == 1);
#endif
  return true;
}

}  // namespace kartownik
