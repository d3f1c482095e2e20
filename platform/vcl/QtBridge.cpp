/*
 * Turns a form's font into a QFont, replacing known Windows family names from a table. The result
 * carries an ordered family list: Qt takes the first family and turns to the later one for
 * characters it lacks.
 */
#include "vcl/QtBridge.h"

#include "vcl/Font.h"

#include <strings.h>

namespace vcl {
namespace {

constexpr const char* kCjkFallback = "WenQuanYi Micro Hei";

struct FamilyMapping {
    const char* windowsName;
    const char* installedName;
};

// Windows UI families and the installed family drawn in their place.
const FamilyMapping familyMappings[] = {
    {"MS Sans Serif", "DejaVu Sans"},
    {"Microsoft Sans Serif", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Arial", "DejaVu Sans"},
    {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Times New Roman", "DejaVu Serif"},
    {"新細明體", kCjkFallback},
    {"細明體", kCjkFallback},
    {"PMingLiU", kCjkFallback},
    {"MingLiU", kCjkFallback},
    {"Microsoft JhengHei", kCjkFallback},
    {"微軟正黑體", kCjkFallback},
};

} // namespace

QStringList FontFamiliesFor(const std::string& name)
{
    QStringList families;
    // The comparison ignores case, so "arial" gives DejaVu Sans followed by the CJK fallback. A
    // name outside the table stays first in the list as it is.
    for (const FamilyMapping& m : familyMappings)
        if (strcasecmp(m.windowsName, name.c_str()) == 0) {
            families << QString::fromUtf8(m.installedName);
            break;
        }
    if (families.isEmpty())
        families << ToQString(name);
    // PMingLiU, for one, already maps to the fallback, which must not be listed twice.
    if (!families.contains(QString::fromUtf8(kCjkFallback)))
        families << QString::fromUtf8(kCjkFallback);
    return families;
}

QFont ToQFont(const TFont& font)
{
    QFont q;
    q.setFamilies(FontFamiliesFor(font.Name));
    int height = font.Height;
    // A negative height is the character height; a positive one includes the internal
    // leading, roughly a fifth of the cell.
    int pixels = height < 0 ? -height : (height * 4 + 2) / 5;
    // A height of -11 gives 11 pixels, and 16 gives (64 + 2) / 5 = 13. A height of 0 gives 0,
    // which Qt does not accept as a pixel size, so 11 stands in.
    q.setPixelSize(pixels > 0 ? pixels : 11);
    TFontStyles style = font.Style;
    q.setBold(style & fsBold);
    q.setItalic(style & fsItalic);
    q.setUnderline(style & fsUnderline);
    q.setStrikeOut(style & fsStrikeOut);
    return q;
}

} // namespace vcl
