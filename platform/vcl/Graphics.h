// Graphics of the window library: TCanvas, TGraphic, TBitmap, TPicture.
#pragma once

#include "vcl/Colors.h"
#include "vcl/Component.h"
#include "vcl/Font.h"
#include "vcl/Streams.h"
#include "winapi/StretchDIBits.h"

#include <QImage>

#include <functional>
#include <memory>

class QPainter;
class QPaintDevice;

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TPersistent {
public:
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

class TPen : public TPersistent {
public:
    TColor Color = clBlack;
    int Width = 1;
};

class TGraphic;

// A canvas draws either on a bitmap, at any time, or on a control, while the control
// paints.
class TCanvas : public TPersistent {
    // Held in the canvas itself, so that making a bitmap allocates nothing but its pixels.
    TBrush brush_;
    TPen pen_;
    TFont font_;

public:
    TBrush* const Brush = &brush_;
    TPen* const Pen = &pen_;
    TFont* const Font = &font_;

    void FillRect(const TRect& rect);
    void Rectangle(int left, int top, int right, int bottom);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);

    // The device context drawing calls such as StretchDIBits draw into; nullptr when the
    // canvas has no pixel buffer of its own (a control's canvas).
    vcl::ReadOnlyProperty<TCanvas, HDC> Handle{this, &TCanvas::GetHandle};

    // Internal: where the canvas draws.
    void SetTarget(std::function<QPaintDevice*()> device, HDC handle);
    void SetActivePainter(QPainter* painter) { active_ = painter; }

private:
    HDC GetHandle() const { return handle_; }
    void Paint(const std::function<void(QPainter&)>& draw);

    std::function<QPaintDevice*()> device_;
    HDC handle_ = nullptr;
    QPainter* active_ = nullptr;
    TPoint penPos_;
};

class TGraphic : public TPersistent {
public:
    virtual bool Empty() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SaveToStream(TStream* Stream) const = 0;
    virtual void LoadFromStream(TStream* Stream) = 0;
    void SaveToFile(const std::string& FileName) const;
    void LoadFromFile(const std::string& FileName);
    // Internal: the picture as Qt draws it.
    virtual QImage ToImage() const = 0;

    std::function<void()> OnChange;

protected:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
};

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;

    void Assign(TPersistent* Source) override;
    bool Empty() const override { return width_ == 0 || height_ == 0; }
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    // Always the Windows BMP format, whatever the file name says.
    void SaveToStream(TStream* Stream) const override;
    void LoadFromStream(TStream* Stream) override;
    QImage ToImage() const override;

    vcl::Property<TBitmap, int> Width{this, &TBitmap::GetWidthValue, &TBitmap::SetWidth};
    vcl::Property<TBitmap, int> Height{this, &TBitmap::GetHeightValue, &TBitmap::SetHeight};
    vcl::Property<TBitmap, TPixelFormat> PixelFormat{this, &TBitmap::GetPixelFormat, &TBitmap::SetPixelFormat};
    // Row y from the top; 24-bit rows hold B, G, R per pixel, padded to 32 bits.
    vcl::IndexedProperty<TBitmap, int, void*> ScanLine{this, &TBitmap::GetScanLine};
    vcl::ReadOnlyProperty<TBitmap, TCanvas*> Canvas{this, &TBitmap::GetCanvas};

    void SetSize(int width, int height);
    // Internal: trades pictures (pixels, size and pixel format) with another bitmap without
    // copying, so that a bitmap made for a moment can work in storage kept for the next.
    void Exchange(TBitmap& other);

private:
    // The bitmap's pixels as a drawing surface for StretchDIBits.
    class Surface final : public winapi::DrawingSurface {
    public:
        explicit Surface(TBitmap& owner) : owner_(owner) {}
        int SurfaceWidth() const override { return owner_.GetWidth(); }
        int SurfaceHeight() const override { return owner_.GetHeight(); }
        int SurfaceBitsPerPixel() const override;
        BYTE* SurfaceRow(int y) override { return owner_.image_.scanLine(y); }
        void SurfaceChanged() override { owner_.Changed(); }

    private:
        TBitmap& owner_;
    };

    int GetWidthValue() const { return GetWidth(); }
    int GetHeightValue() const { return GetHeight(); }
    void SetWidth(int value) { SetSize(value, GetHeight()); }
    void SetHeight(int value) { SetSize(GetWidth(), value); }
    TPixelFormat GetPixelFormat() const { return format_; }
    void SetPixelFormat(TPixelFormat value);
    void* GetScanLine(int row) const;
    TCanvas* GetCanvas() const { return &canvas_; }
    void Reformat(TPixelFormat format, int width, int height);

    TPixelFormat format_ = pfDevice;
    int width_ = 0;
    int height_ = 0;
    mutable QImage image_; // null while either side is 0
    Surface surface_{*this};
    mutable TCanvas canvas_;
};

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;

    // Takes a copy of a bitmap or picture; nullptr empties the picture.
    void Assign(TPersistent* Source) override;
    // Writes nothing when the picture holds no graphic.
    void SaveToFile(const std::string& FileName) const;
    void LoadFromFile(const std::string& FileName);

    vcl::ReadOnlyProperty<TPicture, TGraphic*> Graphic{this, &TPicture::GetGraphic};
    // The picture's bitmap, made (empty) when the picture holds none.
    vcl::ReadOnlyProperty<TPicture, TBitmap*> Bitmap{this, &TPicture::GetBitmap};
    vcl::ReadOnlyProperty<TPicture, int> Width{this, &TPicture::GetWidth};
    vcl::ReadOnlyProperty<TPicture, int> Height{this, &TPicture::GetHeight};

    std::function<void()> OnChange;

private:
    TGraphic* GetGraphic() const { return graphic_.get(); }
    TBitmap* GetBitmap() const;
    int GetWidth() const { return graphic_ ? graphic_->GetWidth() : 0; }
    int GetHeight() const { return graphic_ ? graphic_->GetHeight() : 0; }
    void SetGraphic(std::unique_ptr<TGraphic> graphic) const;
    void Changed() const
    {
        if (OnChange)
            OnChange();
    }

    mutable std::unique_ptr<TGraphic> graphic_;
};

namespace vcl {
// Bits per pixel of a pixel format as a BMP file stores it.
int BitsPerPixel(TPixelFormat format);
} // namespace vcl
