// Starts a program in a console of its own, as Explorer starts a console
// program, with its standard output and error in files and its standard
// input from a pipe: own_console OUT ERR PROMPT PROGRAM [ARGS...]. Once PROMPT
// shows in ERR, it checks that the program is still running, then sends it
// Enter. Prints "waited N" (N the program's exit status) when it waited for
// Enter, "ended N" when it ended without waiting; exits 1 on a failure of
// its own.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string ReadAll(const char* path) {
  std::string text;
  if (FILE* file = std::fopen(path, "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

HANDLE Inheritable(const char* path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: own_console OUT ERR PROMPT PROGRAM [ARGS...]\n", stderr);
    return 64;
  }
  // The program's command line: the rest of ours, each argument quoted.
  std::string command;
  for (int i = 4; i < argc; ++i) command += std::string(i > 4 ? " \"" : "\"") + argv[i] + "\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return 1;
  ::SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  startup.hStdOutput = Inheritable(argv[1]);
  startup.hStdError = Inheritable(argv[2]);
  PROCESS_INFORMATION process;
  if (startup.hStdOutput == INVALID_HANDLE_VALUE || startup.hStdError == INVALID_HANDLE_VALUE ||
      !::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "own_console: cannot start %s (%lu)\n", argv[4], ::GetLastError());
    return 1;
  }
  ::CloseHandle(read_end);
  ::CloseHandle(startup.hStdOutput);
  ::CloseHandle(startup.hStdError);
  bool prompted = false;
  for (int i = 0; i < 600 && !prompted; ++i) {
    prompted = ReadAll(argv[2]).find(argv[3]) != std::string::npos;
    if (!prompted && ::WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
  }
  // A program that does not wait has ended by now.
  const bool waiting = prompted && ::WaitForSingleObject(process.hProcess, 500) == WAIT_TIMEOUT;
  DWORD written;
  ::WriteFile(write_end, "\r\n", 2, &written, nullptr);
  ::CloseHandle(write_end);
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    std::fputs("own_console: the program did not end after Enter\n", stderr);
    return 1;
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  std::printf("%s %lu\n", waiting ? "waited" : "ended", status);
  return 0;
}
