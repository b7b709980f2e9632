// Holds a file open with no sharing, as an editor or a virus scanner may, until
// a second file appears: hold_file FILE RELEASE. Prints "held" once the file is
// open; exits 1 when it cannot be opened, 0 after the release (at most 60 s).
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_file FILE RELEASE\n", stderr);
    return 64;
  }
  HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s (%lu)\n", argv[1], ::GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  for (int i = 0; i < 600 && ::GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i) {
    ::Sleep(100);
  }
  ::CloseHandle(file);
  return 0;
}
