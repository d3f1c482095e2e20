/*
 * Builds the bytes by which the camera describes itself: device, configuration, endpoint and
 * string descriptors. The table of frame sizes is the one source for both the frame descriptors
 * and the stream negotiation, so the host is offered just what it can commit. Writer appends
 * fields low byte first; Configuration fills the class-specific blocks before the headers that
 * state their lengths, and patches its own total length at the end. MakeDescriptors does this once
 * for each bus speed, differing only in packet size.
 */
#include "uvc/camera/UvcLayout.h"

#include "uvc/camera/UvcControls.h"

#include <linux/usb/ch9.h>
#include <linux/usb/video.h>

#include <stdexcept>

namespace uvccamera {
namespace {

// pid.codes' test identifiers: no host driver has quirks for them.
constexpr uint16_t kVendor = 0x1209;
constexpr uint16_t kProduct = 0x0001;
constexpr uint8_t kManufacturerString = 1;
constexpr uint8_t kProductString = 2;
// The descriptors fill this exactly: 9 for the configuration, 58 for video control, 182 for
// streaming with its formats and 7 for the endpoint. One more frame size takes 30 bytes and makes
// Configuration throw.
constexpr size_t kMaxConfigBytes = 256;
// The GUID of YUY2 as the class writes it.
constexpr uint8_t kYuy2Guid[16] = {'Y', 'U', 'Y', '2', 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Holds a reference, so copies passed by value append to the same vector, which has to outlive
// them. U8 keeps the low byte, and the wider calls split down to it: U16(0x1209) appends 09 12.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    Writer& U8(uint32_t v) {
        out_.push_back(uint8_t(v));
        return *this;
    }
    Writer& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Writer& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Writer& Bytes(const uint8_t* p, size_t n) {
        out_.insert(out_.end(), p, p + n);
        return *this;
    }

private:
    std::vector<uint8_t>& out_;
};

std::vector<FrameSize> SizesOf(Encoding encoding) {
    std::vector<FrameSize> sizes;
    for (const FrameSize& size : FrameSizes())
        if (size.encoding == encoding) sizes.push_back(size);
    return sizes;
}

void FrameDescriptor(Writer w, const FrameSize& size) {
    // 10,000,000 intervals of 100 ns make a second, so the quotient is the frame rate. At 30
    // frames a second 1280x720 gives 442,368,000. The product is 32 bits wide, enough for
    // 1920x1080 up to 129 frames a second.
    const uint32_t bitsPerSecond = uint32_t(size.width) * uint32_t(size.height) * 16 * (10'000'000 / kFrameInterval);
    w.U8(UVC_DT_FRAME_UNCOMPRESSED_SIZE(1))
        .U8(USB_DT_CS_INTERFACE)
        .U8(size.encoding == Encoding::Yuyv ? UVC_VS_FRAME_UNCOMPRESSED : UVC_VS_FRAME_MJPEG)
        .U8(size.frameIndex)
        .U8(0)  // no still images
        .U16(uint32_t(size.width))
        .U16(uint32_t(size.height))
        .U32(bitsPerSecond)
        .U32(bitsPerSecond)
        .U32(MaxFrameBytes(size))
        .U32(kFrameInterval)
        .U8(1)  // one discrete interval
        .U32(kFrameInterval);
}

std::vector<uint8_t> Configuration(uint16_t packetSize) {
    std::vector<uint8_t> control;  // the class-specific part of the control interface
    Writer unitsOut(control);
    const uint32_t cameraBits = ControlBits(kCameraTerminal);
    unitsOut.U8(UVC_DT_CAMERA_TERMINAL_SIZE(1))
        .U8(USB_DT_CS_INTERFACE)
        .U8(UVC_VC_INPUT_TERMINAL)
        .U8(kCameraTerminal)
        .U16(UVC_ITT_CAMERA)
        .U8(0)
        .U8(0)
        .U16(0)
        .U16(0)
        .U16(0)
        .U8(1)
        .U8(cameraBits);
    const uint32_t processingBits = ControlBits(kProcessingUnit);
    unitsOut.U8(9 + 2)  // the class's first version has no video standards field
        .U8(USB_DT_CS_INTERFACE)
        .U8(UVC_VC_PROCESSING_UNIT)
        .U8(kProcessingUnit)
        .U8(kCameraTerminal)
        .U16(0)
        .U8(2)
        .U16(processingBits)
        .U8(0);
    unitsOut.U8(UVC_DT_OUTPUT_TERMINAL_SIZE)
        .U8(USB_DT_CS_INTERFACE)
        .U8(UVC_VC_OUTPUT_TERMINAL)
        .U8(kOutputTerminal)
        .U16(UVC_TT_STREAMING)
        .U8(0)
        .U8(kProcessingUnit)
        .U8(0);

    // front() below needs at least one size of each encoding. The count and the frame descriptors
    // come from the same list, in table order.
    const std::vector<FrameSize> mjpeg = SizesOf(Encoding::Mjpeg);
    const std::vector<FrameSize> yuyv = SizesOf(Encoding::Yuyv);
    std::vector<uint8_t> formats;  // the class-specific part of the streaming interface, after its header
    Writer f(formats);
    f.U8(UVC_DT_FORMAT_MJPEG_SIZE)
        .U8(USB_DT_CS_INTERFACE)
        .U8(UVC_VS_FORMAT_MJPEG)
        .U8(mjpeg.front().formatIndex)
        .U8(uint32_t(mjpeg.size()))
        .U8(1)  // fixed-size samples
        .U8(1)
        .U8(0)
        .U8(0)
        .U8(0)
        .U8(0);
    for (const FrameSize& size : mjpeg) FrameDescriptor(f, size);
    f.U8(UVC_DT_FORMAT_UNCOMPRESSED_SIZE)
        .U8(USB_DT_CS_INTERFACE)
        .U8(UVC_VS_FORMAT_UNCOMPRESSED)
        .U8(yuyv.front().formatIndex)
        .U8(uint32_t(yuyv.size()))
        .Bytes(kYuy2Guid, sizeof kYuy2Guid)
        .U8(16)
        .U8(1)
        .U8(0)
        .U8(0)
        .U8(0)
        .U8(0);
    for (const FrameSize& size : yuyv) FrameDescriptor(f, size);
    constexpr uint8_t kFormats = 2;
    const size_t inputHeaderSize = UVC_DT_INPUT_HEADER_SIZE(1, kFormats);

    std::vector<uint8_t> config;
    Writer w(config);
    w.U8(USB_DT_CONFIG_SIZE).U8(USB_DT_CONFIG).U16(0).U8(2).U8(1).U8(0).U8(USB_CONFIG_ATT_ONE | USB_CONFIG_ATT_SELFPOWER).U8(50);
    // Video control: no status endpoint.
    w.U8(USB_DT_INTERFACE_SIZE).U8(USB_DT_INTERFACE).U8(kControlInterface).U8(0).U8(0);
    w.U8(USB_CLASS_VIDEO).U8(UVC_SC_VIDEOCONTROL).U8(0).U8(0);
    w.U8(UVC_DT_HEADER_SIZE(1)).U8(USB_DT_CS_INTERFACE).U8(UVC_VC_HEADER).U16(0x0100);
    // The total covers this header and the unit and terminal descriptors after it, 13 + 36 = 49
    // bytes, but not the interface descriptor before it.
    w.U16(uint32_t(UVC_DT_HEADER_SIZE(1) + control.size())).U32(48'000'000).U8(1).U8(kStreamingInterface);
    w.Bytes(control.data(), control.size());
    // Video streaming on one bulk endpoint.
    w.U8(USB_DT_INTERFACE_SIZE).U8(USB_DT_INTERFACE).U8(kStreamingInterface).U8(0).U8(1);
    w.U8(USB_CLASS_VIDEO).U8(UVC_SC_VIDEOSTREAMING).U8(0).U8(0);
    w.U8(uint32_t(inputHeaderSize)).U8(USB_DT_CS_INTERFACE).U8(UVC_VS_INPUT_HEADER).U8(kFormats);
    // Counted the same way, 15 + 158 = 173 bytes, with the endpoint descriptor left out.
    w.U16(uint32_t(inputHeaderSize + formats.size())).U8(kStreamingEndpoint);
    w.U8(0).U8(kOutputTerminal).U8(0).U8(0).U8(0).U8(1).U8(0).U8(0);
    w.Bytes(formats.data(), formats.size());
    w.U8(USB_DT_ENDPOINT_SIZE).U8(USB_DT_ENDPOINT).U8(kStreamingEndpoint).U8(USB_ENDPOINT_XFER_BULK).U16(packetSize).U8(0);

    if (config.size() > kMaxConfigBytes) throw std::logic_error("configuration longer than gadgetfs sends");
    // These two bytes were left at 0 above, as the length is known only now: 256 is written as 00
    // 01.
    config[2] = uint8_t(config.size());
    config[3] = uint8_t(config.size() >> 8);
    return config;
}

// The same seven bytes that end Configuration for this packet size; the two have to agree.
std::vector<uint8_t> Endpoint(uint16_t packetSize) {
    std::vector<uint8_t> endpoint;
    Writer(endpoint).U8(USB_DT_ENDPOINT_SIZE).U8(USB_DT_ENDPOINT).U8(kStreamingEndpoint).U8(USB_ENDPOINT_XFER_BULK)
        .U16(packetSize).U8(0);
    return endpoint;
}

}  // namespace

