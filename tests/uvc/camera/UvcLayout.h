#pragma once
// What the emulated camera is on the bus: its formats and frame sizes, its controls, and
// the USB descriptors that tell the host so. A UVC 1.0 device with one video control
// interface (camera terminal -> processing unit -> output terminal) and one video
// streaming interface with a bulk endpoint, small enough for gadgetfs, which cuts every
// control transfer at 256 bytes: no interface association, no colour matching, one frame
// interval per size.
#include <cstdint>
#include <string>
#include <vector>

namespace uvccamera {

enum class Encoding { Yuyv, Mjpeg };

struct FrameSize {
    Encoding encoding;
    int width;
    int height;
    uint8_t formatIndex;  // as the host addresses them (1-based)
    uint8_t frameIndex;
};

// 30 frames per second, in the 100 ns units of the class.
inline constexpr uint32_t kFrameInterval = 333333;
// The largest frame of a size; MJPEG frames are usually far smaller.
uint32_t MaxFrameBytes(const FrameSize& size);

// MJPEG comes first, as on many webcams: the host's default is its first size.
const std::vector<FrameSize>& FrameSizes();
const FrameSize* FindFrameSize(uint8_t formatIndex, uint8_t frameIndex);

// The USB product name the camera gives unless told another.
inline constexpr const char* kDefaultProduct = "Emulated USB Camera";

// Units and terminals of the control interface.
inline constexpr uint8_t kCameraTerminal = 1;
inline constexpr uint8_t kProcessingUnit = 2;
inline constexpr uint8_t kOutputTerminal = 3;
inline constexpr uint8_t kControlInterface = 0;
inline constexpr uint8_t kStreamingInterface = 1;
inline constexpr uint8_t kStreamingEndpoint = 0x81;

struct Descriptors {
    std::vector<uint8_t> device;
    std::vector<uint8_t> fullSpeedConfig;  // whole configuration, 64-byte bulk packets
    std::vector<uint8_t> highSpeedConfig;  // the same with 512-byte bulk packets
    std::vector<uint8_t> fullSpeedEndpoint;
    std::vector<uint8_t> highSpeedEndpoint;
};

Descriptors MakeDescriptors();

// String descriptor `index` (0: the language list), empty when there is none.
std::vector<uint8_t> StringDescriptor(uint8_t index, const std::string& product);

}  // namespace uvccamera
