// grabbed_picture_check FILE.bmp
// Succeeds when FILE is a 24-bit BMP picture of the virtual test camera: a frame whose
// counter strip reads back (which also shows that its rows are the right way up).
#include "support/BmpFile.h"
#include "support/FrameCounterReader.h"

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: grabbed_picture_check FILE.bmp\n");
        return 2;
    }
    std::string error;
    const std::optional<testsupport::BmpPicture> picture = testsupport::ReadBmpFile(argv[1], &error);
    if (!picture) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (picture->bitsPerPixel != 24) {
        std::fprintf(stderr, "%s: %d bits per pixel, not 24\n", argv[1], picture->bitsPerPixel);
        return 1;
    }
    const std::optional<std::uint32_t> frame =
        testsupport::ReadFrameCounter(picture->width, picture->height, [&](int x, int y) {
            const std::uint32_t rgb = picture->At(x, y);
            return static_cast<int>(((rgb >> 16 & 0xff) + 2 * (rgb >> 8 & 0xff) + (rgb & 0xff)) / 4);
        });
    if (!frame) {
        std::fprintf(stderr, "%s: no frame of the test camera in this %dx%d picture\n", argv[1], picture->width,
                     picture->height);
        return 1;
    }
    std::printf("%s: frame %u of the test camera, %dx%d\n", argv[1], static_cast<unsigned>(*frame), picture->width,
                picture->height);
    return 0;
}
