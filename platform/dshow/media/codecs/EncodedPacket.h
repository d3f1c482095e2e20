#pragma once
#include <cstdint>
#include <vector>

namespace dshow {

// One coded frame or audio packet, with its time in 100 ns units.
struct EncodedPacket {
    std::vector<std::uint8_t> data;
    std::int64_t time = 0;
    bool keyFrame = true;
};

}  // namespace dshow
