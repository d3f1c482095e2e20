// A raw 1920×1080 RGB24 capture from the virtual camera through the real graph, long
// enough to pass 1 GiB: beyond the first RIFF the file goes on in OpenDML extensions and
// must still play to its last frame.
#include "com/OleAuto.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/core/DShow.h"
#include "dshow/devices/virtual/VirtualCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace capturetest {
namespace {

using namespace std::chrono_literals;
using dshow::test::CountFrames;
using dshow::test::DecodeErrors;
using dshow::test::FileSize;
using dshow::test::ProbeStream;
using dshow::test::ScratchFile;

constexpr std::uint64_t kOneGib = 1ull << 30;

TEST(LargeCapture, RawHdCapturePastOneGibPlaysToTheEnd)
{
    devicetest::CaptureGraph capture;
    IGraphBuilder* graph = capture.graph.Get();
    ICaptureGraphBuilder2* builder = capture.builder.Get();
    IMediaControl* control = capture.control.Get();
    ComPtr<IBaseFilter> camera(new dshow::VirtualCamera());
    ASSERT_EQ(graph->AddFilter(camera.Get(), u"Camera"), S_OK);

    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), IID_IAMStreamConfig,
                                     config.PutVoid()),
              S_OK);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    bool chosen = false;
    std::vector<BYTE> caps(static_cast<std::size_t>(size));
    for (int i = 0; i < count && !chosen; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        ASSERT_EQ(config->GetStreamCaps(i, &type, caps.data()), S_OK);
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        if (type->subtype == MEDIASUBTYPE_RGB24 && info->bmiHeader.biWidth == 1920 &&
            info->bmiHeader.biHeight == 1080) {
            ASSERT_EQ(config->SetFormat(type), S_OK);
            chosen = true;
        }
        dshow::DeleteMediaTypeRecord(type);
    }
    ASSERT_TRUE(chosen);

    ScratchFile file("capture-past-1gib.avi"); // removed when the test ends
    const std::u16string name = Utf8ToUtf16(file.Path());
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, name.c_str(), mux.Put(), nullptr), S_OK);
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, mux.Get()), S_OK);

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // 6 MiB a frame: at 30 frames per second 1 GiB takes about six seconds; a loaded
    // machine drops frames and takes longer.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return FileSize(file.Path()) >= kOneGib + kOneGib / 8; },
                                       3 * testsupport::kHangGuard));
    ASSERT_EQ(control->Stop(), S_OK);

    ComPtr<IAMDroppedFrames> counters;
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), IID_IAMDroppedFrames,
                                     counters.PutVoid()),
              S_OK);
    LONG delivered = 0;
    counters->GetNumNotDropped(&delivered);

    ASSERT_GT(FileSize(file.Path()), kOneGib);
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "codec_name"), "rawvideo");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "width"), "1920");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "height"), "1080");
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    // Every frame, those past the first RIFF included, decodes.
    const long frames = CountFrames(file.Path(), "v:0");
    EXPECT_GT(frames, static_cast<long>(kOneGib / (1920 * 1080 * 3)));
    EXPECT_EQ(frames, delivered);
}

} // namespace
} // namespace capturetest
