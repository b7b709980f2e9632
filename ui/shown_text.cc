/*
 * Converts between byte strings and QString, picking the decoder by where the bytes come from.
 */
#include "ui/shown_text.h"

#include <QByteArray>
#include <QFile>

#include "platform/cp1250.h"

namespace kartownik {

QString PathText(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string PathBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString ProgramText(const std::string& bytes) {
  // Validity is tested first because fromUtf8 reports no error: it puts replacement characters
  // where bytes are bad.
  if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return PathText(bytes);
}

QString FileText(const std::string& bytes) {
  const std::string utf8 = TextToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace kartownik
