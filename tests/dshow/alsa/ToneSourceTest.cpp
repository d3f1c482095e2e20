/*
 * Checks the generated tone and its pacing. The generator test fills one second of sound in two
 * pieces, reduces it to the first channel and measures how much of its energy lies at 440 Hz. The
 * pacing tests pull buffers from a source that waits on a clock passed in by reference: a
 * simulated clock records the requested deadlines without real waiting, and the steady clock shows
 * that a stop from another thread ends a real wait.
 */
#include <gtest/gtest.h>

#include <thread>

#include "dshow/avi/ToneAnalysis.h"
#include "dshow/devices/virtual/audio/PacedToneSource.h"

namespace dshow::test {
namespace {

// The first channel of a PCM buffer as signed 16-bit values.
std::vector<std::int16_t> FirstChannel(const std::vector<std::uint8_t>& bytes, const PcmMode& mode)
{
    std::vector<std::int16_t> samples;
    // 8-bit PCM is unsigned around 128, so 128 becomes 0 and 255 becomes 32512; 16-bit samples are
    // put together low byte first. A trailing partial block is left out.
    for (std::size_t at = 0; at + mode.BlockAlign() <= bytes.size(); at += mode.BlockAlign())
        samples.push_back(mode.bitsPerSample == 8 ? static_cast<std::int16_t>((bytes[at] - 128) * 256)
                                                  : static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
    return samples;
}

TEST(ToneGenerator, IsA440HzToneInEveryMode)
{
    for (const PcmMode& mode : StandardPcmModes()) {
        ToneGenerator tone(mode, 440);
        std::vector<std::uint8_t> bytes(std::size_t{mode.samplesPerSec} * mode.BlockAlign());  // one second
        // Two buffers: the phase must run on across them.
        tone.Fill(std::span(bytes).first(bytes.size() / 2 / mode.BlockAlign() * mode.BlockAlign()));
        // The split is rounded down to a whole block so that no sample is cut in two: 44100 bytes
        // in blocks of 4 split at 22048, not 22050.
        tone.Fill(std::span(bytes).subspan(bytes.size() / 2 / mode.BlockAlign() * mode.BlockAlign()));
        const auto samples = FirstChannel(bytes, mode);
        EXPECT_GT(EnergyShareAt(samples, 0, samples.size(), 440, mode.samplesPerSec), 0.98)
            << mode.samplesPerSec << "x" << mode.bitsPerSample << "x" << mode.channels;
        if (mode.channels == 2) {
            EXPECT_EQ(bytes[mode.BlockAlign() * 10], bytes[mode.BlockAlign() / 2 + mode.BlockAlign() * 10]);
        }
    }
}

// A clock whose time only moves when waited on, and which wakes every wait late.
class LateClock : public PacingClock {
public:
    explicit LateClock(std::chrono::milliseconds lateness) : lateness_(lateness) {}
    TimePoint Now() override { return now_; }
    bool WaitUntil(TimePoint deadline) override
    {
        if (stopped_)
            return false;
        deadlines.push_back(deadline);
        // Taking the later of the two keeps time from running backwards. With 7 ms lateness and a
        // start at 1000 s, a deadline of 1000.010 s returns at 1000.017 s; a source that counted
        // on from there would next ask for 1000.027 s instead of 1000.020 s.
        now_ = std::max(now_, deadline) + lateness_;
        return true;
    }
    void Stop() override { stopped_ = true; }
    void Restart() override { stopped_ = false; }
    std::vector<TimePoint> deadlines;

private:
    TimePoint now_{std::chrono::seconds(1000)};
    std::chrono::milliseconds lateness_;
    bool stopped_ = false;
};

TEST(PacedToneSource, SchedulesEachBufferFromTheStartSoLateWakeUpsDoNotDrift)
{
    LateClock clock(std::chrono::milliseconds(7));
    const PcmMode mode{44100, 16, 2};
    PacedToneSource source(mode, 441, clock);  // 10 ms buffers
    source.Start();
    const auto start = clock.Now();
    std::vector<std::uint8_t> buffer;
    for (int k = 0; k < 500; ++k) {
        std::int64_t time = -1;
        ASSERT_EQ(source.NextBuffer(buffer, time), S_OK);
        // Time stamps are in 100 ns units: 441 frames at 44100 Hz last 10 ms, or 100,000 units.
        EXPECT_EQ(time, k * 100'000);
        ASSERT_EQ(buffer.size(), 441u * 4);
    }
    // Buffer k is due when its last sample is: (k + 1) * 10 ms after the start, however
    // late the previous wake-ups were.
    for (std::size_t k = 0; k < clock.deadlines.size(); ++k)
        ASSERT_EQ(clock.deadlines[k] - start, std::chrono::milliseconds(10) * (k + 1)) << k;
    clock.Stop();
    std::int64_t time = 0;
    EXPECT_EQ(source.NextBuffer(buffer, time), S_FALSE);
}

TEST(PacedToneSource, StopWakesAWaitingSourceOnTheSteadyClock)
{
    SteadyPacingClock clock;
    PacedToneSource source({8000, 8, 1}, 8000 * 60, clock);  // a buffer a minute
    source.Start();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        clock.Stop();
    });
    std::vector<std::uint8_t> buffer;
    std::int64_t time = 0;
    EXPECT_EQ(source.NextBuffer(buffer, time), S_FALSE);
    stopper.join();
    // The next source shares this stopped clock, so the clock must be restarted before it can wait
    // out its 10 ms buffer.
    clock.Restart();
    PacedToneSource quick({8000, 8, 1}, 80, clock);
    quick.Start();
    EXPECT_EQ(quick.NextBuffer(buffer, time), S_OK);
    EXPECT_EQ(buffer.size(), 80u);
}

}  // namespace
}  // namespace dshow::test
