// What the converting filters need to know about uncompressed and MJPG video types: the
// picture a type carries, and the bottom-up RGB types they give.
#pragma once

#include "dshow/core/MediaTypes.h"
#include "dshow/media/VideoSubtype.h"

#include <optional>
#include <vector>

namespace dshow {

// The picture of a FORMAT_VideoInfo type: layout, size and row order.
struct VideoPicture {
    VideoSubtype subtype;
    int width;
    int height;   // rows, always positive
    bool topDown; // a DIB with negative biHeight
    REFERENCE_TIME avgTimePerFrame;
};
std::optional<VideoPicture> VideoPictureOf(const AM_MEDIA_TYPE& type);

// Bottom-up RGB32 then RGB24 types of the picture's size and frame rate: 32-bit first, as
// the window system paints it without converting again. Last an upright RGB32 type, which
// the Video Renderer asks for (it paints that without turning it over) and others, which
// take the first type they accept, never reach.
std::vector<MediaType> RgbTypesFor(const VideoPicture& picture);

} // namespace dshow
