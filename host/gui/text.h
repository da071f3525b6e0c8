// Conversions between the manager's UTF-8 byte strings and Qt's UTF-16 text.
#pragma once

#include <QString>
#include <string>

namespace host {

inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToStdString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace host
