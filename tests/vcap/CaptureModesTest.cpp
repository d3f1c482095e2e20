// Comparing, describing and reading capture modes.
#include "vcap/CaptureModes.h"

#include "dshow/core/Guids.h"

#include <gtest/gtest.h>

namespace {

// Fields not given here, the two frame rates among them, stay zero.
TVCapMode Video(const GUID& subtype, int width, int height, int bits)
{
    TVCapMode mode{};
    mode.MediaType = MEDIATYPE_Video;
    mode.MediaSubType = subtype;
    mode.Width = width;
    mode.Height = height;
    mode.Bits = bits;
    return mode;
}

// The values are passed by position, so their order must follow TACapMode. The last is in bytes
// per second: 44100 Hz x 2 channels x 2 bytes = 176400.
TACapMode Audio(const GUID& subtype, int rate, int size, int channels, int bytesPerSecond)
{
    return {MEDIATYPE_Audio, subtype, rate, size, channels, bytesPerSecond};
}

// The first field carries the wave format tag, 0x55 for MP3; the rest is the tail that wave format
// subtypes share.
constexpr GUID kMp3 = MakeGuid("00000055-0000-0010-8000-00AA00389B71");

TEST(CaptureModes, VideoEqualityLooksAtSubtypeAndSizeOnly)
{
    const TVCapMode base = Video(MEDIASUBTYPE_YUY2, 640, 480, 16);
    TVCapMode other = base;
    // The media type and both rates are changed at once, and the modes must still count as equal.
    other.MediaType = GUID{};
    other.FrameRate = 15;
    other.MaxFrameRate = 60;
    EXPECT_TRUE(IsEqualModes(base, other));
    // Each of these differs from base in one field: subtype, width, height, then bits. Bit depth
    // therefore counts as part of the size.
    for (const TVCapMode& differs : {Video(MEDIASUBTYPE_RGB24, 640, 480, 16), Video(MEDIASUBTYPE_YUY2, 641, 480, 16),
                                     Video(MEDIASUBTYPE_YUY2, 640, 481, 16), Video(MEDIASUBTYPE_YUY2, 640, 480, 24)})
        EXPECT_FALSE(IsEqualModes(base, differs));
}

TEST(CaptureModes, AudioEqualityDependsOnTheSubtype)
{
    // For PCM the byte rate is ignored (176400 against 1) but the sample size counts. For MP3 it
    // is the other way round: 0 and 16 bits are equal, while 16000 and 24000 bytes per second are
    // not. Differing subtypes are unequal even when the numbers agree.
    EXPECT_TRUE(IsEqualModes(Audio(MEDIASUBTYPE_PCM, 44100, 16, 2, 176400), Audio(MEDIASUBTYPE_PCM, 44100, 16, 2, 1)));
    EXPECT_FALSE(IsEqualModes(Audio(MEDIASUBTYPE_PCM, 44100, 16, 2, 0), Audio(MEDIASUBTYPE_PCM, 44100, 8, 2, 0)));
    EXPECT_TRUE(IsEqualModes(Audio(kMp3, 44100, 0, 2, 16000), Audio(kMp3, 44100, 16, 2, 16000)));
    EXPECT_FALSE(IsEqualModes(Audio(kMp3, 44100, 0, 2, 16000), Audio(kMp3, 44100, 0, 2, 24000)));
    EXPECT_FALSE(IsEqualModes(Audio(kMp3, 44100, 16, 2, 0), Audio(MEDIASUBTYPE_PCM, 44100, 16, 2, 0)));
}

TEST(CaptureModes, Descriptions)
{
    EXPECT_EQ(GetModeString(Video(MEDIASUBTYPE_YUY2, 640, 480, 16)), "640x480x16b (YUY2)");
    EXPECT_EQ(GetModeString(Video(MEDIASUBTYPE_RGB565, 320, 240, 16)), "320x240x16b (RGB565)");
    // A subtype is named in brackets only for some formats; MJPG gets none, and neither does the
    // empty mode.
    EXPECT_EQ(GetModeString(Video(MEDIASUBTYPE_MJPG, 1280, 720, 24)), "1280x720x24b");
    EXPECT_EQ(GetModeString(TVCapMode{}), "0x0x0b");
    EXPECT_EQ(GetModeString(DVModes[0]), "720x576x24b");
    EXPECT_EQ(GetModeString(Audio(MEDIASUBTYPE_PCM, 44100, 16, 2, 176400)), "44100Hzx16bx2");
    // A compressed format is described by its bit rate instead of its sample size: 16000 bytes x 8
    // / 1000 = 128 kBits/s. The channel count comes last.
    EXPECT_EQ(GetModeString(Audio(kMp3, 44100, 0, 2, 16000)), "128kBits/s, 44100Hz, 2");
}

TEST(CaptureModes, ReadsVideoAndAudioMediaTypes)
{
    dshow::MediaType bottomUp = dshow::MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, 0, 333333);
    // A negative height marks a top-down picture. The mode takes its absolute value, so both types
    // read as 320x240 and compare equal below.
    dshow::MediaType topDown = dshow::MakeVideoType(MEDIASUBTYPE_RGB24, 320, -240, 24, 0, 333333);
    const TVCapMode a = ReadVideoMode(bottomUp.Get());
    EXPECT_EQ(a.MediaType, MEDIATYPE_Video);
    EXPECT_EQ(GetModeString(a), "320x240x24b (RGB24)");
    // The frame rate is not filled in by reading this type; it stays 0.
    EXPECT_EQ(a.FrameRate, 0.0);
    EXPECT_TRUE(IsEqualModes(a, ReadVideoMode(topDown.Get())));

    AM_MEDIA_TYPE interleaved{};
    // Only the two GUIDs are set and there is no format block to read a size from, so the subtype
    // is carried over and the width stays 0.
    interleaved.majortype = MEDIATYPE_Interleaved;
    interleaved.subtype = MEDIASUBTYPE_dvsd;
    const TVCapMode dv = ReadVideoMode(interleaved);
    EXPECT_EQ(dv.MediaSubType, MEDIASUBTYPE_dvsd);
    EXPECT_EQ(dv.Width, 0);

    WAVEFORMATEX wave{};
    wave.wFormatTag = 1;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 48000;
    wave.nAvgBytesPerSec = 192000;
    // One sample of both channels takes 2 x 16 / 8 = 4 bytes, and 48000 x 4 gives the 192000 bytes
    // per second above.
    wave.nBlockAlign = 4;
    wave.wBitsPerSample = 16;
    dshow::MediaType pcm = dshow::MakeAudioType(wave);
    EXPECT_EQ(GetModeString(ReadAudioMode(pcm.Get())), "48000Hzx16bx2");
    // Despite its name, the field holds the average bytes per second, not a sample rate.
    EXPECT_EQ(ReadAudioMode(pcm.Get()).AvgSampleRate, 192000);
    EXPECT_EQ(ReadAudioMode(bottomUp.Get()).MediaSubType, GUID{}) << "not a wave format";
}

} // namespace
