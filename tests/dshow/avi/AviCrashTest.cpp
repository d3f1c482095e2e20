/*
 * Kills a running capture and checks that the file it leaves can still be read. A forked child
 * writes video and audio in real time and sends its frame count through a pipe after each frame.
 * The parent waits for enough frames, kills the child with SIGKILL so that no cleanup runs, drains
 * the pipe for the last count and compares that with the frames found in the file. This is done
 * for both a new and a preallocated file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/media/avi/CaptureFileAllocator.h"

namespace dshow::test {
namespace {

// Runs in the child: a real-time 30 fps capture with audio that reports each frame
// written on `report` and is killed before it can finish.
[[noreturn]] void CaptureUntilKilled(const std::string& path, PositionedFileSink::Mode mode, int report)
{
    PositionedFileSink sink(path, mode);
    AviWriter writer(sink);
    int video = -1;
    int audio = -1;
    if (writer.AddVideoStream(RawVideo(160, 120, 24), video) != S_OK ||
        writer.AddAudioStream(MakePcmFormat(22050, 16, 1), audio) != S_OK || writer.Begin() != S_OK)
        ::_exit(2);
    const auto frame = MakeDibFrame(160, 120, 24);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 900; ++i) {
        // Each wake-up is counted from the start, so time spent writing does not add up over the
        // frames.
        std::this_thread::sleep_until(start + std::chrono::microseconds(i * 33333));
        const std::int64_t time = std::int64_t{i} * 333333;
        // At 22050 Hz a thirtieth of a second is 735 samples; starting at i * 735 makes the tone
        // run on from one frame to the next.
        if (writer.WriteVideoFrame(video, frame, time, true) != S_OK ||
            writer.WriteAudio(audio, MakeTone(22050, 1, i * 735, 735, 440), time) != S_OK)
            ::_exit(3);
        const int written = i + 1;
        // The count goes out only after both writes have succeeded, so a reported frame has
        // already been handed to the writer.
        if (::write(report, &written, sizeof written) != sizeof written)
            ::_exit(4);
    }
    ::_exit(5);  // the parent kills it long before
}

class KilledCapture : public ::testing::TestWithParam<PositionedFileSink::Mode> {};

TEST_P(KilledCapture, LeavesAFileWithNearlyAllFrames)
{
    ScratchFile file("killed.avi");
    if (GetParam() == PositionedFileSink::Mode::InPlace) {
        ASSERT_EQ(AllocateCaptureFile(file.Path(), 50ull << 20), S_OK);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        CaptureUntilKilled(file.Path(), GetParam(), pipeFds[1]);
    }
    ::close(pipeFds[1]);
    int written = 0;
    int value = 0;
    // 75 frames take about 2.5 seconds. The loop also ends if the child exits early, as the read
    // then meets the end of the pipe.
    while (written < 75 && ::read(pipeFds[0], &value, sizeof value) == sizeof value)
        written = value;
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit codes 2 to 5 from the child would mean that it ended before the signal, and the kill
    // would have tested nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the capture ended by itself: " << status;
    // Counts sent between the last read and the kill are still in the pipe. The parent has closed
    // its own write end, so this loop ends once they are used up.
    while (::read(pipeFds[0], &value, sizeof value) == sizeof value)
        written = value;
    ::close(pipeFds[0]);

    const long readable = CountFrames(file.Path(), "v:0");
    // Integer division rounds the bound down: with 75 frames written, 74 must be readable.
    EXPECT_GE(readable, written * 99 / 100) << "written " << written;
    // The child may have written one more frame and been killed before reporting it.
    EXPECT_LE(readable, written + 1);
    EXPECT_GE(CountFrames(file.Path(), "a:0"), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, KilledCapture,
    ::testing::Values(PositionedFileSink::Mode::Overwrite, PositionedFileSink::Mode::InPlace),
    [](const auto& info) { return info.param == PositionedFileSink::Mode::Overwrite ? "NewFile" : "Preallocated"; });

}  // namespace
}  // namespace dshow::test
