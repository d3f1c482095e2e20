// The Colour Space Converter: raw video in every layout it takes becomes the same
// bottom-up RGB24 or RGB32 picture, and intelligent connect puts it where RGB is asked for.
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/Errors.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/core/support/TestRig.h"
#include "support/FrameCounterReader.h"
#include "dshow/filters/ColourSpaceConverter.h"
#include "dshow/filters/support/PatternFrames.h"
#include "dshow/filters/support/PushSource.h"
#include "dshow/filters/support/RecordingCallback.h"
#include "dshow/filters/support/RecordingSink.h"

#include <gtest/gtest.h>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

// One input layout and the error allowed for it. The two limits catch different faults: the mean a
// slight shift over the whole picture, the fraction a few pixels that are far off.
struct ConversionCase {
    VideoSubtype input;
    int width;
    int height;
    bool topDown;
    double maxMean;        // quantisation (RGB555/565) and chroma subsampling cost a little
    double maxFarFraction; // chroma is shared across bar edges
};

// Lets gtest print a failing case in words, such as a subtype with its size, instead of as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const ConversionCase& c)
{
    return os << InfoOf(c.input).name << ' ' << c.width << 'x' << c.height << (c.topDown ? " top-down" : "");
}

class ColourSpaceConverterPictures : public ::testing::TestWithParam<ConversionCase> {};

// Pushes one known frame through source, converter and sink, and compares the result with the
// pattern rendered directly as RGB24. One reference serves both outputs, since the comparison is
// told the depth of each picture.
TEST_P(ColourSpaceConverterPictures, GiveThePatternsOwnRgbInBothOutputs)
{
    const ConversionCase c = GetParam();
    const TestPattern pattern(c.width, c.height);
    // Wider than 16 bits, so reading it back also checks the upper part of the counter.
    const std::uint32_t frame = 0x00C0FFEE;
    std::vector<BYTE> expected(ImageSize(VideoSubtype::RGB24, c.width, c.height));
    pattern.RenderRgb24(frame, expected.data());

    // Each output gets new filters and a new rig, so no connection or state carries over from the
    // first pass.
    for (VideoSubtype output : {VideoSubtype::RGB24, VideoSubtype::RGB32}) {
        SCOPED_TRACE(InfoOf(output).name);
        const MediaType inputType = PictureType(c.input, c.width, c.height, c.topDown);
        auto source = MakeComObject<PushSource>(std::vector<MediaType>{inputType});
        auto converter = MakeComObject<ColourSpaceConverter>();
        // The sink takes this one subtype, which forces the converter to settle on the wanted
        // output although it offers both.
        auto sink = MakeComObject<RecordingSink>(RecordingSink::SubtypeOnly(GuidOfVideoSubtype(output)));
        TestRig rig;
        rig.Add(*source, u"Source");
        rig.Add(*converter, u"Converter");
        rig.Add(*sink, u"Sink");
        // The input is connected first because the converter offers no output types until it knows
        // the size and rate coming in.
        ASSERT_EQ(source->Out().Connect(&converter->Input(), nullptr), S_OK);
        ASSERT_EQ(converter->Output().Connect(&sink->Input(), nullptr), S_OK);
        const BITMAPINFOHEADER* header = sink->Input().ConnectionType().VideoBitmapHeader();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biWidth, c.width);
        EXPECT_EQ(header->biHeight, c.height); // bottom-up whatever came in

        ASSERT_EQ(rig.Pause(), S_OK);
        ASSERT_EQ(rig.Run(), S_OK);
        // From 1 s to 1 s plus a thirtieth, 10,000,000 to 10,333,333. The start is not zero, so
        // stamps that were dropped or replaced by defaults would show.
        const SampleTimes times{UNITS, UNITS + UNITS / 30};
        ASSERT_EQ(source->Push(PatternFrame(pattern, c.input, frame, c.topDown), times), S_OK);
        // Counted straight after Push with no wait: the sample passes through the converter to the
        // sink before Push returns.
        ASSERT_EQ(sink->Count(), 1u);
        const Received received = sink->Samples()[0];
        EXPECT_TRUE(received.timed);
        EXPECT_EQ(received.start, times.start);
        EXPECT_EQ(received.end, times.end);

        const std::vector<BYTE> out = sink->LastBytes();
        // Rows of a DIB are padded to a multiple of four bytes. At width 162 an RGB24 row holds
        // 486 bytes and takes 488, so a converter that leaves out the padding gives the wrong
        // size.
        ASSERT_EQ(out.size(), ImageSize(output, c.width, c.height));
        const int bits = InfoOf(output).bitsPerPixel;
        const auto diff = dshow::testing::CompareDibs(out.data(), bits, expected.data(), 24, c.width, c.height);
        EXPECT_LE(diff.meanAbs, c.maxMean);
        EXPECT_LE(diff.farFraction, c.maxFarFraction);
        // The counter strip is at the top of the picture: reading it proves the row order.
        EXPECT_EQ(testsupport::ReadFrameCounterDib(out.data(), c.width, c.height, bits), frame);
        ASSERT_EQ(rig.Stop(), S_OK);
    }
}

