// The hint for a user who has no macro file yet: the runs' own message says
// only that it could not be read, so the command line adds, once per run,
// where it looked and how to put one there.
#ifndef KARTOWNIK_CLI_MACRO_FILE_NOTE_H_
#define KARTOWNIK_CLI_MACRO_FILE_NOTE_H_

#include <string>

namespace kartownik {

/// The one-line hint, without its line end.
std::string MissingMacroFileNote();

/// Prints MissingMacroFileNote() on standard error, the first time only, and
/// only when the macro file in use is indeed missing.
void NoteMissingMacroFile();

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_MACRO_FILE_NOTE_H_
