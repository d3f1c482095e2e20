// The MJPEG decoder: camera JPEG frames become bottom-up RGB pictures, corrupt frames are
// dropped, and intelligent connect finds it for MJPG sources.
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/Errors.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/core/support/TestRig.h"
#include "support/FrameCounterReader.h"
#include "dshow/devices/virtual/TestPatternSource.h"
#include "dshow/filters/FilterGuids.h"
#include "dshow/filters/MjpegDecoderFilter.h"
#include "dshow/filters/support/PatternFrames.h"
#include "dshow/filters/support/PushSource.h"
#include "dshow/filters/support/RecordingCallback.h"
#include "dshow/filters/support/RecordingSink.h"

#include <gtest/gtest.h>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

// Camera-like MJPG frames of the test pattern.
class JpegFrames {
public:
    JpegFrames(int width, int height) : source_(*TestPatternSource::Create(VideoSubtype::MJPG, width, height)) {}

    std::vector<BYTE> Frame(std::uint32_t number)
    {
        // The length of a JPEG varies with its picture, so the buffer starts at the largest size
        // and is then cut to the length Render returns.
        std::vector<BYTE> jpeg(source_.MaxFrameSize());
        jpeg.resize(source_.Render(number, jpeg.data(), jpeg.size()));
        return jpeg;
    }
    LONG MaxFrameSize() const { return static_cast<LONG>(source_.MaxFrameSize()); }
    const TestPattern& Pattern() { return source_.Pattern(); }

private:
    TestPatternSource source_;
};

// A source pushing camera frames through the decoder to a sink, running.
struct DecoderChain {
    // The sink accepts the output subtype alone, so it decides which of the decoder's types the
    // connection ends with. The category is passed on to the source, whose output has none unless
    // a test asks for one.
    DecoderChain(const JpegFrames& jpeg, int width, int height, VideoSubtype output,
                 std::optional<GUID> category = std::nullopt)
        : source(MakeComObject<PushSource>(std::vector<MediaType>{PictureType(VideoSubtype::MJPG, width, height)},
                                           jpeg.MaxFrameSize(), category)),
          sink(MakeComObject<RecordingSink>(RecordingSink::SubtypeOnly(GuidOfVideoSubtype(output))))
    {
        rig.Add(*source, u"Source");
        rig.Add(*decoder, u"Decoder");
        rig.Add(*sink, u"Sink");
    }
    // A fatal assertion returns only from this method, not from the test that called it, so
    // callers check HasFatalFailure before they go on. The decoder's input is connected first
    // because the types its output offers follow from the input's type.
    void Run()
    {
        ASSERT_EQ(source->Out().Connect(&decoder->Input(), nullptr), S_OK);
        ASSERT_EQ(decoder->Output().Connect(&sink->Input(), nullptr), S_OK);
        ASSERT_EQ(rig.Pause(), S_OK);
        ASSERT_EQ(rig.Run(), S_OK);
    }

    ComPtr<PushSource> source;
    ComPtr<MjpegDecoderFilter> decoder = MakeComObject<MjpegDecoderFilter>();
    ComPtr<RecordingSink> sink;
    // Last member, so destroyed first, while the pointers above still hold the filters.
    TestRig rig;
};

struct DecodeCase {
    int width;
    int height;
    VideoSubtype output;
};

class MjpegDecoderPictures : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MjpegDecoderPictures, DecodeToThePatternWithItsCounterAndDropCorruptFrames)
{
    const DecodeCase c = GetParam();
    JpegFrames jpeg(c.width, c.height);
    DecoderChain chain(jpeg, c.width, c.height, c.output);
    chain.Run();
    if (HasFatalFailure())
        return;
    PushSource* source = chain.source.Get();
    RecordingSink* sink = chain.sink.Get();

