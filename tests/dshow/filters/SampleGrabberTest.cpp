// The Sample Grabber: which types SetMediaType lets through, the callbacks with the
// sample's own bytes and time, buffered samples and one-shot, samples passed on unchanged.
#include "com/Runtime.h"
#include "dshow/core/Errors.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/filters/SampleGrabber.h"
#include "dshow/filters/support/PushSource.h"
#include "dshow/filters/support/RecordingCallback.h"
#include "dshow/filters/support/RecordingSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

// Drives the grabber from a source that the test pushes by hand, so each check knows exactly which
// frame went in. The helpers build the types and numbered frames; the type tests query or connect
// pins without streaming. The streaming fixture links source, grabber and sink and has them
// running before a test body starts. A pushed frame is then looked for in the recording callback,
// in the sink or in the grabber's own buffer. Callback and grabber refer to each other's work only
// while one is set, so tests end by setting a null callback.
MediaType Yuy2() { return TestVideoType(MEDIASUBTYPE_YUY2); }
MediaType Rgb24() { return TestVideoType(MEDIASUBTYPE_RGB24); }

// The negative height, -24, marks a picture whose rows are stored from the top down.
MediaType TopDownRgb24() { return MakeVideoType(MEDIASUBTYPE_RGB24, 32, -24, 24, BI_RGB, UNITS / 30); }

// Carries the same bitmap header as Rgb24 in the newer format block, with the other fields zero.
// The header must be copied out before SetFormat replaces the block it is read from.
MediaType Rgb24VideoInfo2()
{
    MediaType type = Rgb24();
    VIDEOINFOHEADER2 vih2{};
    vih2.bmiHeader = type.FormatAs<VIDEOINFOHEADER>()->bmiHeader;
    type.SetFormat(FORMAT_VideoInfo2, &vih2, sizeof vih2);
    return type;
}

// Two channels of 16 bits make 4 bytes per sample frame, so the byte rate is rate * 4: 44100 gives
// 176400.
MediaType Pcm(DWORD rate)
{
    const WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    return MakeAudioType(wave);
}

// Keeps the GUIDs of a PCM type but zeroes each number in its wave record. The match table expects
// such a record to act as a wildcard, where a filled-in one must be equal.
MediaType AnyPcm()
{
    MediaType type = Pcm(44100);
    const WAVEFORMATEX zeros{WAVE_FORMAT_PCM, 0, 0, 0, 0, 0, 0};
    type.SetFormat(FORMAT_WaveFormatEx, &zeros, sizeof zeros);
    return type;
}

// Sets the three GUIDs and no format block. GUID_NULL in a place means that the caller does not
// ask for anything there.
MediaType Partial(const GUID& major, const GUID& sub, const GUID& format)
{
    MediaType type;
    type->majortype = major;
    type->subtype = sub;
    type->formattype = format;
    return type;
}

TEST(SampleGrabberTypes, SetMediaTypeMatchesMajorSubAndFormatTypeInOrder)
{
    struct Case {
        const char* what;
        // An empty value becomes a null pointer in the SetMediaType call, which clears the wanted
        // type.
        std::optional<MediaType> wanted;
        MediaType offered;
        bool accepted;
    };
    // Matching goes major type, subtype, format type, and a null GUID ends it with a yes. So
    // video, null, WaveFormatEx takes RGB24 although the format type differs, while video, RGB24,
    // WaveFormatEx gets as far as the format type and refuses. Top-down and VIDEOINFOHEADER2 video
    // are refused whatever was asked for.
    const Case cases[] = {
        {"no type set takes video", std::nullopt, Yuy2(), true},
        {"no type set takes audio", std::nullopt, Pcm(44100), true},
        {"top-down video is always refused", std::nullopt, TopDownRgb24(), false},
        {"VIDEOINFOHEADER2 is always refused", std::nullopt, Rgb24VideoInfo2(), false},
        {"major type alone takes any subtype", Partial(MEDIATYPE_Video, GUID_NULL, GUID_NULL), Yuy2(), true},
        {"major type alone refuses other majors", Partial(MEDIATYPE_Video, GUID_NULL, GUID_NULL), Pcm(44100), false},
        {"subtype refuses another subtype", Partial(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL), Yuy2(), false},
        {"subtype takes its own", Partial(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL), Rgb24(), true},
        {"format type must match", Partial(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx), Rgb24(), false},
        {"null subtype takes anything after it",
         Partial(MEDIATYPE_Video, GUID_NULL, FORMAT_WaveFormatEx), Rgb24(), true},
        {"null major type takes everything", Partial(GUID_NULL, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo), Pcm(48000),
         true},
        {"top-down refused even when asked for", Partial(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo),
         TopDownRgb24(), false},
        {"VIDEOINFOHEADER2 refused even when asked for",
         Partial(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2), Rgb24VideoInfo2(), false},
        {"a wave format must match", Pcm(44100), Pcm(48000), false},
        {"the same wave format", Pcm(44100), Pcm(44100), true},
        {"a PCM record of zeros takes any rate", AnyPcm(), Pcm(48000), true},
    };
    // One grabber serves all rows, so each SetMediaType must fully replace what the row before it
    // set.
    auto grabber = MakeComObject<SampleGrabber>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(grabber->SetMediaType(c.wanted ? &c.wanted->Get() : nullptr), S_OK);
        EXPECT_EQ(grabber->Input().QueryAccept(&c.offered.Get()), c.accepted ? S_OK : S_FALSE);
    }
}

