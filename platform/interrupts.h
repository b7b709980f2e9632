// The interrupt's room: the temporary files of replacements under way, which
// a signal that ends the process removes first, and the handling of those
// signals. The only state of the file layer that lives as long as the
// process; posix/interrupts.cc and win32/interrupts.cc catch the signals.
#ifndef KARTOWNIK_PLATFORM_INTERRUPTS_H_
#define KARTOWNIK_PLATFORM_INTERRUPTS_H_

#include <functional>
#include <string>

namespace kartownik {

/// Counts the calling thread, for its lifetime, as one that creates, renames
/// or removes a temporary file: the interrupt handler waits for it, and then
/// sees every file there is. Once an interrupt is being handled it does not
/// return: the process is ending.
class TempsBusy {
 public:
  TempsBusy();
  ~TempsBusy();
  TempsBusy(const TempsBusy&) = delete;
  TempsBusy& operator=(const TempsBusy&) = delete;
};

/// A number for the next temporary name of this process (see TempFileName).
unsigned NextTempSerial();

/// Notes a temporary file just made (under a TempsBusy), to be removed
/// should a signal end the process.
void RegisterTemp(const std::string& path);
/// Forgets a temporary file that was renamed or removed.
void UnregisterTemp(const std::string& path);
/// Removes every temporary file still noted and refuses new ones; for the
/// interrupt handler.
void RemoveAllTemps();

/// From now on a signal that ends the process (SIGINT, SIGTERM, SIGHUP,
/// SIGQUIT, SIGUSR1 and the like; on Windows Ctrl-C, Ctrl-Break, closing the
/// console) first removes the temporary files of replacements still under
/// way, then ends the process as the signal would; SIGPIPE and SIGXFSZ are
/// ignored, so that a write they would interrupt fails as an ordinary write
/// does. A SIGIO that the kernel sends (a lease of a spare being broken)
/// ends nothing. Call it before any thread starts. False where the system
/// does not support it.
bool InstallSignalProtection();

/// Whether a SIGIO that the kernel sends for a broken lease ends nothing
/// (ignored, or waited for by the signal protection).
bool LeaseSignalHarmless();

/// The next Ctrl-C (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C and
/// Ctrl-Break) calls handler, on a thread of its own, instead of ending the
/// process: for loops that end cleanly when asked. The one after it ends the
/// process as InstallSignalProtection says. Needs InstallSignalProtection.
void CatchNextInterrupt(std::function<void()> handler);
/// Calls and forgets the handler CatchNextInterrupt set; false when none was set.
bool RunInterruptHandler();

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_INTERRUPTS_H_
