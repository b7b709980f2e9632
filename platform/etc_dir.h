// The program's fixed directory, which holds the macro file and the settings
// file. On Windows it is "c:\etc"; elsewhere it follows the XDG convention.
// KARTOWNIK_ETC overrides it everywhere (tests, portable installs).
#ifndef KARTOWNIK_PLATFORM_ETC_DIR_H_
#define KARTOWNIK_PLATFORM_ETC_DIR_H_

#include <string>

namespace kartownik {

/// The fixed directory, without a trailing separator: $KARTOWNIK_ETC when set
/// and not empty; else "c:\etc" on Windows; else $XDG_CONFIG_HOME/kartownik,
/// or ~/.config/kartownik when XDG_CONFIG_HOME is unset or empty.
std::string EtcDirectory();

/// EtcDirectory() joined with a file name.
std::string EtcFile(const std::string& name);

/// The macro file, "default.makro" in the fixed directory.
std::string MacroFilePath();

/// The settings file, "kartownik.conf" in the fixed directory.
std::string SettingsFilePath();

/// Creates a directory and any missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_ETC_DIR_H_
