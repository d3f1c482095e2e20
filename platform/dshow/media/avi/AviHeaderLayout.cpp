/*
 * Locates the header fields that are patched during a capture by walking the RIFF chunks
 * recursively. ParseAviHeaderLayout checks the magic and starts Walker behind it; Walker descends
 * into lists, notes offsets in layout and stops at all levels once 'movi' is found. A result needs
 * both the 'movi' list and an 'avih' chunk.
 */
#include "dshow/media/avi/AviHeaderLayout.h"

#include "dshow/media/avi/RiffBytes.h"

namespace dshow {
namespace {

using riff::IsFourcc;
using riff::ReadLe32;

struct Walker {
    std::span<const std::uint8_t> bytes;
    AviHeaderLayout layout;
    bool moviFound = false;

    // Walks the chunks in [begin, end); false on malformed structure.
    bool Walk(std::uint64_t begin, std::uint64_t end, int depth)
    {
        if (depth > 4)
            return false;
        std::uint64_t at = begin;
        while (at + 8 <= end && !moviFound) {
            const std::uint32_t size = ReadLe32(bytes, at + 4);
            const std::uint64_t data = at + 8;
            if (IsFourcc(bytes, at, "LIST")) {
                if (data + 4 > bytes.size())
                    return false;
                // The size of 'movi' is not held against end, because the bytes may stop right
                // after this list header.
                if (IsFourcc(bytes, data, "movi")) {
                    layout.moviSizeOffset = at + 4;
                    moviFound = true;
                    return true;
                }
                const std::uint64_t listEnd = data + size;
                if (listEnd > end || !Walk(data + 4, listEnd, depth + 1))
                    return false;
            } else if (data + size > end) {
                return false;
            } else if (IsFourcc(bytes, at, "avih") && size >= 20) {
                layout.mainFramesOffset = data + 16;
            } else if (IsFourcc(bytes, at, "strh") && size >= 48) {
                // The size check covers the last field read, bytes 44 to 47. Entries are pushed in
                // file order, so entry i describes stream i.
                layout.streams.push_back({data + 32, ReadLe32(bytes, data + 44), IsFourcc(bytes, data, "vids")});
            } else if (IsFourcc(bytes, at, "dmlh") && size >= 4) {
                layout.odmlFramesOffset = data;
            }
            at = data + riff::PaddedChunkSize(size);
        }
        return true;
    }
};

}  // namespace

std::optional<AviHeaderLayout> ParseAviHeaderLayout(std::span<const std::uint8_t> header)
{
    if (header.size() < 12 || !IsFourcc(header, 0, "RIFF") || !IsFourcc(header, 8, "AVI "))
        return std::nullopt;
    Walker walker{header, {}, false};
    // Offset 0 means no 'avih' was seen: a real one is at least 36.
    if (!walker.Walk(12, header.size(), 0) || !walker.moviFound || walker.layout.mainFramesOffset == 0)
        return std::nullopt;
    return walker.layout;
}

}  // namespace dshow
