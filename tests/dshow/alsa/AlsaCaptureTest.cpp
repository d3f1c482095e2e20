#include <gtest/gtest.h>

#include "dshow/alsa/FakeAlsaIo.h"
#include "dshow/media/alsa/AlsaCapture.h"

namespace dshow::test {
namespace {

constexpr PcmMode kCdStereo{44100, 16, 2};

TEST(PcmModes, AreEveryRateSizeAndChannelCount)
{
    const auto modes = StandardPcmModes();
    EXPECT_EQ(modes.size(), 7u * 2 * 2);
    for (std::uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u})
        for (std::uint16_t bits : {8, 16})
            for (std::uint16_t channels : {1, 2})
                EXPECT_TRUE(IsStandardPcmMode({rate, bits, channels})) << rate << " " << bits << " " << channels;
    EXPECT_FALSE(IsStandardPcmMode({96000, 16, 2}));
    EXPECT_FALSE(IsStandardPcmMode({44100, 24, 2}));
    EXPECT_FALSE(IsStandardPcmMode({44100, 16, 6}));
}

TEST(AlsaCapture, OpensTheDeviceInTheModeWithTwentyMillisecondPeriods)
{
    FakeAlsaLog log;
    AlsaCapture capture(std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{}));
    ASSERT_EQ(capture.Open("hw:CARD=Loopback,DEV=1", {22050, 8, 1}), S_OK);
    EXPECT_EQ(log.opened, std::vector<std::string>{"capture hw:CARD=Loopback,DEV=1"});
    ASSERT_EQ(log.modes.size(), 1u);
    EXPECT_EQ(log.modes[0], (PcmMode{22050, 8, 1}));
    EXPECT_EQ(capture.PeriodFrames(), 441u);
    std::vector<std::uint8_t> buffer;
    ASSERT_EQ(capture.ReadPeriod(buffer), S_OK);
    EXPECT_EQ(buffer.size(), 441u);
    capture.Close();
    EXPECT_EQ(log.closes, 1);
}

TEST(AlsaCapture, RefusesModesAndDevicesItCannotUse)
{
    FakeAlsaLog log;
    auto io = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{});
    FakeAlsaIo& fake = *io;
    AlsaCapture capture(std::move(io));
    EXPECT_EQ(capture.Open("hw:0", {96000, 16, 2}), E_INVALIDARG);
    EXPECT_TRUE(log.opened.empty());
    fake.openResult = -ENOENT;
    EXPECT_EQ(capture.Open("hw:9", kCdStereo), HRESULT_FROM_ERRNO(ENOENT));
    fake.openResult = 0;
    fake.hwResult = -EINVAL;  // the card cannot do this mode
    EXPECT_EQ(capture.Open("hw:0", kCdStereo), HRESULT_FROM_ERRNO(EINVAL));
    EXPECT_EQ(log.closes, 1);  // not left open
    std::vector<std::uint8_t> buffer;
    EXPECT_EQ(capture.ReadPeriod(buffer), E_UNEXPECTED);
}

// Short reads, interruptions, a device not ready yet and overruns all end in one whole
// period; overruns are recovered and counted, and a device not ready is waited for.
TEST(AlsaCapture, AssemblesAPeriodThroughShortReadsAndOverruns)
{
    FakeAlsaLog log;
    AlsaCapture capture(std::make_unique<FakeAlsaIo>(
        log, std::deque<FakeAlsaIo::Step>{{100, 0x21}, {-EINTR}, {-EPIPE}, {300, 0x22}, {-EAGAIN}, {-ESTRPIPE}, {5000, 0x23}}));
    ASSERT_EQ(capture.Open("hw:0", kCdStereo), S_OK);
    std::vector<std::uint8_t> buffer;
    ASSERT_EQ(capture.ReadPeriod(buffer), S_OK);
    ASSERT_EQ(buffer.size(), 882u * 4);
    EXPECT_EQ(buffer[0], 0x21);
    EXPECT_EQ(buffer[100 * 4], 0x22);
    EXPECT_EQ(buffer[400 * 4], 0x23);
    EXPECT_EQ(buffer.back(), 0x23);
    EXPECT_EQ(log.recovered, (std::vector<int>{-EPIPE, -ESTRPIPE}));
    EXPECT_EQ(capture.Overruns(), 1u);
    EXPECT_EQ(capture.FramesRead(), 882u);
    EXPECT_EQ(log.waits, 1);
}

// A period's first frame was captured a period, and as much again as the device still
// holds, before the read ended; starting again lets go of what the device holds.
TEST(AlsaCapture, APeriodCarriesTheTimeItsFirstFrameWasCaptured)
{
    using namespace std::chrono_literals;
    FakeAlsaLog log;
    auto io = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{});
    io->delayFrames = 4410;  // 100 ms at 44.1 kHz
    AlsaCapture capture(std::move(io));
    ASSERT_EQ(capture.Open("hw:0", kCdStereo), S_OK);
    std::vector<std::uint8_t> buffer;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(capture.ReadPeriod(buffer), S_OK);
    const auto after = std::chrono::steady_clock::now();
    const auto ago = 100ms + 20ms;
    EXPECT_GE(capture.PeriodCapturedAt(), before - ago);
    EXPECT_LE(capture.PeriodCapturedAt(), after - ago);
    EXPECT_EQ(capture.Restart(), S_OK);
    EXPECT_EQ(log.drops, 1);
}

