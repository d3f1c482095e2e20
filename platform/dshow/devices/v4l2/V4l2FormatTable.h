#pragma once
// V4L2 pixel formats the cameras deliver and the subtypes the capture pin offers for them.
#include "dshow/media/VideoSubtype.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace dshow {

struct V4l2FormatMapping {
    uint32_t v4l2Fourcc;
    VideoSubtype subtype;
    // V4L2 RGB frames are top-down and a DIB is bottom-up; RGB3 also has red first where a
    // DIB has blue first. The capture pin converts such frames while copying them out.
    bool flipRows;
    bool swapRedBlue;
};

std::span<const V4l2FormatMapping> V4l2FormatTable();
const V4l2FormatMapping* FindV4l2Format(uint32_t v4l2Fourcc);

// How many bytes of a V4L2 frame already are the subtype's own layout as they lie (MJPG, and
// YUV without row padding), so the frame itself can serve as the sample; 0 when it has to be
// copied out (rows to turn or unpad, colours to swap) or is short. An MJPG frame is short
// when its picture does not end: USB cameras send frames cut off where a transfer failed.
size_t V4l2FrameBytesInPlace(const V4l2FormatMapping& mapping, const uint8_t* src, size_t srcSize,
                             size_t srcBytesPerLine, int width, int height);

// Copies one V4L2 frame (rows of srcBytesPerLine) into the subtype's own layout, flipping
// and swapping as the mapping says. Returns the bytes written; 0 when a buffer is short or
// the driver's bytesperline is shorter than a row.
size_t CopyV4l2Frame(const V4l2FormatMapping& mapping, const uint8_t* src, size_t srcSize, size_t srcBytesPerLine,
                     int width, int height, uint8_t* dst, size_t dstSize);

}  // namespace dshow
