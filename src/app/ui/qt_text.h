// Text between the core's UTF-8 strings and Qt's QString, in both
// directions, for every part of the application: `q` and `u` where the
// handlers write and read a global's members, `to_qstring` and `to_utf8`
// under the names the generated globals use. A QString holds UTF-16, so
// text that is not valid UTF-8 comes back with its bad bytes replaced.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kelv::app {

inline QString q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
inline std::string u(const QString& text) { return text.toStdString(); }

namespace ui {

inline QString to_qstring(std::string_view utf8) { return q(utf8); }
inline std::string to_utf8(const QString& text) { return u(text); }

}  // namespace ui

}  // namespace kelv::app
