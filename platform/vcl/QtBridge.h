// Conversions between the library's values and Qt's; internal to the window library.
#pragma once

#include "vcl/Colors.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class TFont;

namespace vcl {

inline QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string FromQString(const QString& text) { return text.toStdString(); }

inline QColor ToQColor(TColor color)
{
    std::uint32_t rgb = ColorToRGB(color);
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

// The installed family standing in for a family a form names, with a CJK fallback.
QStringList FontFamiliesFor(const std::string& name);
QFont ToQFont(const TFont& font);

} // namespace vcl
