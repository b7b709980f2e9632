// Paths for the wide-character Windows calls (see file_io.cc).
#ifndef KARTOWNIK_PLATFORM_WIN32_WIDE_PATH_H_
#define KARTOWNIK_PLATFORM_WIN32_WIDE_PATH_H_

#include <string>

namespace kartownik {

/// A UTF-8 path as UTF-16 for the wide calls, in the long form (with the
/// \\?\ prefix) when MAX_PATH is too short for it; empty when it names no
/// file (empty, not UTF-8, with a NUL byte, or longer than any Windows path).
std::wstring WidePath(const std::string& path);

/// A UTF-16 file name (NUL-terminated) as UTF-8; empty when it cannot be
/// converted.
std::string NarrowName(const wchar_t* name);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_WIN32_WIDE_PATH_H_
