// The program's fixed directory, which holds the macro file and the settings
// file. On Windows it is "c:\etc"; elsewhere it follows the XDG convention.
// KARTOWNIK_ETC overrides it everywhere (tests, portable installs).
//
// Only without KARTOWNIK_ETC, a macro file missing from the fixed directory
// is looked for further: on Windows beside the program, where the installer
// puts the bundled one; elsewhere along the XDG order,
// $XDG_CONFIG_DIRS/kartownik (/etc/xdg/kartownik when unset), then the
// installed share/kartownik, which holds the bundled macro file.
#ifndef KARTOWNIK_PLATFORM_ETC_DIR_H_
#define KARTOWNIK_PLATFORM_ETC_DIR_H_

#include <string>
#include <vector>

namespace kartownik {

/// The fixed directory, without a trailing separator: $KARTOWNIK_ETC when set
/// and not empty; else "c:\etc" on Windows; else $XDG_CONFIG_HOME/kartownik,
/// or ~/.config/kartownik when XDG_CONFIG_HOME is unset or empty.
std::string EtcDirectory();

/// EtcDirectory() joined with a file name.
std::string EtcFile(const std::string& name);

/// The folders searched for the macro file after the fixed directory, in
/// order. On Windows the program's own folder; elsewhere each absolute folder
/// of $XDG_CONFIG_DIRS (or /etc/xdg) joined with "kartownik", then
/// share/kartownik of the install prefix, then share/kartownik beside the
/// program's own folder (a moved install), each once. Empty when
/// KARTOWNIK_ETC is set.
std::vector<std::string> MacroFileFallbackDirs();

/// The macro file in use: "default.makro" in the fixed directory when it
/// exists there, else the first one found in MacroFileFallbackDirs(), else
/// the fixed directory's (missing) one.
std::string MacroFilePath();

/// The macro file that came with the program, for the user to copy, whether
/// KARTOWNIK_ETC is set or not: on Windows default.makro beside the program,
/// else examples\etc\default.makro there; elsewhere share/kartownik beside
/// the program's folder (an installed program). Empty when there is none (a
/// program run from its build folder).
std::string BundledMacroFile();

/// True when MacroFilePath() names an existing file.
bool MacroFileFound();

/// The settings file, "kartownik.conf" in the fixed directory.
std::string SettingsFilePath();

/// Creates a directory and any missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_ETC_DIR_H_
