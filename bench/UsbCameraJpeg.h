// Motion-JPEG frames as USB cameras send them, for the benchmarks that decode camera frames:
// baseline JPEG, luma sampled twice across per chroma sample and once down (4:2:2), and no
// DHT segment (a camera leaves the standard Huffman tables to the receiver). The pictures
// are the virtual test camera's, coded with libjpeg-turbo.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// Whether the picture is coded as a camera codes it: 4:2:2 in a baseline frame, no DHT.
bool AsUsbCamerasSendIt(const std::vector<std::uint8_t>& jpeg);

// `count` distinct frames of the test pattern; empty when one could not be made so.
std::vector<std::vector<std::uint8_t>> UsbCameraFrames(int width, int height, int count, int quality = 85);

} // namespace bench
