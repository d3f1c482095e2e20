#pragma once
// Memory for a libjpeg decompressor that is reused from one picture to the next. libjpeg
// asks its memory manager for the tables and row buffers of every picture and frees them
// all when the picture is done; with this arena in its place those requests are served from
// blocks kept across pictures, so decoding a stream of same-sized pictures allocates only
// for the first one. Virtual arrays (progressive and multi-scan pictures, which cameras do
// not send) still go to libjpeg's own manager.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

namespace dshow {

class JpegArena {
public:
    JpegArena() = default;
    JpegArena(const JpegArena&) = delete;
    JpegArena& operator=(const JpegArena&) = delete;

    // Takes over the allocation methods of a decompressor just created; the arena must
    // outlive it.
    void Install(jpeg_decompress_struct& decompressor);

private:
    // One of libjpeg's pools (permanent, or per picture): blocks handed out in order and
    // taken back all at once.
    struct Pool {
        std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
        std::vector<std::size_t> sizes;
        std::size_t block = 0;  // block being filled
        std::size_t used = 0;   // bytes used of it
    };

    static JpegArena& Of(j_common_ptr info);
    static void* AllocSmall(j_common_ptr info, int pool, std::size_t size);
    static JSAMPARRAY AllocSamples(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows);
    static JBLOCKARRAY AllocBlocks(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows);
    static void FreePool(j_common_ptr info, int pool);
    void* Take(j_common_ptr info, int pool, std::size_t size);

    Pool pools_[JPOOL_NUMPOOLS];
    void (*libjpegFreePool_)(j_common_ptr, int) = nullptr;
};

}  // namespace dshow
