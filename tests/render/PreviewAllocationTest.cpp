// Once a capture graph streams, its streaming threads allocate nothing, counted with malloc
// as well as operator new (the C++ library's, FFmpeg's, libjpeg's and Qt's alike): a camera
// replaying raw, MJPEG or DV pictures → Smart Tee → AVI Mux → File Writer on the capture
// side, and whatever intelligent connect puts in front of the real Video Renderer on the
// preview side, its window painting inside a panel. The window thread's own allocations
// (Qt's paint events) are counted apart and reported.
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/support/AllocationCounter.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/devices/virtual/TestPatternSource.h"
#include "dshow/filters/DvSplitterMediaTypes.h"
#include "dshow/filters/VideoRenderer.h"
#include "dshow/media/codecs/DvEncoder.h"
#include "vcl/ExtCtrls.h"
#include "vcl/VclFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 320, kHeight = 240;
// Media times count units of 100 ns, so UNITS / 50 is 200,000 units, or 20 ms a frame.
constexpr REFERENCE_TIME kFrameInterval = UNITS / 50;
constexpr int kPictures = 4;

struct Camera {
    dshow::MediaType type;
    std::vector<std::vector<BYTE>> pictures;
};

// The pictures are rendered before the graph exists, so that drawing them cannot add to the
// allocations counted while it streams.
Camera RawCamera()
{
    dshow::TestPattern pattern(kWidth, kHeight);
    Camera camera{dshow::MakeVideoType(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16,
                                       dshow::DescribeVideoSubtype(MEDIASUBTYPE_YUY2).compression, kFrameInterval),
                  {}};
    for (std::uint32_t i = 0; i < kPictures; ++i) {
        camera.pictures.emplace_back(dshow::ImageSize(dshow::VideoSubtype::YUY2, kWidth, kHeight));
        pattern.RenderYuy2(i, camera.pictures.back().data());
    }
    return camera;
}

// When the pattern source cannot be created the loop does not run and the camera comes back
// without pictures, which the test's check of the picture count reports.
Camera MjpegCamera()
{
    auto source = dshow::TestPatternSource::Create(dshow::VideoSubtype::MJPG, kWidth, kHeight);
    Camera camera{dshow::MakeVideoType(MEDIASUBTYPE_MJPG, kWidth, kHeight, 24,
                                       dshow::DescribeVideoSubtype(MEDIASUBTYPE_MJPG).compression, kFrameInterval),
                  {}};
    for (std::uint32_t i = 0; source && i < kPictures; ++i) {
        // The compressed size is known only after rendering, so the buffer starts at the largest
        // possible size and is then cut to the bytes that Render returned.
        std::vector<BYTE> jpeg(source->MaxFrameSize());
        jpeg.resize(source->Render(i, jpeg.data(), jpeg.size()));
        camera.pictures.push_back(std::move(jpeg));
    }
    return camera;
}

// Uses the DV frame size rather than kWidth x kHeight; only the panel keeps the smaller size. A
// missing encoder or a frame that fails to encode leaves fewer than kPictures pictures, and the
// test stops on that count before it builds a graph.
Camera DvCamera()
{
    Camera camera{dshow::DvInterleavedType(), {}};
    std::unique_ptr<dshow::DvEncoder> encoder;
    if (FAILED(dshow::DvEncoder::Create(dshow::RawPixelFormat::Yuy2, encoder)))
        return camera;
    dshow::TestPattern pattern(dshow::dv::kWidth, dshow::dv::kHeight);
    std::vector<BYTE> picture(dshow::ImageSize(dshow::VideoSubtype::YUY2, dshow::dv::kWidth, dshow::dv::kHeight));
    // Each interleaved DV frame carries sound as well as a picture, so the encoder is given one
    // frame's worth of zero samples.
    const std::vector<BYTE> silence(dshow::dv::kAudioBytesPerFrame);
    for (std::uint32_t i = 0; i < kPictures; ++i) {
        pattern.RenderYuy2(i, picture.data());
        std::vector<BYTE> frame;
        if (SUCCEEDED(encoder->EncodeFrame(picture, silence, frame)))
            camera.pictures.push_back(std::move(frame));
    }
    return camera;
}

struct Case {
    const char* name;
    // A function rather than a finished Camera, so that the pictures are made when the case runs
    // and not while the test cases are being registered.
    Camera (*camera)();
    // libavcodec hands every frame it decodes small reference records it allocates itself:
    // one for the packet it takes, three for its bookkeeping of the decoded frame, one for
    // the picture memory the DV decoder lends it (5 per frame). Raw and MJPEG frames are
    // decoded without libavcodec.
    std::size_t allowedPerPreviewedFrame;
};

class PreviewAllocation : public VclFixture, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        VclFixture::SetUp();
        form = new TForm(app.get());
        form->SetBounds(0, 0, 400, 320);
        panel = new TPanel(form);
        panel->Parent = form;
        panel->SetBounds(10, 10, kWidth, kHeight);
        form->Show();
    }
    // The graph goes first, while the panel that owns its video window still exists and before its
    // output file is removed. The base class takes the application down last.
    void TearDown() override
    {
        graph.reset();
        std::filesystem::remove(file);
        VclFixture::TearDown();
    }

    // Optional so that the test can create it after RegisterClasses and TearDown can destroy it at
    // a chosen point.
    std::optional<devicetest::CaptureGraph> graph;
    // The process id keeps test processes running at the same time from writing to one file. The
    // cases within a process share the name, and TearDown removes the file between them.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("preview_allocation_" + std::to_string(getpid()) + ".avi");
    TForm* form = nullptr;
    TPanel* panel = nullptr;
};