    const int bits = InfoOf(c.output).bitsPerPixel;
    // The reference picture is 24-bit whatever the decoder's output; CompareDibs is told the depth
    // of each side, so one reference serves RGB24 and RGB32.
    std::vector<BYTE> expected(ImageSize(VideoSubtype::RGB24, c.width, c.height));
    jpeg.Pattern().RenderRgb24(300, expected.data());
    for (std::uint32_t frame : {300u, 301u}) {
        // Times are in units of 100 ns at 30 frames a second: frame 300 starts at 300 * 10,000,000
        // / 30 = 100,000,000, which is 10 s, and frame 301 at 100,333,333, rounded down.
        const SampleTimes times{frame * UNITS / 30, (frame + 1) * UNITS / 30};
        // The sink is read straight after Push with no wait, so the test relies on the picture
        // having arrived by the time Push returns.
        ASSERT_EQ(source->Push(jpeg.Frame(frame), times), S_OK);
        const std::vector<BYTE> out = sink->LastBytes();
        ASSERT_EQ(out.size(), ImageSize(c.output, c.width, c.height));
        EXPECT_EQ(testsupport::ReadFrameCounterDib(out.data(), c.width, c.height, bits), frame);
        EXPECT_EQ(sink->Samples().back().start, times.start);
        // Only frame 300 has a reference picture. JPEG is lossy, so the comparison allows a small
        // mean difference and up to 5% of far-off values; frame 301 is checked by its counter,
        // size and start time.
        if (frame == 300) {
            const auto diff = dshow::testing::CompareDibs(out.data(), bits, expected.data(), 24, c.width, c.height);
            EXPECT_LE(diff.meanAbs, 6.0);
            EXPECT_LE(diff.farFraction, 0.05);
        }
    }

    // Damaged frames never reach the sink, not even in part, and count as dropped upstream.
    std::vector<BYTE> corrupt = jpeg.Frame(302);
    // Keeps the first two bytes, where a JPEG has its start marker, and overwrites the rest: the
    // data begins like a picture but holds none.
    std::fill(corrupt.begin() + 2, corrupt.end(), BYTE{0x5A});
    std::vector<BYTE> cut = jpeg.Frame(303);
    // Here the headers are genuine and the data ends halfway, so the damage may show only once
    // part of the picture has been decoded.
    cut.resize(cut.size() / 2);
    for (const std::vector<BYTE>& damaged : {corrupt, cut})
        EXPECT_EQ(source->Push(damaged), S_OK);
    // Still the two pictures of frames 300 and 301. Push returned S_OK for the damaged ones too: a
    // drop is no error to the source, which learns of it through its dropped count.
    EXPECT_EQ(sink->Count(), 2u);
    EXPECT_EQ(source->DroppedDownstream(), 2);
    // An intact frame after the damaged ones shows that the decoder carries no failure over to the
    // next frame.
    ASSERT_EQ(source->Push(jpeg.Frame(304)), S_OK);
    EXPECT_EQ(testsupport::ReadFrameCounterDib(sink->LastBytes().data(), c.width, c.height, bits), 304u);
}

// A preview output's frames are not the captured stream: what the decoder drops of them is
// not counted against the source.
TEST(MjpegDecoderDrops, FramesFromAPreviewOutputAreDroppedWithoutAReport)
{
    JpegFrames jpeg(160, 120);
    // The preview category is what sets this chain apart from those above, where a frame cut the
    // same way does raise the source's dropped count.
    DecoderChain chain(jpeg, 160, 120, VideoSubtype::RGB24, PIN_CATEGORY_PREVIEW);
    chain.Run();
    if (HasFatalFailure())
        return;
    std::vector<BYTE> cut = jpeg.Frame(1);
    cut.resize(cut.size() / 2);
    EXPECT_EQ(chain.source->Push(cut), S_OK);
    EXPECT_EQ(chain.sink->Count(), 0u);
    EXPECT_EQ(chain.source->DroppedDownstream(), 0);
}

// The odd size covers what 320x240 cannot: 161 pixels of 3 bytes make 483, padded to 484 in a DIB
// row, while 320 make 960 and need no padding. Nor do 161 and 121 divide into whole 8x8 JPEG
// blocks.
INSTANTIATE_TEST_SUITE_P(SizesAndOutputs, MjpegDecoderPictures,
                         ::testing::Values(DecodeCase{320, 240, VideoSubtype::RGB24},
                                           DecodeCase{320, 240, VideoSubtype::RGB32},
                                           DecodeCase{161, 121, VideoSubtype::RGB24}));

