#include "dshow/media/codecs/DvSplitter.h"

#include "dshow/media/codecs/DvFormat.h"

#include <optional>

namespace dshow {
namespace {

// A PAL DV frame is 12 DIF sequences of 150 blocks of 80 bytes: a header block, two
// subcode and three video auxiliary blocks, then 135 video blocks with an audio block
// before every 15 of them.
constexpr std::size_t kBlockBytes = 80;
constexpr std::size_t kSequenceBytes = 150 * kBlockBytes;
constexpr int kSequences = 12;
constexpr int kAudioBlocksPerSequence = 9;
constexpr std::size_t kFirstAudioBlock = 6 * kBlockBytes;
constexpr std::size_t kAudioBlockSpacing = 16 * kBlockBytes;
// An audio block: a 3-byte block ID, a 5-byte audio auxiliary pack, 72 bytes of samples.
constexpr std::size_t kPackOffset = 3;
constexpr std::size_t kSampleOffset = 8;
constexpr int kWordsPerBlock = 36;
// Each audio block's n-th sample word lands n strides after the block's first word.
constexpr int kShuffleStride = kSequences * kAudioBlocksPerSequence;

constexpr std::uint8_t kSectionMask = 0xE0;
constexpr std::uint8_t kHeaderSection = 0x00;
constexpr std::uint8_t kAudioSection = 0x60;
constexpr std::uint8_t kAudioSourcePack = 0x50;
constexpr int kMinSamples48k = 1896;  // the least a PAL frame at 48 kHz carries

std::size_t AudioBlockAt(int sequence, int block) {
    return std::size_t(sequence) * kSequenceBytes + kFirstAudioBlock + std::size_t(block) * kAudioBlockSpacing;
}

// Where the first sample word of an audio block goes among the interleaved words of the
// frame: the left channel fills the first six sequences, the right one the last six, and
// within a channel the blocks are spread three apart so a lost sequence costs scattered
// samples rather than a gap.
int FirstWordOf(int sequence, int block) {
    const int channel = sequence / 6;
    return (6 * (sequence % 6) + 26 * (block / 3)) % 36 + 36 * (block % 3) + channel;
}

// The audio source pack, which even sequences carry in their fourth audio block and odd
// ones in their first.
std::optional<std::size_t> AudioSourcePack(std::span<const std::uint8_t> frame) {
    for (int sequence = 0; sequence < 2; ++sequence) {
        const std::size_t pack = AudioBlockAt(sequence, sequence % 2 == 0 ? 3 : 0) + kPackOffset;
        if (frame[pack] == kAudioSourcePack) return pack;
    }
    return std::nullopt;
}

}  // namespace

bool IsPalDvFrame(std::span<const std::uint8_t> frame) {
    return frame.size() >= dv::kFrameBytes && (frame[0] & kSectionMask) == kHeaderSection && (frame[3] & 0x80) &&
           (frame[kFirstAudioBlock] & kSectionMask) == kAudioSection;
}

HRESULT ReadDvAudio(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pcm, std::size_t& written) {
    written = 0;
    if (pcm.size() < kDvMaxAudioBytes) return E_INVALIDARG;
    if (!IsPalDvFrame(frame)) return E_FAIL;
    const std::optional<std::size_t> pack = AudioSourcePack(frame);
    if (!pack) return E_FAIL;
    const int extraSamples = frame[*pack + 1] & 0x3F;
    const int frequency = (frame[*pack + 4] >> 3) & 0x07;
    const int quantisation = frame[*pack + 4] & 0x07;
    if (frequency != 0 || quantisation != 0) return E_FAIL;  // 48 kHz, 16-bit linear only
    const std::size_t bytes = std::size_t(kMinSamples48k + extraSamples) * dv::kAudioChannels * 2;
    if (bytes > kDvMaxAudioBytes) return E_FAIL;

    for (int sequence = 0; sequence < kSequences; ++sequence)
        for (int block = 0; block < kAudioBlocksPerSequence; ++block) {
            const std::uint8_t* samples = frame.data() + AudioBlockAt(sequence, block) + kSampleOffset;
            const int first = FirstWordOf(sequence, block);
            for (int n = 0; n < kWordsPerBlock; ++n, samples += 2) {
                const std::size_t at = std::size_t(first + n * kShuffleStride) * 2;
                if (at >= bytes) continue;
                // DV stores samples big-endian; 0x8000 marks a sample the camera lost.
                const bool lost = samples[0] == 0x80 && samples[1] == 0x00;
                pcm[at] = lost ? 0 : samples[1];
                pcm[at + 1] = lost ? 0 : samples[0];
            }
        }
    written = bytes;
    return S_OK;
}

}  // namespace dshow
