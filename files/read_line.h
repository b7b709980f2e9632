// The line reader of the list-file, settings-file and list-of-lists code.
#ifndef KARTOWNIK_FILES_READ_LINE_H_
#define KARTOWNIK_FILES_READ_LINE_H_

#include <string>

#include "platform/text_stream.h"

namespace kartownik {

/// Reads the next line, of any length, into line without its line feed.
/// True when a line feed ended it; false at the end of the stream, where line
/// holds the unterminated last line, possibly empty.
bool ReadLine(TextStream& stream, std::string& line);

}  // namespace kartownik

#endif  // KARTOWNIK_FILES_READ_LINE_H_