// Two bytes a pixel, 614,400 for 640x480; for MJPEG it serves as the upper bound the host is told.
uint32_t MaxFrameBytes(const FrameSize& size) { return uint32_t(size.width) * uint32_t(size.height) * 2; }

// Each format's frames count from 1, and frame 1 has to exist because Negotiate falls back to it.
// The table is static, so pointers and references to its entries stay valid.
const std::vector<FrameSize>& FrameSizes() {
    static const std::vector<FrameSize> sizes{
        {Encoding::Mjpeg, 1280, 720, 1, 1},
        {Encoding::Mjpeg, 1920, 1080, 1, 2},
        {Encoding::Yuyv, 640, 480, 2, 1},
        {Encoding::Yuyv, 320, 240, 2, 2},
    };
    return sizes;
}

const FrameSize* FindFrameSize(uint8_t formatIndex, uint8_t frameIndex) {
    for (const FrameSize& size : FrameSizes())
        if (size.formatIndex == formatIndex && size.frameIndex == frameIndex) return &size;
    return nullptr;
}

Descriptors MakeDescriptors() {
    Descriptors d;
    Writer(d.device)
        .U8(USB_DT_DEVICE_SIZE)
        .U8(USB_DT_DEVICE)
        .U16(0x0200)
        .U8(0)  // classes per interface
        .U8(0)
        .U8(0)
        .U8(64)
        .U16(kVendor)
        .U16(kProduct)
        .U16(0x0100)
        .U8(kManufacturerString)
        .U8(kProductString)
        .U8(0)
        .U8(1);
    d.fullSpeedConfig = Configuration(64);
    d.highSpeedConfig = Configuration(512);
    d.fullSpeedEndpoint = Endpoint(64);
    d.highSpeedEndpoint = Endpoint(512);
    return d;
}

// Two header bytes, then two for each character: "Cam" takes 8. The length is a single byte, so a
// product name must stay within 126 characters. An unknown index returns an empty vector, and
// HandleSetup then stalls the request.
std::vector<uint8_t> StringDescriptor(uint8_t index, const std::string& product) {
    std::string text;
    if (index == kManufacturerString)
        text = "webcam tests";
    else if (index == kProductString)
        text = product;
    else if (index != 0)
        return {};
    std::vector<uint8_t> d;
    Writer w(d);
    if (index == 0) return {4, USB_DT_STRING, 0x09, 0x04};  // English (United States)
    w.U8(uint32_t(2 + 2 * text.size())).U8(USB_DT_STRING);
    for (char c : text) w.U16(uint8_t(c));  // ASCII names only
    return d;
}

}  // namespace uvccamera
