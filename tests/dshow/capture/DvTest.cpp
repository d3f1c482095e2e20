// The DV chain: the virtual DV camera, found through the enumerator, connected to the DV
// Video Decoder by intelligent connect (which puts the DV Splitter between them), the
// decoder's display size chosen through IIPDVDec.
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/RendererFilter.h"
#include "dshow/core/graph/PinQueries.h"

#include <gtest/gtest.h>

#include <atomic>

namespace capturetest {
namespace {

using namespace std::chrono_literals;

inline constexpr CLSID CLSID_FrameSizeSink = MakeGuid("4A7C1E92-3D5B-4F60-8E21-B9C0D3A4F517");

// Takes video of one subtype and counts the frames whose size fits the connected format.
class FrameSizeSink final : public dshow::RendererFilter {
public:
    explicit FrameSizeSink(const GUID& subtype) : RendererFilter(CLSID_FrameSizeSink), subtype_(subtype) {}

    // Width and Height read the format of the current connection, so they have meaning only once
    // the sink's input pin is connected.
    LONG Width() const { return Header()->biWidth; }
    LONG Height() const { return Header()->biHeight; }
    int WholeFrames() const { return wholeFrames_; }
    int OtherFrames() const { return otherFrames_; }

protected:
    // S_FALSE turns a type down. As just one subtype passes, the decoder has to deliver the one
    // the test case names, or the connection fails.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Video && type.subtype == subtype_ && type.formattype == FORMAT_VideoInfo
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        // A frame is whole when its data length equals the image size in the connected format. For
        // 180 by 144 YUY2, at two bytes a pixel, that is 51840 bytes.
        const bool whole = static_cast<DWORD>(sample->GetActualDataLength()) == Header()->biSizeImage;
        ++(whole ? wholeFrames_ : otherFrames_);
        // A frame of the wrong size is counted, not refused, so the stream runs on and the test
        // can compare both totals at the end.
        return S_OK;
    }

private:
    const BITMAPINFOHEADER* Header() const { return Input().ConnectionType().VideoBitmapHeader(); }

    const GUID subtype_;
    // Samples arrive on a streaming thread while the test reads the totals from its own, hence the
    // atomics.
    std::atomic<int> wholeFrames_{0};
    std::atomic<int> otherFrames_{0};
};

ComPtr<IBaseFilter> BindVirtualDvCamera() { return devicetest::BindVideoDevice("Virtual DV Camera"); }

// Gives a null pointer when the filter has no pin in that direction.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    auto pins = dshow::PinsOf(filter, direction);
    return pins.empty() ? ComPtr<IPin>() : pins.front();
}

// One row of the test: the display size to select, the subtype the sink insists on, and the
// picture size that must come out.
struct DecodeCase {
    int resolution;
    GUID subtype;
    LONG width;
    LONG height;
};

class DvDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(DvDecoding, DeliversFramesOfTheSelectedSize)
{
    const DecodeCase& c = GetParam();
    devicetest::CaptureGraph capture;
    IGraphBuilder* graph = capture.graph.Get();
    ICaptureGraphBuilder2* builder = capture.builder.Get();
    ComPtr<IBaseFilter> camera = BindVirtualDvCamera();
    ASSERT_TRUE(camera);
    ComPtr<IBaseFilter> decoder;
    ASSERT_EQ(CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, decoder.PutVoid()),
              S_OK);
    // Held by its concrete type, because the test reads the sizes and counters that IBaseFilter
    // does not offer.
    ComPtr<FrameSizeSink> sink(new FrameSizeSink(c.subtype));
    ASSERT_EQ(graph->AddFilter(camera.Get(), u"DV Camera"), S_OK);
    ASSERT_EQ(graph->AddFilter(decoder.Get(), u"DV Decoder"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), u"Sink"), S_OK);

    ComPtr<IIPDVDec> display;
    ASSERT_EQ(decoder->QueryInterface(IID_IIPDVDec, display.PutVoid()), S_OK);
    // The size is selected before any pin is connected, so the format agreed with the sink below
    // already carries it.
    ASSERT_EQ(display->put_IPDisplay(c.resolution), S_OK);
    int selected = 0;
    EXPECT_EQ(display->get_IPDisplay(&selected), S_OK);
    EXPECT_EQ(selected, c.resolution);

    // The decoder is given as the last filter, so this call builds the chain only up to it; its
    // output is connected to the sink by hand below.
    ASSERT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Interleaved, camera.Get(), nullptr, decoder.Get()), S_OK);
    ComPtr<IBaseFilter> splitter;
    EXPECT_EQ(graph->FindFilterByName(u"DV Splitter", splitter.Put()), S_OK) << "intelligent connect inserts it";
    ASSERT_EQ(graph->Connect(FirstPin(decoder.Get(), PINDIR_OUTPUT).Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get()),
              S_OK);
    EXPECT_EQ(sink->Width(), c.width);
    EXPECT_EQ(sink->Height(), c.height);

    // At the camera's 25 frames per second this is about one second of video.
    capture.RunUntilDelivered(camera.Get(), 25);
    LONG delivered = 0;
    // 25 was only the number to wait for. The camera's own count is the one to compare with, since
    // it may have delivered more by the time the graph stops.
    ASSERT_EQ(FirstPin(camera.Get(), PINDIR_OUTPUT).As<IAMDroppedFrames>()->GetNumNotDropped(&delivered), S_OK);
    // Every frame the camcorder delivered was decoded whole.
    EXPECT_GT(delivered, 0);
    EXPECT_EQ(sink->WholeFrames(), delivered);
    EXPECT_EQ(sink->OtherFrames(), 0);
}

