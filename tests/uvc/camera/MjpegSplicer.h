#pragma once
// Motion-JPEG frames as a camera sends them (4:2:2, the standard Huffman tables and no DHT
// segment), made fast enough for an emulated machine: pictures are coded with a restart
// marker after every MCU, which makes every MCU's coded bytes independent of the others.
// A base picture is coded once; a frame then takes the base's bytes for every MCU that
// looks the same and codes only the MCUs that differ.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace uvccamera {

class MjpegSplicer {
public:
    // Sizes must be whole MCUs (multiples of 16 x 8).
    MjpegSplicer(int width, int height, int quality);
    ~MjpegSplicer();
    MjpegSplicer(const MjpegSplicer&) = delete;
    MjpegSplicer& operator=(const MjpegSplicer&) = delete;

    // Top-down YUY2 of the frame size, studio range.
    void SetBase(const uint8_t* yuy2);
    void Encode(const uint8_t* yuy2, std::vector<uint8_t>& jpeg);

private:
    struct Coded {
        std::vector<uint8_t> header;  // SOI up to the end of the SOS header, DHT left out
        std::vector<uint8_t> data;
        std::vector<std::pair<size_t, size_t>> mcus;  // offset and length in data
    };
    struct Planes {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> y, cb, cr;
        void Resize(int w, int h);
    };

    void Split(const uint8_t* yuy2Row, int pixels, Planes& planes, int x, int y) const;
    void Compress(const Planes& planes, Coded& coded);

    int width_;
    int height_;
    int quality_;
    int mcusPerRow_;
    int mcuRows_;
    std::vector<uint8_t> baseYuy2_;
    Coded base_;
    Planes planes_;
    Coded changed_;
    std::vector<uint8_t> lumaToFull_, chromaToFull_;
};

}  // namespace uvccamera
