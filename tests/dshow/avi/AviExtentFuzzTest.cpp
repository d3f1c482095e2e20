/*
 * Tests how the used length of an AVI file is found when the file has a zero tail, is cut short or
 * is damaged. A sample is built once per test from a real small capture plus a handmade
 * continuation RIFF, and its known boundaries serve as the expected answers. The tests then cut it
 * at each size or overwrite bytes and size fields, and look up the extent through an in-memory
 * source. The last test writes damaged samples to disk and checks that the file copier agrees with
 * the extent lookup. Random seeds are fixed, so a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/media/avi/AviExtent.h"
#include "dshow/media/avi/CaptureFileCopier.h"
#include "dshow/media/avi/RiffBytes.h"

namespace dshow::test {
namespace {

// Keeps a reference, not a copy, so the vector must outlive the source and must not change during
// a lookup.
class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, void* out, std::size_t size) const override
    {
        // Subtracting after the offset check avoids the wrap-around that offset + size could have
        // with huge offsets. With 100 bytes, a read of 8 at offset 96 fails because only 4 are
        // left.
        if (offset > bytes_.size() || size > bytes_.size() - offset)
            return false;
        std::memcpy(out, bytes_.data() + offset, size);
        return true;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
};

// Writes in place, low byte first, so 33 becomes 21 00 00 00 in hex. The four bytes must already
// exist in the vector.
void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void AppendFourcc(std::vector<std::uint8_t>& bytes, const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); }

// A small capture, an OpenDML continuation RIFF behind it, and a zero tail as a
// preallocated file has.
struct Sample {
    std::vector<std::uint8_t> bytes;
    // Where the writer's own file ends and the added continuation begins.
    std::uint64_t firstRiffEnd = 0;
    // End of the continuation, its pad byte included; only zeros follow.
    std::uint64_t dataEnd = 0;
};

Sample MakeSample()
{
    ScratchFile file("fuzz-seed.avi");
    {
        // The inner scope ends the writer and the sink before the file is read back.
        PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
        AviWriter writer(sink);
        int video = -1;
        int audio = -1;
        EXPECT_EQ(writer.AddVideoStream(RawVideo(16, 8, 24), video), S_OK);
        EXPECT_EQ(writer.AddAudioStream(MakePcmFormat(8000, 8, 1), audio), S_OK);
        EXPECT_EQ(writer.Begin(), S_OK);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(writer.WriteVideoFrame(video, MakeDibFrame(16, 8, 24), i * 333333, true), S_OK);
            EXPECT_EQ(writer.WriteAudio(audio, std::vector<std::uint8_t>(267, 0x80), i * 333333), S_OK);
        }
        EXPECT_EQ(writer.Finish(), S_OK);
    }
    Sample sample;
    sample.bytes = ReadFile(file.Path());
    sample.firstRiffEnd = sample.bytes.size();
    const std::size_t avix = sample.bytes.size();
    AppendFourcc(sample.bytes, "RIFF");
    sample.bytes.resize(sample.bytes.size() + 4);
    AppendFourcc(sample.bytes, "AVIX");
    AppendFourcc(sample.bytes, "LIST");
    sample.bytes.resize(sample.bytes.size() + 4);
    AppendFourcc(sample.bytes, "movi");
    AppendFourcc(sample.bytes, "00dc");
    sample.bytes.resize(sample.bytes.size() + 4 + 33);  // an odd chunk: one pad byte follows
    // The resize added 4 size bytes and 33 data bytes, so the size field starts 37 bytes before
    // the end. The stored size leaves out the pad byte.
    PutLe32(sample.bytes, sample.bytes.size() - 37, 33);
    sample.bytes.push_back(0);
    // A RIFF size counts what follows its own 8-byte header. The continuation is 66 bytes long, so
    // the RIFF size is 58; the LIST payload starts at byte 20, which gives 46 for the LIST size,
    // pad byte included.
    PutLe32(sample.bytes, avix + 4, static_cast<std::uint32_t>(sample.bytes.size() - avix - 8));
    PutLe32(sample.bytes, avix + 16, static_cast<std::uint32_t>(sample.bytes.size() - avix - 20));
    sample.dataEnd = sample.bytes.size();
    sample.bytes.resize(sample.bytes.size() + 5000, 0);
    return sample;
}

// E_FAIL, or S_OK with an extent inside the file.
void ExpectSaneResult(const std::vector<std::uint8_t>& bytes, const std::string& what)
{
    std::uint64_t length = 0;
    const HRESULT hr = FindAviExtent(MemoryByteSource(bytes), length);
    ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << what;
    if (hr == S_OK) {
        // 12 bytes are the smallest RIFF: identifier, size and form type.
        EXPECT_GE(length, 12u) << what;
        EXPECT_LE(length, bytes.size()) << what;
    }
}

TEST(AviExtent, FindsTheRiffAndItsContinuationsButNotTheTail)
{
    const Sample sample = MakeSample();
    std::uint64_t length = 0;
    ASSERT_EQ(FindAviExtent(MemoryByteSource(sample.bytes), length), S_OK);
    EXPECT_EQ(length, sample.dataEnd);
}

TEST(AviExtent, EveryTruncationIsRefusedOrCutAtAWholeRiff)
{
    const Sample sample = MakeSample();
    for (std::size_t size = 0; size < sample.dataEnd; ++size) {
        const std::vector<std::uint8_t> cut(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        std::uint64_t length = 0;
        const HRESULT hr = FindAviExtent(MemoryByteSource(cut), length);
        if (size < sample.firstRiffEnd) {
            EXPECT_EQ(hr, E_FAIL) << "cut at " << size;
        } else {
            ASSERT_EQ(hr, S_OK) << "cut at " << size;
            // A cut inside the continuation falls back to the end of the first RIFF. The one
            // exception is a cut that loses just the final pad byte: the chunk data is then
            // complete, and the whole cut file may count.
            EXPECT_TRUE(length == sample.firstRiffEnd || (length == size && size == sample.dataEnd - 1))
                << "cut at " << size << " gave " << length;
        }
    }
}

TEST(AviExtent, MutatedFilesGiveAResultAndNeverCrash)
{
    const Sample sample = MakeSample();
    std::mt19937 random(20261215);
    // Offsets of chunk size fields are where a mutation hurts most.
    std::vector<std::size_t> sizeFields;
    // Anything that looks like a four-character code is taken to have a size behind it. This also
    // matches form types such as AVIX, where the mutation hits the next identifier instead. The +
    // 8 bound keeps the four overwritten bytes within the data.
    for (std::size_t at = 0; at + 8 <= sample.dataEnd; ++at)
        if (std::isalnum(sample.bytes[at]) && std::isalnum(sample.bytes[at + 1]) && std::isalnum(sample.bytes[at + 2]) &&
            (std::isalnum(sample.bytes[at + 3]) || sample.bytes[at + 3] == ' '))
            sizeFields.push_back(at + 4);
    const std::uint32_t extremes[] = {0, 1, 3, 4, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::uint8_t> bytes = sample.bytes;
        // Rounds take turns: changed bytes anywhere in the data, an extreme value in a size field,
        // then a random value in one. XOR with 1 to 255 cannot leave a byte as it was, though a
        // later flip may hit the same byte again.
        const int kind = round % 3;
        if (kind == 0) {
            for (int flips = 1 + static_cast<int>(random() % 8); flips > 0; --flips)
                bytes[random() % sample.dataEnd] ^= static_cast<std::uint8_t>(1 + random() % 255);
        } else {
            const std::size_t field = sizeFields[random() % sizeFields.size()];
            PutLe32(bytes, field, kind == 1 ? extremes[random() % std::size(extremes)] : static_cast<std::uint32_t>(random()));
        }
        // As 5 and 3 share no factor, truncation meets all three kinds of mutation. The new size
        // can be 0, which tests an empty file too.
        if (round % 5 == 0)
            bytes.resize(random() % bytes.size());
        ExpectSaneResult(bytes, "round " + std::to_string(round));
    }
}

TEST(AviExtent, CopiesOfMutatedFilesHaveTheFoundLength)
{
    const Sample sample = MakeSample();
    ScratchFile source("fuzz-src.avi");
    ScratchFile copy("fuzz-dst.avi");
    std::mt19937 random(7);
    for (int round = 0; round < 150; ++round) {
        std::vector<std::uint8_t> bytes = sample.bytes;
        // Changes stay within the first 64 bytes, where the headers are, and may happen to write
        // the value already there.
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
            bytes[random() % 64] = static_cast<std::uint8_t>(random());
        {
            FILE* out = std::fopen(source.Path().c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        ::unlink(copy.Path().c_str());
        std::uint64_t length = 0;
        const HRESULT expected = FindAviExtent(MemoryByteSource(bytes), length);
        const HRESULT hr = CopyCaptureFile(source.Path(), copy.Path(), {});
        ASSERT_EQ(hr, expected) << "round " << round;
        // The old copy is removed before each round, so a file found here comes from this round's
        // call. A refused source must leave no copy behind.
        if (hr == S_OK)
            EXPECT_EQ(FileSize(copy.Path()), length);
        else
            EXPECT_NE(::access(copy.Path().c_str(), F_OK), 0);
    }
}

}  // namespace
}  // namespace dshow::test