TEST(SampleGrabberTypes, ConnectsWithTheTypeAskedForAndReportsIt)
{
    // YUY2 is offered first, so a connection with RGB24 shows that the wanted type steered the
    // choice past it.
    auto source = MakeComObject<PushSource>(std::vector<MediaType>{Yuy2(), Rgb24()});
    auto grabber = MakeComObject<SampleGrabber>();
    auto sink = MakeComObject<RecordingSink>();
    auto rgbOnly = MakeComObject<RecordingSink>(RecordingSink::SubtypeOnly(MEDIASUBTYPE_RGB24));
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*grabber, u"Grabber");
    rig.Add(*sink, u"Sink");
    rig.Add(*rgbOnly, u"RgbOnly");

    AM_MEDIA_TYPE connected{};
    EXPECT_EQ(grabber->GetConnectedMediaType(&connected), VFW_E_NOT_CONNECTED);
    const MediaType wanted = Partial(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL);
    ASSERT_EQ(grabber->SetMediaType(&wanted.Get()), S_OK);
    ASSERT_EQ(source->Out().Connect(&grabber->Input(), nullptr), S_OK);
    ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
    EXPECT_TRUE(MediaType(connected) == Rgb24());
    ASSERT_NE(connected.pbFormat, nullptr); // the caller's to free
    CoTaskMemFree(connected.pbFormat);

    ASSERT_EQ(grabber->Output().Connect(&sink->Input(), nullptr), S_OK);
    EXPECT_TRUE(sink->Input().ConnectionType() == Rgb24());
    // With the output connected, a new input type must suit downstream too.
    ASSERT_EQ(grabber->SetMediaType(nullptr), S_OK);
    // The wanted type has just been cleared, so the refusal of YUY2 at the end can come only from
    // the RGB24-only sink. Each pin keeps its own side of a connection, so both ends are
    // disconnected before the output is used again.
    ASSERT_EQ(grabber->Output().Disconnect(), S_OK);
    ASSERT_EQ(sink->Input().Disconnect(), S_OK);
    ASSERT_EQ(grabber->Output().Connect(&rgbOnly->Input(), nullptr), S_OK);
    EXPECT_EQ(grabber->Input().QueryAccept(&Yuy2().Get()), S_FALSE);
}

// Fills the frame with bytes counting up from the number, wrapping after 255, then writes the
// whole number over the first four. The callback reads it back as firstWord, and the pattern
// behind it lets two frames be told apart over their full length.
std::vector<BYTE> Frame(std::uint32_t number)
{
    std::vector<BYTE> bytes(static_cast<std::size_t>(Rgb24()->lSampleSize));
    std::iota(bytes.begin(), bytes.end(), static_cast<BYTE>(number));
    std::memcpy(bytes.data(), &number, sizeof number);
    return bytes;
}

// Turns seconds into 100 ns units and lets the sample last a thirtieth of a second: 2.5 gives a
// start of 25000000 and an end of 25333333.
SampleTimes At(double seconds)
{
    const auto start = static_cast<REFERENCE_TIME>(seconds * UNITS);
    return {start, start + UNITS / 30};
}

