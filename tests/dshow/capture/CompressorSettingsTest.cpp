// The video compressor's settings: chosen in its configuration dialog, carried as state
// bytes to another compressor, and visible in what it writes.
#include "dshow/avi/MediaProbe.h"
#include "dshow/capture/CaptureRig.h"
#include "dshow/filters/VideoCompressor.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <numeric>

namespace capturetest {
namespace {

using namespace std::chrono_literals;
using dshow::test::ScratchFile;

// Bytes of coded video in the file, as ffprobe counts its packets.
std::uint64_t VideoBytes(const std::string& path)
{
    const std::vector<std::size_t> sizes = dshow::test::PacketSizes(path, "v:0");
    // The uint64_t start value sets the type of the sum; a plain 0 would make accumulate add in
    // int.
    return std::accumulate(sizes.begin(), sizes.end(), std::uint64_t(0));
}

// Walks the encoder list instead of assuming MJPEG is in it. The result stays null when no entry
// matches, so each test asserts on the first compressor it makes.
ComPtr<IAMVfwCompressDialogs> NewMjpegCompressor()
{
    ComPtr<IAMVfwCompressDialogs> dialogs;
    for (const auto& encoder : dshow::AvailableVideoEncoders())
        if (encoder.codec == dshow::VideoCodec::Mjpeg) {
            EXPECT_EQ(dshow::CreateVideoCompressor(encoder, IID_IAMVfwCompressDialogs, dialogs.PutVoid()), S_OK);
        }
    return dialogs;
}

std::vector<BYTE> StateOf(IAMVfwCompressDialogs* dialogs)
{
    // The first call passes no buffer and only asks for the size; the second fills a vector of
    // that size. States can then be compared as whole vectors.
    int size = 0;
    EXPECT_EQ(dialogs->GetState(nullptr, &size), S_OK);
    std::vector<BYTE> state(static_cast<std::size_t>(size));
    EXPECT_EQ(dialogs->GetState(state.data(), &size), S_OK);
    return state;
}

// Bytes of a coded frame on average over a short capture.
std::uint64_t CapturedBytesPerFrame(IAMVfwCompressDialogs* compressor)
{
    ScratchFile file("compressor-settings.avi");
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(compressor->QueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    CaptureRig rig;
    rig.Build(file.Path(), filter.Get());
    rig.RunUntilDelivered(rig.camera.Get(), 30);
    const long frames = dshow::test::CountFrames(file.Path(), "v:0");
    EXPECT_GT(frames, 0);
    // EXPECT_GT records a failure but lets the function go on, so an empty capture must not reach
    // the division.
    return frames > 0 ? VideoBytes(file.Path()) / static_cast<std::uint64_t>(frames) : 0;
}

TEST(CompressorSettings, DialogChoiceTravelsAsStateAndShowsInTheFileSize)
{
    testsupport::ScriptedDialogs dialogs;
    winapi::ScopedDialogService scope(dialogs);
    ComPtr<IAMVfwCompressDialogs> configured = NewMjpegCompressor();
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->ShowDialog(VfwCompressDialog_QueryConfig, nullptr), S_OK);

    // Quality 50 is typed in but the dialog is cancelled, so S_FALSE must come back and the 50
    // must not reach the state read next.
    dialogs.ExpectPresses({{testsupport::DialogButton::Cancel, {testsupport::SetValue("Quality", 50)}}});
    EXPECT_EQ(configured->ShowDialog(VfwCompressDialog_Config, nullptr), S_FALSE);
    const std::vector<BYTE> defaults = StateOf(configured.Get());
    dialogs.ExpectPresses({{testsupport::DialogButton::Ok,
                            {testsupport::SetValue("Quality", 2), testsupport::SetValue("Key frame every (frames)", 10)}}});
    ASSERT_EQ(configured->ShowDialog(VfwCompressDialog_Config, nullptr), S_OK);
    // One request for Cancel and one for Ok: the QueryConfig call above must not have opened a
    // dialog, or there would be three.
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_EQ(dialogs.Requests()[0].kind, winapi::DialogKind::DeviceDialog);
    EXPECT_EQ(dialogs.Requests()[0].fields.size(), 2u);
    EXPECT_TRUE(dialogs.Mistakes().empty());

    const std::vector<BYTE> lowQuality = StateOf(configured.Get());
    ComPtr<IAMVfwCompressDialogs> restored = NewMjpegCompressor();
    // This compressor has never shown a dialog, so its state is the true default. The comparison
    // has to come before SetState.
    EXPECT_EQ(StateOf(restored.Get()), defaults) << "Cancel changed nothing";
    // If both states were equal, the transfer below would prove nothing.
    ASSERT_NE(lowQuality, defaults);
    std::vector<BYTE> state = lowQuality;
    ASSERT_EQ(restored->SetState(state.data(), static_cast<int>(state.size())), S_OK);
    EXPECT_EQ(StateOf(restored.Get()), lowQuality);

    // The restored compressor got quality 2 through the state bytes alone, so small frames here
    // show that SetState reaches the encoder.
    const std::uint64_t small = CapturedBytesPerFrame(restored.Get());
    const std::uint64_t large = CapturedBytesPerFrame(NewMjpegCompressor().Get());
    EXPECT_GT(small, 0u);
    // The margin is half as much again: with small at 1000 bytes, large must be above 1500.
    EXPECT_GT(large, small * 3 / 2) << "quality 2 gave " << small << " bytes, the default " << large;
}

TEST(CompressorSettings, UnknownOrShortStateIsRefusedWithoutChange)
{
    ComPtr<IAMVfwCompressDialogs> compressor = NewMjpegCompressor();
    ASSERT_TRUE(compressor);
    const std::vector<BYTE> before = StateOf(compressor.Get());
    std::vector<BYTE> unknownVersion = before;
    // Changing the first byte by one is enough to make the state unknown; a 255 would wrap to 0
    // and still differ.
    unknownVersion[0] = static_cast<BYTE>(before[0] + 1);
    std::vector<BYTE> shortState(before.begin(), before.end() - 1);
    for (std::vector<BYTE>* state : {&unknownVersion, &shortState}) {
        EXPECT_EQ(compressor->SetState(state->data(), static_cast<int>(state->size())), E_INVALIDARG);
        // Checked after each refusal, so a state applied in part before the error would show.
        EXPECT_EQ(StateOf(compressor.Get()), before);
    }
}

} // namespace
} // namespace capturetest