// RGB24 and RGB32 inputs must come through exactly, even when the rows are turned over for the
// top-down case. The 161x121 cases have a last column and row without a partner to share chroma
// with, hence their wider limits.
INSTANTIATE_TEST_SUITE_P(EveryInput, ColourSpaceConverterPictures,
                         ::testing::Values(ConversionCase{VideoSubtype::YUY2, 320, 240, false, 2.5, 0.01},
                                           ConversionCase{VideoSubtype::UYVY, 320, 240, false, 2.5, 0.01},
                                           ConversionCase{VideoSubtype::YVYU, 320, 240, false, 2.5, 0.01},
                                           ConversionCase{VideoSubtype::I420, 320, 240, false, 2.5, 0.02},
                                           ConversionCase{VideoSubtype::NV12, 320, 240, false, 2.5, 0.02},
                                           ConversionCase{VideoSubtype::RGB555, 320, 240, false, 5.0, 0.0},
                                           ConversionCase{VideoSubtype::RGB565, 320, 240, false, 4.0, 0.0},
                                           ConversionCase{VideoSubtype::RGB24, 320, 240, false, 0.0, 0.0},
                                           ConversionCase{VideoSubtype::RGB32, 320, 240, false, 0.0, 0.0},
                                           ConversionCase{VideoSubtype::RGB24, 162, 90, true, 0.0, 0.0},
                                           ConversionCase{VideoSubtype::YUY2, 161, 121, false, 3.5, 0.06},
                                           ConversionCase{VideoSubtype::I420, 161, 121, false, 3.5, 0.06}));

// The order of the offered types is part of the contract, as a connecting pin usually takes the
// first one that suits it.
TEST(ColourSpaceConverterTypes, OffersBottomUpRgb32AndRgb24ThenUprightRgb32OfTheInputsSizeAndRate)
{
    auto converter = MakeComObject<ColourSpaceConverter>();
    auto source = MakeComObject<PushSource>(std::vector<MediaType>{PictureType(VideoSubtype::NV12, 64, 48)});
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*converter, u"Converter");
    // With no input connected there is no size or rate to build a type from, so the list is empty
    // and not an error.
    EXPECT_TRUE(TypesOf(&converter->Output()).empty());
    ASSERT_EQ(source->Out().Connect(&converter->Input(), nullptr), S_OK);

    const std::vector<MediaType> offered = TypesOf(&converter->Output());
    ASSERT_EQ(offered.size(), 3u);
    // 32-bit first: the video window paints it as it is; upright last, for the renderer only.
    EXPECT_EQ(offered[0]->subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(offered[1]->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(offered[2]->subtype, MEDIASUBTYPE_RGB32);
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const MediaType& type = offered[i];
        const BITMAPINFOHEADER* header = type.VideoBitmapHeader();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biWidth, 64);
        // A negative height marks a top-down picture, so the third type has the size of the first
        // with the rows in the opposite order.
        EXPECT_EQ(header->biHeight, i < 2 ? 48 : -48);
        EXPECT_EQ(type.FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame, UNITS / 30);
        // The sample size must agree with the header: 64 * 48 * 4 = 12,288 bytes for RGB32 and 64
        // * 48 * 3 = 9,216 for RGB24.
        EXPECT_EQ(type->lSampleSize, header->biSizeImage);
    }
    // The converter neither scales nor gives out YUV: RGB24 of another size is refused, and so is
    // YUY2 of the right size.
    EXPECT_EQ(converter->Output().QueryAccept(&PictureType(VideoSubtype::RGB24, 32, 24).Get()), S_FALSE);
    EXPECT_EQ(converter->Output().QueryAccept(&PictureType(VideoSubtype::YUY2, 64, 48).Get()), S_FALSE);
}

