// The AVI writer's stream descriptions for the media types the multiplexer's inputs
// connect with: video in FORMAT_VideoInfo (raw or compressed, codec data after the
// header), audio in FORMAT_WaveFormatEx (PCM or compressed).
#pragma once

#include "dshow/core/MediaTypes.h"
#include "dshow/media/avi/AviStreamFormats.h"

#include <optional>

namespace dshow {

std::optional<AviVideoFormat> AviVideoFormatOf(const MediaType& type);
std::optional<AviAudioFormat> AviAudioFormatOf(const MediaType& type);

} // namespace dshow