// Where the driver time-stamps its position, a period's time comes from that stamp, not
// from when the read happened to return. A device that overran just after a read cannot
// say where it stands: the period follows the one before it, or, when the read itself lost
// frames, lies a whole buffer back. A device gone is reported.
TEST(AlsaCapture, APeriodTakesItsTimeFromTheDevicesOwnStamp)
{
    using namespace std::chrono_literals;
    FakeAlsaLog log;
    auto io = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{{882}, {882}, {-EPIPE}, {882}, {882}});
    const auto stamp = std::chrono::steady_clock::now() - 5s;
    io->positions = {{0, 441, stamp}, {-EPIPE, 0, {}}, {-EPIPE, 0, {}}, {-ENODEV, 0, {}}};
    AlsaCapture capture(std::move(io));
    ASSERT_EQ(capture.Open("hw:0", kCdStereo), S_OK);
    std::vector<std::uint8_t> buffer;

    const auto sinceStamp = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(capture.PeriodCapturedAt() - stamp).count();
    };
    ASSERT_EQ(capture.ReadPeriod(buffer), S_OK);
    EXPECT_EQ(sinceStamp(), -30000); // 441 frames held and 882 read, at 44.1 kHz
    ASSERT_EQ(capture.ReadPeriod(buffer), S_OK);
    EXPECT_EQ(sinceStamp(), -10000); // a period (20 ms) after the last

    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(capture.ReadPeriod(buffer), S_OK); // recovers an overrun on the way
    const auto after = std::chrono::steady_clock::now();
    const auto bufferAndPeriod = 100ms; // four periods held, and the one read
    EXPECT_GE(capture.PeriodCapturedAt(), before - bufferAndPeriod);
    EXPECT_LE(capture.PeriodCapturedAt(), after - bufferAndPeriod);

    EXPECT_EQ(capture.ReadPeriod(buffer), HRESULT_FROM_ERRNO(ENODEV));
}

TEST(AlsaCapture, ReportsALostDeviceAndAFailedRecovery)
{
    {
        FakeAlsaLog log;
        AlsaCapture capture(std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{{10}, {-ENODEV}}));
        ASSERT_EQ(capture.Open("hw:0", kCdStereo), S_OK);
        std::vector<std::uint8_t> buffer;
        EXPECT_EQ(capture.ReadPeriod(buffer), HRESULT_FROM_ERRNO(ENODEV));
        EXPECT_TRUE(log.recovered.empty());
    }
    {
        FakeAlsaLog log;
        auto io = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{{-EPIPE}});
        io->recoverResult = -EBADFD;
        AlsaCapture capture(std::move(io));
        ASSERT_EQ(capture.Open("hw:0", kCdStereo), S_OK);
        std::vector<std::uint8_t> buffer;
        EXPECT_EQ(capture.ReadPeriod(buffer), HRESULT_FROM_ERRNO(EBADFD));
    }
    {
        // A stream that overruns on every read never delivers: give up instead of spinning.
        FakeAlsaLog log;
        AlsaCapture capture(std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>(20, {-EPIPE})));
        ASSERT_EQ(capture.Open("hw:0", kCdStereo), S_OK);
        std::vector<std::uint8_t> buffer;
        EXPECT_EQ(capture.ReadPeriod(buffer), HRESULT_FROM_ERRNO(EPIPE));
        EXPECT_EQ(log.recovered.size(), 8u);
    }
}

TEST(AlsaPlayback, WritesEveryFrameThroughShortWritesAndUnderruns)
{
    FakeAlsaLog log;
    AlsaPlayback playback(std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{{3}, {-EPIPE}, {2}, {-EAGAIN}}));
    ASSERT_EQ(playback.Open("hw:CARD=Loopback,DEV=0", {8000, 16, 1}), S_OK);
    EXPECT_EQ(log.opened, std::vector<std::string>{"playback hw:CARD=Loopback,DEV=0"});
    std::vector<std::uint8_t> pcm(20);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(playback.Write(pcm), S_OK);
    EXPECT_EQ(log.written, pcm);
    EXPECT_EQ(playback.Underruns(), 1u);
    EXPECT_EQ(log.waits, 1);
    EXPECT_EQ(playback.Write(std::vector<std::uint8_t>(3)), E_INVALIDARG);  // half a frame
    EXPECT_EQ(playback.Drain(), S_OK);
}

TEST(AlsaCapture, EightBitModesWorkOnCardsWithoutAnEightBitFormat)
{
    FakeAlsaLog log;
    auto captureIo = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{{160, 0xC0}});
    captureIo->refuse8Bit = true;
    AlsaCapture capture(std::move(captureIo));
    ASSERT_EQ(capture.Open("hw:0", {8000, 8, 1}), S_OK);
    ASSERT_EQ(log.modes.size(), 2u);
    EXPECT_EQ(log.modes[1], (PcmMode{8000, 16, 1}));
    std::vector<std::uint8_t> buffer;
    ASSERT_EQ(capture.ReadPeriod(buffer), S_OK);
    ASSERT_EQ(buffer.size(), 160u);
    EXPECT_EQ(buffer[0], 0x40);  // 16-bit 0xC0C0 (negative) as unsigned 8-bit

    auto playbackIo = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{});
    playbackIo->refuse8Bit = true;
    AlsaPlayback playback(std::move(playbackIo));
    ASSERT_EQ(playback.Open("hw:0", {8000, 8, 2}), S_OK);
    ASSERT_EQ(playback.Write(std::vector<std::uint8_t>{0x80, 0xFF, 0x00, 0x80}), S_OK);
    EXPECT_EQ(log.written, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x7F, 0x00, 0x80, 0x00, 0x00}));
}

}  // namespace
}  // namespace dshow::test