TEST(ColourSpaceConverterTypes, RefusesWhatItCannotConvert)
{
    auto converter = MakeComObject<ColourSpaceConverter>();
    // Starts as YUY2 in a layout the converter takes, then has just its format block replaced, so
    // that VIDEOINFOHEADER2 is the reason for the refusal.
    MediaType videoInfo2 = PictureType(VideoSubtype::YUY2, 64, 48);
    VIDEOINFOHEADER2 vih2{};
    vih2.bmiHeader = *videoInfo2.VideoBitmapHeader();
    videoInfo2.SetFormat(FORMAT_VideoInfo2, &vih2, sizeof vih2);
    // The fields agree with one another: 2 channels of 16 bits make 4 bytes a block, and 44,100
    // blocks make 176,400 bytes a second. It is refused for being audio, not for being malformed.
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    // Each entry fails for a reason of its own: compressed video, a zero width, a palette format,
    // the wrong format block and the wrong major type.
    const MediaType refused[] = {PictureType(VideoSubtype::MJPG, 64, 48), PictureType(VideoSubtype::YUY2, 0, 48),
                                 MakeVideoType(MEDIASUBTYPE_RGB8, 64, 48, 8, BI_RGB, 0), videoInfo2,
                                 MakeAudioType(pcm)};
    for (const MediaType& type : refused)
        EXPECT_EQ(converter->Input().QueryAccept(&type.Get()), S_FALSE) << SubtypeName(type->subtype);
}

// Nobody adds the converter here. The source gives YUY2 and the grabber asks for RGB24, so Connect
// can succeed only if the graph finds a filter to put between them.
TEST(ColourSpaceConverterInGraph, IntelligentConnectPutsItBetweenYuy2AndAnRgb24Grabber)
{
    // Must come before the first CoCreateInstance: the graph and the grabber are created by class
    // ID, and the graph can pick the converter only from registered filters.
    RegisterClasses();
    const int w = 320, h = 240;
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid()),
              S_OK);
    auto source = MakeComObject<PushSource>(std::vector<MediaType>{PictureType(VideoSubtype::YUY2, w, h)});
    ComPtr<IBaseFilter> grabberFilter;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               grabberFilter.PutVoid()),
              S_OK);
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(grabberFilter->QueryInterface(IID_ISampleGrabber, grabber.PutVoid()), S_OK);
    // A partial type: major type, subtype and format type are set and the format block is left
    // empty, so any picture size will match.
    AM_MEDIA_TYPE rgb24{};
    rgb24.majortype = MEDIATYPE_Video;
    rgb24.subtype = MEDIASUBTYPE_RGB24;
    rgb24.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(grabber->SetMediaType(&rgb24), S_OK);
    auto callback = MakeComObject<RecordingCallback>();
    // Method 1 selects BufferCB, which receives the bytes of the picture; 0 would select SampleCB.
    ASSERT_EQ(grabber->SetCallback(callback.Get(), 1), S_OK);

    ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabberFilter.Get(), u"Grabber"), S_OK);
    ComPtr<IPin> grabberIn;
    ASSERT_EQ(grabberFilter->FindPin(u"Input", grabberIn.Put()), S_OK);
    ASSERT_EQ(graph->Connect(&source->Out(), grabberIn.Get()), S_OK);

    // Goes from the grabber's input to the pin it is connected to and on to that pin's filter.
    // Doing the same from the source must lead to the same filter, and three filters in all means
    // nothing else was added.
    ComPtr<IBaseFilter> between = OwnerOf(PeerOf(grabberIn.Get()).Get());
    EXPECT_EQ(ClassOf(between.Get()), CLSID_Colour);
    EXPECT_EQ(OwnerOf(PeerOf(&source->Out()).Get()), between);
    EXPECT_EQ(FiltersOf(graph.Get()).size(), 3u);

    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.PutVoid()), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    const TestPattern pattern(w, h);
    ASSERT_EQ(source->Push(PatternFrame(pattern, VideoSubtype::YUY2, 1234), SampleTimes{0, UNITS / 30}), S_OK);
    ASSERT_EQ(control->Stop(), S_OK);

    ASSERT_EQ(callback->Calls().size(), 1u);
    const std::vector<BYTE> picture = callback->LastBytes();
    ASSERT_EQ(picture.size(), ImageSize(VideoSubtype::RGB24, w, h));
    // The counter can be read only if the colours and the row order both survived, so one number
    // confirms the whole path.
    EXPECT_EQ(testsupport::ReadFrameCounterDib(picture.data(), w, h, 24), 1234u);
    // Takes the callback away from the grabber before the local objects are released.
    grabber->SetCallback(nullptr, 0);
}

} // namespace
