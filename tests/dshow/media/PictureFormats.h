#pragma once
// Test-side reference pictures: the test pattern re-packed into every layout the converter
// reads, written with plain loops independent of the code under test, and a DIB comparison.
#include "dshow/media/VideoSubtype.h"

#include <cstdint>
#include <vector>

namespace dshow::testing {

// YUY2 to UYVY / YVYU / I420 / NV12; RGB24 DIB to RGB555 / RGB565 / RGB32 DIB.
std::vector<uint8_t> RepackYuy2(const std::vector<uint8_t>& yuy2, int width, int height, VideoSubtype to);
std::vector<uint8_t> RepackRgb24(const std::vector<uint8_t>& rgb24, int width, int height, VideoSubtype to);
// The same DIB with its rows in the opposite order.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& dib, size_t stride, int height);

struct DibDifference {
    double meanAbs = 0;       // mean absolute difference over B, G and R of every pixel
    double farFraction = 0;   // share of pixels where some channel differs by more than 40
};
// Two bottom-up DIBs of the same size; bits per pixel 24 or 32 each.
DibDifference CompareDibs(const uint8_t* a, int bitsA, const uint8_t* b, int bitsB, int width, int height);

}  // namespace dshow::testing