// The pins are connected before the graph runs, and each test gets fresh filters. The rig is the
// last member, so it is destroyed before the filters it was given.
class SampleGrabberStreaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(source->Out().Connect(&grabber->Input(), nullptr), S_OK);
        ASSERT_EQ(grabber->Output().Connect(&sink->Input(), nullptr), S_OK);
        rig.Add(*source, u"Source");
        rig.Add(*grabber, u"Grabber");
        rig.Add(*sink, u"Sink");
        ASSERT_EQ(rig.Run(), S_OK);
    }
    void TearDown() override
    {
        // The order matters for the counts below: first the rig gives up its references to the
        // filters, then the null callback makes the grabber give up its reference to the callback.
        rig.TearDown();
        EXPECT_EQ(grabber->SetCallback(nullptr, 0), S_OK);
        EXPECT_EQ(grabber->RefCount(), 1u);
        EXPECT_EQ(source->RefCount(), 1u);
        EXPECT_EQ(sink->RefCount(), 1u);
        EXPECT_EQ(callback->RefCount(), 1u);
    }

    ComPtr<PushSource> source = MakeComObject<PushSource>(std::vector<MediaType>{Rgb24()});
    ComPtr<SampleGrabber> grabber = MakeComObject<SampleGrabber>();
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    ComPtr<RecordingCallback> callback = MakeComObject<RecordingCallback>();
    TestRig rig;
};

TEST_F(SampleGrabberStreaming, BufferCallbackSeesTheSamplesOwnBytesAndTimeInSeconds)
{
    ASSERT_EQ(grabber->SetCallback(callback.Get(), 1), S_OK);
    const std::vector<BYTE> frame = Frame(41);
    ASSERT_EQ(source->Push(frame, At(2.5)), S_OK);
    // There is no wait here: Push returns once the sample has been through the callback and on to
    // the sink.
    ASSERT_EQ(callback->Calls().size(), 1u);
    const GrabberCall call = callback->Calls()[0];
    EXPECT_EQ(call.method, 1);
    EXPECT_DOUBLE_EQ(call.time, 2.5);
    EXPECT_EQ(call.data, source->LastBuffer()); // the sample itself, not a copy
    EXPECT_EQ(call.length, static_cast<LONG>(frame.size()));
    EXPECT_EQ(call.firstWord, 41u);

    // Passed on unchanged.
    ASSERT_EQ(sink->Count(), 1u);
    EXPECT_EQ(sink->LastBytes(), frame);
    EXPECT_TRUE(sink->Samples()[0].timed);
    EXPECT_EQ(sink->Samples()[0].start, At(2.5).start);
    EXPECT_EQ(sink->Samples()[0].end, At(2.5).end);

    // Preroll samples are passed on without a callback; a null callback cancels.
    ASSERT_EQ(source->Push(Frame(42), At(2.6), true), S_OK);
    // Cancelled only after the preroll push, so that frame 42 was skipped for being preroll and
    // frame 43 for want of a callback. The sink still counts all three.
    ASSERT_EQ(grabber->SetCallback(nullptr, 1), S_OK);
    ASSERT_EQ(source->Push(Frame(43), At(2.7)), S_OK);
    EXPECT_EQ(callback->Calls().size(), 1u);
    EXPECT_EQ(sink->Count(), 3u);
}

TEST_F(SampleGrabberStreaming, SampleCallbackGetsTheSampleObject)
{
    // Only 0, the sample object, and 1, the buffer, are valid methods.
    EXPECT_EQ(grabber->SetCallback(callback.Get(), 2), E_INVALIDARG);
    ASSERT_EQ(grabber->SetCallback(callback.Get(), 0), S_OK);
    ASSERT_EQ(source->Push(Frame(7), At(0.25)), S_OK);
    ASSERT_EQ(source->Push(Frame(8)), S_OK);
    ASSERT_EQ(callback->Calls().size(), 2u);
    EXPECT_EQ(callback->Calls()[0].method, 0);
    EXPECT_DOUBLE_EQ(callback->Calls()[0].time, 0.25);
    // LastBuffer belongs to the latest push, so it can be compared with the second call only.
    EXPECT_EQ(callback->Calls()[1].data, source->LastBuffer());
    EXPECT_EQ(callback->Calls()[1].firstWord, 8u);
}

