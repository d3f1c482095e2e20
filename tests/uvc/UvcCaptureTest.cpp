// A minute of capture from the USB camera's MJPEG 1280x720 mode with sound from the
// kernel's loopback sound card, through the capture control with no compressor: the file
// holds the camera's JPEGs byte for byte (stream "mjpeg", no re-encoding), every frame the
// camera delivered, and plays cleanly in ffprobe and ffmpeg.
#include "uvc/UvcControlFixture.h"

#include "dshow/avi/MediaProbe.h"
#include "uvc/camera/CameraPictures.h"
#include "vcap/DeviceCatalogue.h"

#include <cstdio>
#include <optional>
#include <sstream>

namespace uvctest {
namespace {

using dshow::test::RunCommand;

constexpr int kSeconds = 60;

TEST_F(OnTheEmulatedCamera, AMinuteOfMjpegWithSoundHoldsTheCamerasJpegsAsTheyCame)
{
    dshow::test::ScratchFile tone("uvc-tone.wav");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t " +
                         std::to_string(kSeconds + 30) + " -c:a pcm_s16le " + tone.Path())
                  .exitCode,
              0);
    dshow::test::ScratchFile file("uvc-capture.avi");
    cap = NewControl();
    cap->WantAudio = true;
    cap->WantCapture = true;
    cap->CaptureFileName = file.Path();
    cap->UseTimeLimit = true;
    cap->TimeLimit = kSeconds;
    ASSERT_TRUE(cap->Init());
    std::string loopback;
    for (const auto& device : AudioDevices)
        if (device->FriendlyName.rfind("Loopback", 0) == 0 && loopback.empty())
            loopback = device->DisplayName;
    ASSERT_FALSE(loopback.empty()) << "no loopback sound card";
    cap->ChooseDevices(EmulatedCamera::kName, loopback, false);
    const uvccamera::FrameSize& size = uvccamera::FrameSizes()[0];
    ASSERT_EQ(size.encoding, uvccamera::Encoding::Mjpeg);
    ASSERT_EQ(size.width, 1280);
    const int mode = ModeIndex(size);
    ASSERT_GE(mode, 0);
    ASSERT_TRUE(cap->SetVCapMode(mode));
    // The loopback card records in the format the tone plays in.
    int sound = -1;
    for (int i = 0; i < cap->GetACapModeCount() && sound < 0; ++i) {
        const TACapMode offered = cap->GetACapModes(i);
        if (offered.SampleRate == 48000 && offered.SampleSize == 16 && offered.Channels == 2)
            sound = i;
    }
    ASSERT_GE(sound, 0);
    ASSERT_TRUE(cap->SetACapMode(sound));
    // The tone into both loopback devices, so that either capture end hears it; once the
    // capture end runs in the tone's format, which the loopback card makes both ends share.
    dshow::test::BackgroundCommand player0("aplay -q -D hw:Loopback,0,0 " + tone.Path());
    dshow::test::BackgroundCommand player1("aplay -q -D hw:Loopback,1,0 " + tone.Path());

    // The camera's drop count is read as the capture stops: the preview that starts again
    // afterwards runs the camera afresh and counts from zero.
    std::optional<long> droppedAtStop;
    cap->OnStopCapture = [&](TObject*) { droppedAtStop = DroppedByCamera(); };
    ASSERT_TRUE(cap->StartCapture(false));
    const long droppedBefore = DroppedByCamera();
    ASSERT_GE(droppedBefore, 0);
    ASSERT_TRUE(Pump([&] { return !cap->Capturing; }, (kSeconds + 120) * 1000)) << "the time limit stops it";
    ASSERT_TRUE(droppedAtStop) << "the capture was not saved";
    const long dropped = *droppedAtStop - droppedBefore;
    const long captured = cap->FramesCaptured;
    cap->StopPreview();

    EXPECT_EQ(dshow::test::ProbeStream(file.Path(), "v:0", "codec_name"), "mjpeg");
    EXPECT_EQ(dshow::test::ProbeStream(file.Path(), "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(dshow::test::DecodeErrors(file.Path()), "");

    // The packets are the camera's frames, in order, with nothing but counted drops between.
    const std::vector<std::size_t> sizes = dshow::test::PacketSizes(file.Path(), "v:0");
    FILE* packets = ::popen(("ffmpeg -nostdin -v error -i " + dshow::test::Quote(file.Path()) +
                             " -map 0:v:0 -c copy -f rawvideo -")
                                .c_str(),
                            "r");
    ASSERT_TRUE(packets);
    uvccamera::CameraPictures camera(size);
    camera.Adjust(uvccamera::AdjustmentsOf(uvccamera::Controls()));
    std::vector<std::uint8_t> packet;
    std::optional<std::uint32_t> first, previous;
    long missing = 0, compared = 0;
    std::ostringstream gaps;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        packet.resize(sizes[i]);
        ASSERT_EQ(std::fread(packet.data(), 1, packet.size(), packets), packet.size());
        const std::optional<std::uint32_t> frame = CameraPictureCheck::FrameOfJpeg(packet.data(), packet.size());
        ASSERT_TRUE(frame) << "packet " << i << " is no frame of the camera";
        if (previous) {
            ASSERT_GT(*frame, *previous) << "packet " << i;
            if (*frame != *previous + 1) {
                missing += long(*frame - *previous) - 1;
                gaps << " " << *previous << ".." << *frame;
            }
        }
        if (!first)
            first = frame;
        previous = frame;
        if (i % 40 == 0) { // a sample, byte for byte
            EXPECT_TRUE(packet == camera.Render(*frame)) << "frame " << *frame << " is not as the camera sent it";
            ++compared;
        }
    }
    ::pclose(packets);
    std::cout << kSeconds << " s of MJPEG 1280x720: " << sizes.size() << " frames in the file (" << *first << ".."
              << *previous << "), " << captured << " captured at the last count, " << missing << " missing, "
              << dropped << " dropped (gaps:" << gaps.str() << "); " << compared << " compared byte for byte\n";
    EXPECT_GE(long(sizes.size()), captured);
    EXPECT_LE(missing, dropped) << "frames missing from the file that nothing counted as dropped";
}

} // namespace
} // namespace uvctest
