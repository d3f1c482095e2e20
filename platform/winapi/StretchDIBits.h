// Device contexts and StretchDIBits.
//
// An HDC names a drawing surface: a pixel buffer that some owner (the window library's
// bitmap) exposes through the small interface below, so this layer draws without
// knowing anything about the owner's toolkit.
#pragma once

#include "winapi/Gdi.h"

namespace winapi {

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;
    virtual int SurfaceWidth() const = 0;
    virtual int SurfaceHeight() const = 0;
    // 16 (5-6-5), 24 (B, G, R) or 32 (B, G, R, unused); anything else cannot be drawn on.
    virtual int SurfaceBitsPerPixel() const = 0;
    // Row y, counted from the top of the picture.
    virtual BYTE* SurfaceRow(int y) = 0;
    // Called after a drawing call changed pixels.
    virtual void SurfaceChanged() {}
};

} // namespace winapi

using HDC = winapi::DrawingSurface*;

inline constexpr UINT DIB_PAL_COLORS = 1;

// Draws the source rectangle of a DIB (rows bottom-up for a positive biHeight, top-down
// for a negative one) into the destination rectangle, scaled by nearest neighbour;
// a negative extent mirrors, unless the source and destination extents of that
// direction are both negative, which draws the rectangles unmirrored. Sources of 16 (5-5-5, or masks with BI_BITFIELDS), 24 and
// 32 bits per pixel are drawn, with SRCCOPY only. Returns the number of destination
// scan lines written, 0 on failure.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