TEST_P(PreviewAllocation, StreamingThreadsAllocateNothing)
{
    ASSERT_TRUE(CountsMalloc()) << "a sanitizer build counts operator new only";
    const Camera camera = GetParam().camera();
    // Catches a camera helper that failed part way; a short list would otherwise be replayed as if
    // it were the whole case.
    ASSERT_EQ(camera.pictures.size(), std::size_t{kPictures});
    dshow::RegisterClasses();
    graph.emplace();

    // The source takes its interval in microseconds, hence the division by 10: 200,000 units of
    // 100 ns become 20,000 µs.
    auto source = MakeComObject<dshow::test::TestSource>(
        std::vector<dshow::MediaType>{camera.type},
        std::chrono::microseconds(kFrameInterval / 10));
    source->Out().ReplayFrames(camera.pictures);
    ComPtr<IBaseFilter> tee, renderer, mux;
    ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, tee.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               renderer.PutVoid()),
              S_OK);
    ASSERT_EQ(graph->Add(source.Get(), u"Camera"), S_OK);
    ASSERT_EQ(graph->Add(tee.Get(), u"Smart Tee"), S_OK);
    ASSERT_EQ(graph->Add(renderer.Get(), u"Video Renderer"), S_OK);
    // The builder creates the mux and file writer and hands back the mux, which RenderStream below
    // needs as the end of the capture branch.
    ASSERT_EQ(graph->builder->SetOutputFileName(&MEDIASUBTYPE_Avi, Utf8ToUtf16(file.string()).c_str(),
                                                mux.Put(), nullptr),
              S_OK);
    ASSERT_EQ(graph->graph->Connect(&source->Out(), devicetest::PinNamed(tee.Get(), u"Input").Get()), S_OK);
    ASSERT_EQ(graph->builder->RenderStream(nullptr, nullptr, devicetest::PinNamed(tee.Get(), u"Capture").Get(),
                                           nullptr, mux.Get()),
              S_OK);
    ASSERT_EQ(graph->graph->Connect(devicetest::PinNamed(tee.Get(), u"Preview").Get(),
                                    devicetest::PinNamed(renderer.Get(), u"In").Get()),
              S_OK);

    ComPtr<IVideoWindow> videoWindow = renderer.As<IVideoWindow>();
    // The owner is set before the position, so that 0, 0 means the panel's corner and not the
    // screen's.
    ASSERT_EQ(videoWindow->put_Owner(reinterpret_cast<OAHWND>(panel->Handle())), S_OK);
    ASSERT_EQ(videoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
    ASSERT_EQ(videoWindow->SetWindowPosition(0, 0, kWidth, kHeight), S_OK);
    ASSERT_EQ(videoWindow->put_Visible(OATRUE), S_OK);
    // The two branches are counted separately: pictures published to the window here, and samples
    // the camera pin delivered through IAMDroppedFrames below. Waiting on both keeps a stalled
    // branch from passing unnoticed.
    auto& frames = dynamic_cast<dshow::VideoRenderer&>(*renderer.Get()).Frames();
    ComPtr<IAMDroppedFrames> captured = ComPtr<IPin>(&source->Out()).As<IAMDroppedFrames>();
    auto capturedFrames = [&] {
        LONG delivered = 0;
        captured->GetNumNotDropped(&delivered);
        return delivered;
    };

    ASSERT_EQ(graph->control->Run(), S_OK);
    // Warm-up: pools, decoders, the file's first chunks and the window's first paints.
    ASSERT_TRUE(RunUntil([&] { return frames.FramesPublished() >= 30 && capturedFrames() >= 30; }));

    // Both allocation counts are read on the window thread, which runs this test body and
    // RunUntil. The difference between them is therefore what the other threads allocated.
    const std::size_t allBefore = AllocationCount();
    const std::size_t windowBefore = AllocationCountOnThisThread();
    const std::uint64_t shownBefore = frames.FramesPublished();
    const LONG capturedBefore = capturedFrames();
    // At least 20 more frames on each side, about 400 ms at 20 ms a frame. The limit below uses
    // the number really shown, since more may arrive before the loop notices.
    EXPECT_TRUE(RunUntil([&] {
        return frames.FramesPublished() >= shownBefore + 20 && capturedFrames() >= capturedBefore + 20;
    }));
    const std::size_t all = AllocationCount() - allBefore;
    const std::size_t windowThread = AllocationCountOnThisThread() - windowBefore;
    const std::uint64_t shown = frames.FramesPublished() - shownBefore;
    const LONG capturedMeanwhile = capturedFrames() - capturedBefore;
    ASSERT_EQ(graph->control->Stop(), S_OK);

    // The allowance grows with the previewed frames: 20 DV frames permit 5 * 20 = 100 allocations,
    // while raw and MJPEG permit none however many frames were shown.
    EXPECT_LE(all - windowThread, GetParam().allowedPerPreviewedFrame * shown)
        << "allocations on the streaming threads over " << capturedMeanwhile << " captured and " << shown
        << " previewed frames";
    std::printf("%s: %zu allocations on the streaming threads, %zu on the window thread, over %ld captured and "
                "%llu previewed frames\n",
                GetParam().name, all - windowThread, windowThread, static_cast<long>(capturedMeanwhile),
                static_cast<unsigned long long>(shown));
    // Checked after Stop. An empty file would mean that the capture branch was counted without
    // writing anything.
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, PreviewAllocation,
                         testing::Values(Case{"raw YUY2", RawCamera, 0}, Case{"MJPEG", MjpegCamera, 0},
                                         Case{"DV", DvCamera, 5}),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Test names may not contain spaces, so "raw YUY2" needs another
                             // name; the other two serve as they are.
                             return std::string(info.param.name) == "raw YUY2" ? std::string("Raw")
                                                                                : std::string(info.param.name);
                         });

} // namespace
