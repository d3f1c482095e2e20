// TFont: a font as forms describe it. Height below zero is the character height in
// pixels, above zero the cell height; Size is in points at 96 pixels per inch.
#pragma once

#include "vcl/Colors.h"
#include "vcl/Component.h"

#include <functional>
#include <string>

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset CHINESEBIG5_CHARSET = 136;

// Each style is a bit of its own, so they combine with |: bold and italic together are 3.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

class TFont : public TPersistent {
public:
    TFont() = default;
    void Assign(TPersistent* Source) override;

    vcl::Property<TFont, std::string> Name{this, &TFont::GetName, &TFont::SetName};
    vcl::Property<TFont, int> Height{this, &TFont::GetHeight, &TFont::SetHeight};
    // Computed from Height, not stored. Several heights share a size, so writing back the size
    // just read can move the height: -10 reads as 8, and setting 8 gives -11.
    vcl::Property<TFont, int> Size{this, &TFont::GetSize, &TFont::SetSize};
    vcl::Property<TFont, TColor> Color{this, &TFont::GetColor, &TFont::SetColor};
    vcl::Property<TFont, TFontCharset> Charset{this, &TFont::GetCharset, &TFont::SetCharset};
    vcl::Property<TFont, TFontStyles> Style{this, &TFont::GetStyle, &TFont::SetStyle};

    // Returns false for a name that is not a font property and leaves the font as it was.
    bool SetProperty(const std::string& name, const vcl::FormValue& value);

    // Runs after each property set, even when the value is the same as before, and once per
    // Assign. It may be empty.
    std::function<void()> OnChange;

private:
    std::string GetName() const { return name_; }
    void SetName(std::string v) { name_ = std::move(v), Changed(); }
    int GetHeight() const { return height_; }
    void SetHeight(int v) { height_ = v, Changed(); }
    int GetSize() const;
    void SetSize(int v);
    TColor GetColor() const { return color_; }
    void SetColor(TColor v) { color_ = v, Changed(); }
    TFontCharset GetCharset() const { return charset_; }
    void SetCharset(TFontCharset v) { charset_ = v, Changed(); }
    TFontStyles GetStyle() const { return style_; }
    void SetStyle(TFontStyles v) { style_ = v, Changed(); }
    // Called after the new value is stored, so a listener that reads the font back sees the
    // change.
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    std::string name_ = "MS Sans Serif";
    // Reads as Size 8. Starting values are set without calling OnChange.
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TFontStyles style_ = 0;
};