// Half and quarter divide both sides of 720 by 576 by 2 and 4. The DC row has 576 / 8 = 72 lines,
// but 88 columns and not 720 / 8 = 90.
INSTANTIATE_TEST_SUITE_P(EachDisplaySize, DvDecoding,
                         testing::Values(DecodeCase{DVRESOLUTION_FULL, MEDIASUBTYPE_RGB24, 720, 576},
                                         DecodeCase{DVRESOLUTION_HALF, MEDIASUBTYPE_RGB32, 360, 288},
                                         DecodeCase{DVRESOLUTION_QUARTER, MEDIASUBTYPE_YUY2, 180, 144},
                                         DecodeCase{DVRESOLUTION_DC, MEDIASUBTYPE_RGB24, 88, 72}));

// A client tells a DV source by the major type of the capture pin's current format.
TEST(VirtualDvCamera, ReportsItsInterleavedFormat)
{
    const devicetest::CaptureGraph capture;
    ICaptureGraphBuilder2* builder = capture.builder.Get();
    ComPtr<IBaseFilter> camera = BindVirtualDvCamera();
    ASSERT_TRUE(camera);
    ComPtr<IAMStreamConfig> config;
    // The same search is made twice with only the major type changed: it must fail for video and
    // succeed for interleaved.
    EXPECT_NE(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), IID_IAMStreamConfig,
                                     config.PutVoid()),
              S_OK);
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, camera.Get(), IID_IAMStreamConfig,
                                     config.PutVoid()),
              S_OK);
    ComPtr<IAMDroppedFrames> counters;
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, camera.Get(), IID_IAMDroppedFrames,
                                     counters.PutVoid()),
              S_OK);

    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    EXPECT_EQ(current->majortype, MEDIATYPE_Interleaved);
    EXPECT_EQ(current->subtype, MEDIASUBTYPE_dvsd);
    EXPECT_EQ(current->formattype, FORMAT_DvInfo);
    // The pin must take back the very format it reported. The record belongs to the caller, so it
    // is freed only after this use.
    EXPECT_EQ(config->SetFormat(current), S_OK);
    dshow::DeleteMediaTypeRecord(current);

    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    ASSERT_EQ(count, 1);
    // GetStreamCaps writes through a plain byte pointer, so the size is asserted before a
    // VIDEO_STREAM_CONFIG_CAPS is handed over as its buffer.
    ASSERT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    VIDEO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* offered = nullptr;
    ASSERT_EQ(config->GetStreamCaps(0, &offered, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(offered->subtype, MEDIASUBTYPE_dvsd);
    dshow::DeleteMediaTypeRecord(offered);
    EXPECT_EQ(caps.MaxOutputSize.cx, 720);
    EXPECT_EQ(caps.MaxOutputSize.cy, 576);
    // Intervals are in units of 100 ns: 400000 is 40 ms, or 25 frames per second.
    EXPECT_EQ(caps.MinFrameInterval, 400000);
    // With one capability, index 1 is the first past the end, which S_FALSE reports. The record in
    // offered was freed above and is not used again.
    EXPECT_EQ(config->GetStreamCaps(1, &offered, reinterpret_cast<BYTE*>(&caps)), S_FALSE);

    AM_MEDIA_TYPE video{};
    video.majortype = MEDIATYPE_Video;
    video.subtype = MEDIASUBTYPE_RGB24;
    // A DV pin has to refuse uncompressed video, even though a decoder further on could produce
    // it.
    EXPECT_EQ(config->SetFormat(&video), VFW_E_INVALIDMEDIATYPE);
}

TEST(DvDecoder, RefusesUnknownDisplaySizes)
{
    // CoCreateInstance looks the decoder up by its class id, so the classes must be registered
    // first.
    dshow::RegisterClasses();
    ComPtr<IIPDVDec> display;
    ASSERT_EQ(CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IIPDVDec, display.PutVoid()),
              S_OK);
    // The valid values run from 1000 to 1003; 999 and 1004 are the nearest ones outside.
    EXPECT_EQ(display->put_IPDisplay(999), E_INVALIDARG);
    EXPECT_EQ(display->put_IPDisplay(1004), E_INVALIDARG);
    int selected = 0;
    display->get_IPDisplay(&selected);
    // No valid size was ever set, so the decoder must still report its default, the full size,
    // after both refusals.
    EXPECT_EQ(selected, DVRESOLUTION_FULL);
}

} // namespace
} // namespace capturetest
