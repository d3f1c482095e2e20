#pragma once
// Where the counters of an AVI header sit, found by walking the header bytes the muxer
// wrote. The writer patches these during a capture so that a file cut short by a crash
// still describes its content.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dshow {

struct AviStreamHeaderFields {
    std::uint64_t lengthOffset = 0;  // strh dwLength
    std::uint32_t sampleSize = 0;    // strh dwSampleSize
    bool video = false;
};

struct AviHeaderLayout {
    std::uint64_t mainFramesOffset = 0;               // avih dwTotalFrames
    std::optional<std::uint64_t> odmlFramesOffset;    // dmlh dwTotalFrames
    std::vector<AviStreamHeaderFields> streams;       // in stream order
    std::uint64_t moviSizeOffset = 0;                 // size field of LIST 'movi'
};

// header: the file's first bytes, at least up to and including the 'movi' list header.
std::optional<AviHeaderLayout> ParseAviHeaderLayout(std::span<const std::uint8_t> header);

}  // namespace dshow
