/*
 * Checks the life of a capture file on disk: reserving its space, capturing into it in place or
 * over it, and copying out just the recorded part. CaptureInto produces the recordings and
 * RiffLength reads from their header how long the data is, which the tests compare with the size
 * on disk. Failure cases look at what is left behind as well as at the returned code.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/media/avi/CaptureFileAllocator.h"
#include "dshow/media/avi/CaptureFileCopier.h"
#include "dshow/media/avi/RiffBytes.h"

namespace dshow::test {
namespace {

constexpr std::uint64_t kPreallocated = 50ull << 20;

// Returns void because the ASSERT macros need it. A fatal failure leaves only this helper, and the
// calling test runs on. Each frame adds 320 * 240 * 3 = 230,400 bytes of pixels.
void CaptureInto(const std::string& path, PositionedFileSink::Mode mode, int frames)
{
    PositionedFileSink sink(path, mode);
    AviWriter writer(sink);
    int video = -1;
    ASSERT_EQ(writer.AddVideoStream(RawVideo(320, 240, 24), video), S_OK);
    ASSERT_EQ(writer.Begin(), S_OK);
    const auto frame = MakeDibFrame(320, 240, 24);
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(writer.WriteVideoFrame(video, frame, i * 333333, true), S_OK);
    ASSERT_EQ(writer.Finish(), S_OK);
    ASSERT_EQ(sink.Close(), S_OK);
}

// The size field at byte 4 leaves out the 8 bytes of tag and size before the data, hence the 8
// added. Only the first RIFF is measured, and a file too short for a header gives 0.
std::uint64_t RiffLength(const std::string& path)
{
    const auto bytes = ReadFile(path);
    return bytes.size() < 8 ? 0 : 8 + riff::ReadLe32(bytes, 4);
}

TEST(CaptureFile, PreallocatedFileIsWrittenInPlaceAndCopiedToItsDataSize)
{
    ScratchFile capture("prealloc.avi");
    ScratchFile copy("copy.avi");
    ASSERT_EQ(AllocateCaptureFile(capture.Path(), kPreallocated), S_OK);
    struct stat before {};
    ASSERT_EQ(::stat(capture.Path().c_str(), &before), 0);
    EXPECT_EQ(FileSize(capture.Path()), kPreallocated);

    CaptureInto(capture.Path(), PositionedFileSink::Mode::InPlace, 30);
    struct stat after {};
    ASSERT_EQ(::stat(capture.Path().c_str(), &after), 0);
    // The same inode shows that the reserved file itself was written, not a new one put in its
    // place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(FileSize(capture.Path()), kPreallocated) << "the preallocated file was truncated";
    const std::uint64_t dataSize = RiffLength(capture.Path());
    EXPECT_GT(dataSize, 30u * 320 * 240 * 3);
    EXPECT_LT(dataSize, kPreallocated);

    std::vector<int> progress;
    ASSERT_EQ(CopyCaptureFile(capture.Path(), copy.Path(),
                              [&](int percent) {
                                  progress.push_back(percent);
                                  return true;
                              }),
              S_OK);
    // The copy drops the unused rest of the 50 MiB and ends where the RIFF data ends.
    EXPECT_EQ(FileSize(copy.Path()), dataSize);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(DecodeErrors(copy.Path()), "");
    EXPECT_EQ(CountFrames(copy.Path(), "v:0"), 30);
}

TEST(CaptureFile, OverwriteModeReplacesALargerFile)
{
    ScratchFile capture("overwrite.avi");
    ASSERT_EQ(AllocateCaptureFile(capture.Path(), kPreallocated), S_OK);
    CaptureInto(capture.Path(), PositionedFileSink::Mode::Overwrite, 5);
    EXPECT_EQ(FileSize(capture.Path()), RiffLength(capture.Path()));
}

TEST(CaptureFile, CopyCanBeCancelledAndLeavesNoPartialFile)
{
    ScratchFile capture("cancel-src.avi");
    ScratchFile copy("cancel-dst.avi");
    CaptureInto(capture.Path(), PositionedFileSink::Mode::Overwrite, 120);  // several copy blocks
    int calls = 0;
    // The first call goes on whatever the percentage; the second returns false unless it still
    // reports 0. S_FALSE is a success code, so a SUCCEEDED test would not tell a cancelled copy
    // from a finished one.
    EXPECT_EQ(CopyCaptureFile(capture.Path(), copy.Path(), [&](int percent) { return ++calls < 2 || percent == 0; }),
              S_FALSE);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(::access(copy.Path().c_str(), F_OK), 0);
}

TEST(CaptureFile, CopyRefusesWhatItCannotUse)
{
    ScratchFile capture("refuse-src.avi");
    ScratchFile copy("refuse-dst.avi");
    CaptureInto(capture.Path(), PositionedFileSink::Mode::Overwrite, 2);
    EXPECT_EQ(CopyCaptureFile("/nonexistent/x.avi", copy.Path(), {}), E_INVALIDARG);
    EXPECT_EQ(CopyCaptureFile(capture.Path(), "/nonexistent/dir/y.avi", {}), E_INVALIDARG);
    // Copying a file onto itself would truncate the only copy of the capture.
    const auto original = FileSize(capture.Path());
    EXPECT_EQ(CopyCaptureFile(capture.Path(), capture.Path(), {}), E_INVALIDARG);
    EXPECT_EQ(FileSize(capture.Path()), original);

    ScratchFile zeros("zeros.avi");
    ASSERT_EQ(AllocateCaptureFile(zeros.Path(), 4096), S_OK);  // preallocated, never captured into
    // The file has a size but no RIFF header to take a data length from; that gives E_FAIL, where
    // unusable paths give E_INVALIDARG.
    EXPECT_EQ(CopyCaptureFile(zeros.Path(), copy.Path(), {}), E_FAIL);
    EXPECT_NE(::access(copy.Path().c_str(), F_OK), 0);
}

TEST(CaptureFile, AllocationFailsWhereTheFileCannotBeWritten)
{
    EXPECT_TRUE(FAILED(AllocateCaptureFile("/proc/version", 2048)));  // read-only, even for root
    EXPECT_EQ(AllocateCaptureFile("/nonexistent/dir/z.avi", 10), HRESULT_FROM_ERRNO(ENOENT));
}

TEST(CaptureFile, AFailedAllocationLeavesNoFileAndNoSpaceTaken)
{
    // A failed call must remove the file it would have created, yet leave one that was there
    // before at its old size.
    ScratchFile fresh("failed.avi");
    ScratchFile existing("existing.avi");
    ASSERT_EQ(AllocateCaptureFile(existing.Path(), 4096), S_OK);
    struct statvfs disk {};
    ASSERT_EQ(::statvfs("/tmp", &disk), 0);
    // statvfs counts f_blocks in units of f_frsize, not f_bsize.
    const std::uint64_t wholeDisk = static_cast<std::uint64_t>(disk.f_blocks) * disk.f_frsize;
    // More than the disk holds is refused before anything is reserved; more than any file
    // may hold (4 PiB) fails when the file is sized.
    for (std::uint64_t size : {std::uint64_t{2 * wholeDisk}, std::uint64_t{0xFFFFFFFFull << 20}}) {
        EXPECT_TRUE(FAILED(AllocateCaptureFile(fresh.Path(), size))) << size;
        EXPECT_NE(::access(fresh.Path().c_str(), F_OK), 0) << size;
        EXPECT_TRUE(FAILED(AllocateCaptureFile(existing.Path(), size))) << size;
        EXPECT_EQ(FileSize(existing.Path()), 4096u) << size;
    }
}

TEST(CaptureFile, AllocationShrinksAndGrowsToTheExactSizeWithTheSpaceReserved)
{
    ScratchFile file("resize.avi");
    // Each size starts from the file left by the one before: shrink, empty, then grow from
    // nothing. st_blocks counts 512-byte units, so 5000 bytes need at least 10 of them; a sparse
    // file would show fewer.
    for (std::uint64_t size : {3ull << 20, 1ull << 20, 0ull, 5000ull}) {
        ASSERT_EQ(AllocateCaptureFile(file.Path(), size), S_OK);
        struct stat info {};
        ASSERT_EQ(::stat(file.Path().c_str(), &info), 0);
        EXPECT_EQ(std::uint64_t(info.st_size), size);
        EXPECT_GE(std::uint64_t(info.st_blocks) * 512, size) << "the space is reserved";
    }
}

}  // namespace
}  // namespace dshow::test
