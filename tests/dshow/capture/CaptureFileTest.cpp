// Capture files on disk: a preallocated file written over in place and copied to its
// data size, and a disk that fills up during a capture.
#include "com/OleAuto.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/capture/CaptureRig.h"
#include "dshow/capture/TestCamera.h"
#include "support/MessageWindow.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

namespace capturetest {
namespace {

using namespace std::chrono_literals;
using dshow::test::CountFrames;
using dshow::test::DecodeErrors;
using dshow::test::FileSize;
using dshow::test::ScratchFile;

// Bytes of the RIFF lists at the start of the file ('AVI ' and any 'AVIX' after it).
std::uint64_t AviDataSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t offset = 0;
    for (;;) {
        char id[4];
        std::uint32_t size = 0;
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(&size), 4) || std::memcmp(id, "RIFF", 4) != 0)
            return offset;
        offset += 8 + size + (size & 1);
    }
}

ino_t InodeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(CaptureFile, PreallocatedFileIsWrittenInPlaceAndCopiedToItsDataSize)
{
    constexpr std::uint64_t kPreallocated = 50ull * 1024 * 1024;
    ScratchFile file("preallocated.avi");
    ScratchFile copy("preallocated-copy.avi");
    CaptureRig rig;
    std::u16string name = Utf8ToUtf16(file.Path());
    ASSERT_EQ(rig.builder->AllocCapFile(name.c_str(), kPreallocated), S_OK);
    const ino_t inode = InodeOf(file.Path());
    rig.Build(file.Path());
    ComPtr<IFileSinkFilter2> sink;
    ASSERT_EQ(rig.sink->QueryInterface(IID_IFileSinkFilter2, sink.PutVoid()), S_OK);
    ASSERT_EQ(sink->SetMode(0), S_OK);
    rig.RunUntilDelivered(rig.camera.Get(), 45);
    const long delivered = rig.VideoCounts().delivered;

    EXPECT_EQ(InodeOf(file.Path()), inode);
    EXPECT_EQ(FileSize(file.Path()), kPreallocated);
    const std::uint64_t data = AviDataSize(file.Path());
    EXPECT_GT(data, static_cast<std::uint64_t>(delivered) * kCameraWidth * kCameraHeight * 2);
    EXPECT_LT(data, kPreallocated);

    std::u16string copyName = Utf8ToUtf16(copy.Path());
    ASSERT_EQ(rig.builder->CopyCaptureFile(name.data(), copyName.data(), FALSE, nullptr), S_OK);
    EXPECT_EQ(FileSize(copy.Path()), data);
    EXPECT_EQ(DecodeErrors(copy.Path()), "");
    EXPECT_GT(delivered, 0);
    EXPECT_EQ(CountFrames(copy.Path(), "v:0"), delivered);
}

constexpr UINT kNotifyMessage = WM_APP + 7;

constexpr rlim_t kFileSizeLimit = 4 * 1024 * 1024;

// Runs in a child process whose files may not grow past the limit. The exit code says
// what went wrong: 0 when EC_ERRORABORT with EFBIG reached the window.
int CaptureUntilTheDiskIsFull(const std::string& path)
{
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 10;
    std::signal(SIGXFSZ, SIG_IGN);
    CaptureRig rig;
    rig.Build(path);
    testsupport::MessageWindow window;
    ComPtr<IMediaEventEx> events;
    if (rig.graph->QueryInterface(IID_IMediaEventEx, events.PutVoid()) != S_OK ||
        events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), kNotifyMessage, 0) != S_OK)
        return 11;
    if (FAILED(rig.control->Run()))
        return 12;
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
        winapi::WaitForPostedMessage(50ms);
        winapi::DispatchPostedMessages();
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        while (window.Received() > 0 && events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
            events->FreeEventParams(code, param1, param2);
            if (code == EC_ERRORABORT) {
                rig.control->Stop();
                return static_cast<HRESULT>(param1) == HRESULT_FROM_ERRNO(EFBIG) ? 0 : 13;
            }
        }
    }
    return 14;
}

TEST(CaptureFile, DiskFullReachesTheNotifyWindowAndLeavesAPlayableFile)
{
    ScratchFile file("disk-full.avi");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(CaptureUntilTheDiskIsFull(file.Path()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LE(FileSize(file.Path()), kFileSizeLimit);
    EXPECT_GE(CountFrames(file.Path(), "v:0"), 3);
    EXPECT_EQ(DecodeErrors(file.Path()), "");
}

// Whole raw frames in the file, as the demuxer finds them (a torn last frame does not count).
long WholeRawFrames(const std::string& path)
{
    const std::vector<std::size_t> sizes = dshow::test::PacketSizes(path, "v:0");
    return std::count(sizes.begin(), sizes.end(), std::size_t(kCameraWidth) * kCameraHeight * 2);
}

// Whole raw frames whose bytes are on disk, found by walking the chunks of the 'movi' list
// up to the end of the file (its size in the header may lag behind a killed capture).
long RawFramesOnDisk(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = dshow::test::ReadFile(path);
    auto fourcc = [&](std::size_t at) { return std::string(bytes.begin() + at, bytes.begin() + at + 4); };
    // The size field of the chunk at `at`.
    auto sizeOf = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at + 4, 4);
        return value;
    };
    std::size_t at = 12; // inside RIFF 'AVI '
    while (at + 12 <= bytes.size() && !(fourcc(at) == "LIST" && fourcc(at + 8) == "movi"))
        at += 8 + sizeOf(at) + (sizeOf(at) & 1);
    long frames = 0;
    for (at += 12; at + 8 <= bytes.size();) {
        const std::uint32_t length = sizeOf(at);
        if (at + 8 + length > bytes.size())
            break;
        const std::string id = fourcc(at);
        frames += (id == "00db" || id == "00dc") && length == kCameraWidth * kCameraHeight * 2;
        at += 8 + length + (length & 1);
    }
    return frames;
}

TEST(CaptureFile, CaptureKilledMidWayLeavesItsFramesReadable)
{
    ScratchFile file("killed.avi");
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CaptureRig rig;
        rig.Build(file.Path());
        if (FAILED(rig.control->Run()))
            _exit(1);
        const char ready = 1;
        if (write(started[1], &ready, 1) != 1)
            _exit(2);
        // Capturing until it is killed.
        std::this_thread::sleep_for(testsupport::kHangGuard);
        rig.control->Stop();
        _exit(3);
    }
    char ready = 0;
    ASSERT_EQ(read(started[0], &ready, 1), 1);
    // Killed once a good many frames reached the disk.
    constexpr long kFrames = 60;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        return std::filesystem::exists(file.Path()) &&
               FileSize(file.Path()) >= std::uint64_t{kFrames} * kCameraWidth * kCameraHeight * 2 &&
               RawFramesOnDisk(file.Path()) >= kFrames;
    }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(started[0]);
    close(started[1]);

    // However many frames the capture got to write, every one that reached the disk reads.
    const long onDisk = RawFramesOnDisk(file.Path());
    EXPECT_GT(onDisk, 0);
    EXPECT_EQ(WholeRawFrames(file.Path()), onDisk);
}

} // namespace
} // namespace capturetest
