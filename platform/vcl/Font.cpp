/*
 * Copies fonts, converts between pixel height and point size, and reads font properties from a
 * form layout. Only the height is stored; Size is worked out from it at 96 pixels per inch, and
 * changes end in Changed.
 */
#include "vcl/Font.h"

#include "vcl/FormValue.h"

// Copies the fields directly, so listeners hear of one change instead of five. OnChange is not
// copied: the target keeps its own listener.
void TFont::Assign(TPersistent* Source)
{
    auto* f = dynamic_cast<TFont*>(Source);
    if (!f)
        return TPersistent::Assign(Source);
    name_ = f->name_;
    height_ = f->height_;
    color_ = f->color_;
    charset_ = f->charset_;
    style_ = f->style_;
    Changed();
}

// Drops the sign and rounds to the nearest point: a height of -11 gives (792 + 48) / 96 = 8.
int TFont::GetSize() const
{
    int h = height_ < 0 ? -height_ : height_;
    return (h * 72 + 48) / 96;
}

void TFont::SetSize(int v)
{
    // The 36 is half the divisor, for rounding: size 8 gives 804 / 72 = 11, stored as -11, a
    // character height.
    height_ = -((v * 96 + 36) / 72);
    Changed();
}

bool TFont::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Name") {
        Name = value.AsString();
    } else if (name == "Height") {
        Height = value.AsInteger();
    } else if (name == "Size") {
        Size = value.AsInteger();
    } else if (name == "Color") {
        TColor c = 0;
        if (value.kind == vcl::FormValue::Kind::Integer)
            c = value.AsInteger();
        else if (!vcl::IdentToColor(value.AsIdentifier().c_str(), c))
            vcl::ThrowBadValue(value, "colour");
        Color = c;
    } else if (name == "Charset") {
        if (value.kind == vcl::FormValue::Kind::Integer)
            Charset = static_cast<TFontCharset>(value.AsInteger());
        else if (SameText(value.AsIdentifier(), "ANSI_CHARSET"))
            Charset = ANSI_CHARSET;
        else if (SameText(value.AsIdentifier(), "DEFAULT_CHARSET"))
            Charset = DEFAULT_CHARSET;
        else if (SameText(value.AsIdentifier(), "CHINESEBIG5_CHARSET"))
            Charset = CHINESEBIG5_CHARSET;
        else
            vcl::ThrowBadValue(value, "character set");
    } else if (name == "Style") {
        TFontStyles s = 0;
        // Style names that match none of these are skipped.
        for (const std::string& item : value.AsList()) {
            if (SameText(item, "fsBold"))
                s |= fsBold;
            else if (SameText(item, "fsItalic"))
                s |= fsItalic;
            else if (SameText(item, "fsUnderline"))
                s |= fsUnderline;
            else if (SameText(item, "fsStrikeOut"))
                s |= fsStrikeOut;
        }
        Style = s;
    } else {
        return false;
    }
    return true;
}