TEST_F(SampleGrabberStreaming, OneShotEndsTheStreamAfterTheFirstSample)
{
    ASSERT_EQ(grabber->SetCallback(callback.Get(), 1), S_OK);
    ASSERT_EQ(grabber->SetOneShot(TRUE), S_OK);
    // S_FALSE tells the source to send no more, yet this frame did reach the callback and the
    // sink. The second push gets the same answer and reaches neither.
    EXPECT_EQ(source->Push(Frame(1), At(0.1)), S_FALSE);
    EXPECT_TRUE(rig.graph->WaitForEvent(EC_COMPLETE));
    EXPECT_EQ(source->Push(Frame(2), At(0.2)), S_FALSE);
    EXPECT_EQ(callback->Calls().size(), 1u);
    EXPECT_EQ(sink->Count(), 1u);
    // One-shot ends the stream, not the run: the filter stays running until the graph is stopped.
    EXPECT_EQ(grabber->State(), State_Running);

    // The next run takes one shot again.
    ASSERT_EQ(rig.Stop(), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    EXPECT_EQ(source->Push(Frame(3), At(0.3)), S_FALSE);
    EXPECT_EQ(source->Push(Frame(4), At(0.4)), S_FALSE);
    // The count spans both runs: frame 1 from the first and frame 3 from the second.
    ASSERT_EQ(callback->Calls().size(), 2u);
    EXPECT_EQ(callback->Calls()[1].firstWord, 3u);
}

// A null buffer asks for the size alone, and a second call with that size fetches the bytes.
// Pushing two frames shows that the later one replaces the earlier.
TEST_F(SampleGrabberStreaming, BufferedSamplesCopyTheLatestSample)
{
    LONG size = 0;
    EXPECT_EQ(grabber->GetCurrentBuffer(&size, nullptr), E_INVALIDARG); // not buffering
    ASSERT_EQ(grabber->SetBufferSamples(TRUE), S_OK);
    EXPECT_EQ(grabber->GetCurrentBuffer(&size, nullptr), VFW_E_WRONG_STATE); // nothing yet
    EXPECT_EQ(grabber->GetCurrentBuffer(nullptr, nullptr), E_POINTER);

    for (std::uint32_t number : {5u, 6u}) {
        const std::vector<BYTE> frame = Frame(number);
        ASSERT_EQ(source->Push(frame, At(number)), S_OK);
        ASSERT_EQ(grabber->GetCurrentBuffer(&size, nullptr), S_OK);
        ASSERT_EQ(size, static_cast<LONG>(frame.size()));
        // The call takes LONGs, so the byte count is rounded up to whole ones: 10 bytes would need
        // 3.
        std::vector<LONG> copy((frame.size() + 3) / 4);
        // A separate variable keeps the right size for the call that follows.
        LONG tooSmall = size - 1;
        EXPECT_EQ(grabber->GetCurrentBuffer(&tooSmall, copy.data()), E_OUTOFMEMORY);
        ASSERT_EQ(grabber->GetCurrentBuffer(&size, copy.data()), S_OK);
        EXPECT_EQ(std::memcmp(copy.data(), frame.data(), frame.size()), 0) << number;
    }
}

// An unconnected output is no error: the push still succeeds and the callback still fires.
TEST(SampleGrabberAlone, GrabsWithItsOutputUnconnected)
{
    auto source = MakeComObject<PushSource>(std::vector<MediaType>{Rgb24()});
    auto grabber = MakeComObject<SampleGrabber>();
    auto callback = MakeComObject<RecordingCallback>();
    ASSERT_EQ(source->Out().Connect(&grabber->Input(), nullptr), S_OK);
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*grabber, u"Grabber");
    ASSERT_EQ(grabber->SetCallback(callback.Get(), 1), S_OK);
    ASSERT_EQ(rig.Pause(), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    EXPECT_EQ(source->Push(Frame(9), At(1.0)), S_OK);
    ASSERT_EQ(callback->Calls().size(), 1u);
    EXPECT_EQ(callback->Calls()[0].firstWord, 9u);
    ASSERT_EQ(rig.Stop(), S_OK);
    EXPECT_EQ(grabber->SetCallback(nullptr, 0), S_OK);
}

} // namespace