TEST(MjpegDecoderTypes, TakesMjpgOnlyAndOffersRgbOfItsSize)
{
    auto decoder = MakeComObject<MjpegDecoderFilter>();
    EXPECT_EQ(decoder->Input().QueryAccept(&PictureType(VideoSubtype::YUY2, 64, 48).Get()), S_FALSE);
    // The subtype is right here, but a picture without width is refused as well.
    EXPECT_EQ(decoder->Input().QueryAccept(&PictureType(VideoSubtype::MJPG, 0, 48).Get()), S_FALSE);

    auto source = MakeComObject<PushSource>(std::vector<MediaType>{PictureType(VideoSubtype::MJPG, 64, 48)}, 65536);
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*decoder, u"Decoder");
    ASSERT_EQ(source->Out().Connect(&decoder->Input(), nullptr), S_OK);
    // Asked only after the input is connected, since the size offered is that of the input's type.
    const std::vector<MediaType> offered = TypesOf(&decoder->Output());
    ASSERT_EQ(offered.size(), 3u);
    // 32-bit first: the video window paints it as it is; upright last, for the renderer only.
    EXPECT_EQ(offered[0]->subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(offered[1]->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(offered[2]->subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(offered[0].VideoBitmapHeader()->biWidth, 64);
    EXPECT_EQ(offered[0].VideoBitmapHeader()->biHeight, 48);
    // A negative biHeight means rows stored from the top down, a positive one from the bottom up.
    // The sign alone tells the third type from the first, as both are RGB32.
    EXPECT_EQ(offered[2].VideoBitmapHeader()->biHeight, -48);
}

TEST(MjpegDecoderInGraph, IntelligentConnectDecodesAnMjpgSourceForAnRgb24Grabber)
{
    // The test never creates the decoder itself; the graph has to find it among the registered
    // classes.
    RegisterClasses();
    const int w = 320, h = 240;
    JpegFrames jpeg(w, h);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid()),
              S_OK);
    auto source = MakeComObject<PushSource>(std::vector<MediaType>{PictureType(VideoSubtype::MJPG, w, h)},
                                            jpeg.MaxFrameSize());
    ComPtr<IBaseFilter> grabberFilter;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               grabberFilter.PutVoid()),
              S_OK);
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(grabberFilter->QueryInterface(IID_ISampleGrabber, grabber.PutVoid()), S_OK);
    // Only the major type, subtype and format type are set. With no format block the size stays
    // open, and the grabber is narrowed to RGB24 of whatever size arrives.
    AM_MEDIA_TYPE rgb24{};
    rgb24.majortype = MEDIATYPE_Video;
    rgb24.subtype = MEDIASUBTYPE_RGB24;
    rgb24.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(grabber->SetMediaType(&rgb24), S_OK);
    auto callback = MakeComObject<RecordingCallback>();
    // The 1 selects BufferCB, which receives the picture's bytes, rather than SampleCB, which
    // receives the sample.
    ASSERT_EQ(grabber->SetCallback(callback.Get(), 1), S_OK);

    ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabberFilter.Get(), u"Grabber"), S_OK);
    ComPtr<IPin> grabberIn;
    ASSERT_EQ(grabberFilter->FindPin(u"Input", grabberIn.Put()), S_OK);
    // Connect may insert filters, unlike ConnectDirect. It has to here, since an MJPG-only source
    // and an RGB24-only grabber share no type.
    ASSERT_EQ(graph->Connect(&source->Out(), grabberIn.Get()), S_OK);
    // Found by walking back from the grabber. The walk forward from the source must reach the same
    // filter, which proves that the decoder alone stands between them.
    ComPtr<IBaseFilter> between = OwnerOf(PeerOf(grabberIn.Get()).Get());
    EXPECT_EQ(ClassOf(between.Get()), CLSID_MjpegDecoder);
    EXPECT_EQ(OwnerOf(PeerOf(&source->Out()).Get()), between);

    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.PutVoid()), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(source->Push(jpeg.Frame(4321), SampleTimes{0, UNITS / 30}), S_OK);
    ASSERT_EQ(control->Stop(), S_OK);
    ASSERT_EQ(callback->Calls().size(), 1u);
    const std::vector<BYTE> picture = callback->LastBytes();
    ASSERT_EQ(picture.size(), ImageSize(VideoSubtype::RGB24, w, h));
    EXPECT_EQ(testsupport::ReadFrameCounterDib(picture.data(), w, h, 24), 4321u);
    // Locals are destroyed in reverse order, the callback before the grabber, so the grabber is
    // told to let go of it first.
    grabber->SetCallback(nullptr, 0);
}

} // namespace
