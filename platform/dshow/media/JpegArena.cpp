/*
 * Replaces libjpeg's allocation callbacks with allocation in sequence from per-pool lists of
 * blocks. Install stores the arena in client_data, where the static callbacks find it again
 * through Of before passing the request to Take. FreePool only rewinds a pool, so the next picture
 * overwrites the same bytes. Nothing here locks, so an arena serves one decompressor on one thread
 * at a time.
 */
#include "dshow/media/JpegArena.h"

#include <jerror.h>

#include <algorithm>

namespace dshow {
namespace {

// libjpeg-turbo's SIMD code reads and writes rows in aligned vectors.
constexpr std::size_t kAlignment = 64;
// Enough for the tables and row buffers of a 1080p picture in one block.
constexpr std::size_t kBlockSize = 256 * 1024;

constexpr std::size_t AlignUp(std::size_t value) { return (value + kAlignment - 1) & ~(kAlignment - 1); }

}  // namespace

void JpegArena::Install(jpeg_decompress_struct& decompressor) {
    decompressor.client_data = this;
    jpeg_memory_mgr& memory = *decompressor.mem;
    memory.alloc_small = &AllocSmall;
    // Large requests need no path of their own, since Take makes a block bigger than kBlockSize
    // when one request calls for it.
    memory.alloc_large = &AllocSmall;
    memory.alloc_sarray = &AllocSamples;
    memory.alloc_barray = &AllocBlocks;
    // Saved before it is replaced, because FreePool forwards to it.
    libjpegFreePool_ = memory.free_pool;
    memory.free_pool = &FreePool;
}

JpegArena& JpegArena::Of(j_common_ptr info) { return *static_cast<JpegArena*>(info->client_data); }

void* JpegArena::Take(j_common_ptr info, int poolId, std::size_t size) {
    if (poolId < 0 || poolId >= JPOOL_NUMPOOLS) {
        info->err->msg_code = JERR_BAD_POOL_ID;
        info->err->msg_parm.i[0] = poolId;
        // error_exit must not return: going on would index pools_ out of range.
        info->err->error_exit(info);
    }
    Pool& pool = pools_[poolId];
    // At least one byte, so an empty request still gets an address of its own: 0 becomes 64, 100
    // becomes 128.
    size = AlignUp(std::max<std::size_t>(size, 1));
    // The next block that has room; a new one only when none of the kept blocks has.
    while (pool.block < pool.blocks.size() && pool.used + size > pool.sizes[pool.block]) {
        ++pool.block;
        pool.used = 0;
    }
    if (pool.block == pool.blocks.size()) {
        // The extra kAlignment covers the up to 63 bytes lost when the start is aligned, so a new
        // block always holds the request it was made for and the retry below ends.
        const std::size_t blockSize = std::max(kBlockSize, size + kAlignment);
        pool.blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(blockSize));
        pool.sizes.push_back(blockSize);
        pool.used = 0;
    }
    std::uint8_t* base = pool.blocks[pool.block].get();
    const std::size_t start = AlignUp(reinterpret_cast<std::uintptr_t>(base) + pool.used) -
                              reinterpret_cast<std::uintptr_t>(base);
    if (start + size > pool.sizes[pool.block]) {  // alignment pushed it over: next block
        ++pool.block;
        pool.used = 0;
        return Take(info, poolId, size);
    }
    pool.used = start + size;
    return base + start;
}

void* JpegArena::AllocSmall(j_common_ptr info, int pool, std::size_t size) { return Of(info).Take(info, pool, size); }

JSAMPARRAY JpegArena::AllocSamples(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows) {
    JpegArena& arena = Of(info);
    // Padding the row length keeps every row start aligned, not just the first: 1000 one-byte
    // samples take 1024 bytes.
    const std::size_t rowBytes = AlignUp(std::size_t(samplesPerRow) * sizeof(JSAMPLE));
    auto* table = static_cast<JSAMPARRAY>(arena.Take(info, pool, std::size_t(rows) * sizeof(JSAMPROW)));
    auto* samples = static_cast<JSAMPLE*>(arena.Take(info, pool, rowBytes * rows));
    for (JDIMENSION row = 0; row < rows; ++row) table[row] = samples + rowBytes * row;
    return table;
}

JBLOCKARRAY JpegArena::AllocBlocks(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows) {
    JpegArena& arena = Of(info);
    const std::size_t rowBytes = AlignUp(std::size_t(blocksPerRow) * sizeof(JBLOCK));
    auto* table = static_cast<JBLOCKARRAY>(arena.Take(info, pool, std::size_t(rows) * sizeof(JBLOCKROW)));
    auto* blocks = static_cast<std::uint8_t*>(arena.Take(info, pool, rowBytes * rows));
    for (JDIMENSION row = 0; row < rows; ++row) table[row] = reinterpret_cast<JBLOCKROW>(blocks + rowBytes * row);
    return table;
}

void JpegArena::FreePool(j_common_ptr info, int poolId) {
    JpegArena& arena = Of(info);
    // libjpeg's own manager frees what it still holds there (virtual arrays only).
    arena.libjpegFreePool_(info, poolId);
    if (poolId < 0 || poolId >= JPOOL_NUMPOOLS) return;
    Pool& pool = arena.pools_[poolId];
    // Pointers handed out from this pool are void from here on.
    pool.block = 0;
    pool.used = 0;
}

}  // namespace dshow
