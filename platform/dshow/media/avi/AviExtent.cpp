/*
 * Checks that a byte source starts with a complete AVI RIFF and measures how far the AVI data
 * runs. FindAviExtent validates the first RIFF and its lists, then hops from one RIFF end to the
 * next until something other than a whole 'AVIX' RIFF turns up. Only chunk headers are read, so
 * payload size does not add to the cost.
 */
#include "dshow/media/avi/AviExtent.h"

#include <array>

#include "dshow/media/avi/RiffBytes.h"

namespace dshow {
namespace {

using riff::IsFourcc;
using riff::ReadLe32;

struct ChunkHeader {
    std::array<std::uint8_t, 12> bytes{};
    std::uint32_t Size() const { return ReadLe32(bytes, 4); }
    bool Is(const char (&fourcc)[5]) const { return IsFourcc(bytes, 0, fourcc); }
    bool FormIs(const char (&fourcc)[5]) const { return IsFourcc(bytes, 8, fourcc); }
};

bool ReadHeader(const ByteSource& file, std::uint64_t offset, ChunkHeader& header)
{
    return offset + header.bytes.size() <= file.Size() && file.Read(offset, header.bytes.data(), header.bytes.size());
}

// End of the RIFF starting at offset; the pad byte of an odd size may be missing at EOF.
bool RiffEnd(const ByteSource& file, std::uint64_t offset, const ChunkHeader& header, std::uint64_t& end)
{
    // Sizes are added in 64 bits, so one near 4 GiB cannot wrap past the check below. With offset
    // 0 and size 101 the end is 110, or 109 when the file stops there.
    const std::uint64_t unpadded = offset + 8 + header.Size();
    if (header.Size() < 4 || unpadded > file.Size())
        return false;
    end = std::min(unpadded + (header.Size() & 1), file.Size());
    return true;
}

// The first RIFF must hold a header list and a 'movi' list, each inside its bounds.
bool HasAviLists(const ByteSource& file, std::uint64_t begin, std::uint64_t end)
{
    bool header = false;
    bool movi = false;
    for (std::uint64_t at = begin; at + 8 <= end && !(header && movi);) {
        ChunkHeader chunk;
        if (!file.Read(at, chunk.bytes.data(), 8))
            return false;
        const std::uint64_t next = at + 8 + riff::PaddedChunkSize(chunk.Size());
        if (at + 8 + chunk.Size() > end)
            return false;
        if (chunk.Is("LIST")) {
            if (chunk.Size() < 4 || !file.Read(at + 8, chunk.bytes.data() + 8, 4))
                return false;
            header = header || chunk.FormIs("hdrl");
            movi = movi || chunk.FormIs("movi");
        }
        at = next;
    }
    return header && movi;
}

}  // namespace

HRESULT FindAviExtent(const ByteSource& file, std::uint64_t& length)
{
    ChunkHeader riff;
    std::uint64_t end = 0;
    if (!ReadHeader(file, 0, riff) || !riff.Is("RIFF") || !riff.FormIs("AVI ") || !RiffEnd(file, 0, riff, end) ||
        !HasAviLists(file, 12, 8 + std::uint64_t{riff.Size()}))
        return E_FAIL;
    // A truncated 'AVIX' RIFF ends the extent before it instead of failing the call. Each accepted
    // RIFF adds at least 12 bytes, so the loop ends.
    for (;;) {
        ChunkHeader next;
        std::uint64_t nextEnd = 0;
        if (!ReadHeader(file, end, next) || !next.Is("RIFF") || !next.FormIs("AVIX") ||
            !RiffEnd(file, end, next, nextEnd))
            break;
        end = nextEnd;
    }
    length = end;
    return S_OK;
}

}  // namespace dshow
