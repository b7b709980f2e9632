// Bytes of the core as the window shows them, and typed text back as bytes.
#ifndef KARTOWNIK_UI_SHOWN_TEXT_H_
#define KARTOWNIK_UI_SHOWN_TEXT_H_

#include <QString>
#include <string>

namespace kartownik {

/// A path as the file system names it (QFile::decodeName).
QString PathText(const std::string& bytes);
/// Typed or chosen text as the file system's bytes (QFile::encodeName).
std::string PathBytes(const QString& text);
/// The program's own texts (titles, messages) that may carry a path: UTF-8
/// when the bytes are valid UTF-8, else as the file system names them.
QString ProgramText(const std::string& bytes);
/// Text read from a file (a template's description): UTF-8 when it is valid
/// UTF-8, else Windows-1250.
QString FileText(const std::string& bytes);

}  // namespace kartownik

#endif  // KARTOWNIK_UI_SHOWN_TEXT_H_
