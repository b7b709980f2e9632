// Catching Ctrl-C, Ctrl-Break and the closing of the console on Windows.
#include <windows.h>

#include "platform/interrupts.h"

namespace kartownik {
namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && RunInterruptHandler()) return TRUE;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    RemoveAllTemps();
  }
  return FALSE;
}

}  // namespace

bool LeaseSignalHarmless() { return true; }

bool InstallSignalProtection() { return ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0; }

}  // namespace kartownik
