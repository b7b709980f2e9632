// The hint for a user who has no macro file yet: the runs' own message says
// only that it could not be read, so the command line adds, once per run,
// where it looked and how to put one there.
#ifndef KARTOWNIK_CLI_MACRO_FILE_NOTE_H_
#define KARTOWNIK_CLI_MACRO_FILE_NOTE_H_

#include <string>

namespace kartownik {

/// The one-line hint, without its line end.
std::string MissingMacroFileNote();

/// Prints MissingMacroFileNote() on standard error and sets noted, unless
/// noted is set (a run's window holds it: once a run, also when one process
/// runs many, as watch does) or the macro file in use is there.
void NoteMissingMacroFile(bool& noted);

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_MACRO_FILE_NOTE_H_
