// The Video Renderer without the window library: the types it takes, IVideoWindow on its
// own state, frames handed to a window that never takes them, and the renderer as the
// graph's default for video from the virtual camera.
#include "dshow/core/Errors.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "support/FrameCounterReader.h"
#include "dshow/filters/ColourSpaceConverter.h"
#include "dshow/filters/VideoRenderer.h"
#include "dshow/filters/support/PushSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

// Small enough to check by hand: a 24-bit row is 32 * 3 = 96 bytes, already a multiple of four, so
// a frame is 96 * 24 = 2304 bytes; a 32-bit row is 128 bytes.
constexpr LONG kWidth = 32, kHeight = 24;
// Leaves out WS_VISIBLE, so the tests can tell the style that was set from the one reported with
// visibility added.
constexpr LONG kControlStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// An uncompressed type at thirty frames a second; a negative height makes it top-down. The bit
// count is given apart from the subtype, so that the two can be made to disagree.
MediaType VideoType(const GUID& subtype, WORD bitCount, LONG height = kHeight)
{
    return MakeVideoType(subtype, kWidth, height, bitCount, BI_RGB, UNITS / 30);
}

std::size_t FrameSize(WORD bitCount) { return static_cast<std::size_t>(DibRowBytes(kWidth, bitCount) * kHeight); }

// A bottom-up 24-bit frame that carries its number (below 2^24) in the colour of its first
// pixel, the picture's bottom-left one, which the window's upright 32-bit copy keeps.
std::vector<BYTE> NumberedFrame(std::uint32_t number)
{
    std::vector<BYTE> frame(FrameSize(24), 0x40);
    // Copies the low three bytes, lowest first: 99 becomes 63 00 00 in hex. Copying four would
    // spill into the second pixel.
    std::memcpy(frame.data(), &number, 3);
    return frame;
}

// Frames 0 to count - 1 pushed from a thread of their own, as a live source delivers them;
// what each push answered.
std::vector<HRESULT> PushFromAStreamingThread(PushSource& source, std::uint32_t count)
{
    // Only the streaming thread touches this until join returns, so it needs no lock. A push that
    // never came back would hang the test at join rather than fail it.
    std::vector<HRESULT> results;
    std::thread streaming([&] {
        for (std::uint32_t i = 0; i < count; ++i)
            results.push_back(source.Push(NumberedFrame(i)));
    });
    streaming.join();
    return results;
}

std::uint32_t NumberOf(const winapi::VideoFrameView& frame)
{
    // Rows lie top first in the window's copy, so the picture's bottom row is the last one: (24 -
    // 1) * 128 = 2944 bytes in. The sign of the height is dropped, so a bottom-up frame would give
    // its top row instead.
    const std::size_t bottomRow = static_cast<std::size_t>(std::abs(frame.header.biHeight) - 1) *
                                  static_cast<std::size_t>(DibRowBytes(frame.header.biWidth, 32));
    // Starts at zero because only three bytes are filled; the pixel's fourth byte is no part of
    // the number.
    std::uint32_t number = 0;
    std::memcpy(&number, frame.bits + bottomRow, 3);
    return number;
}

TEST(VideoRenderer, TakesRgb24AndRgb32DibsOnly)
{
    MediaType info2 = VideoType(MEDIASUBTYPE_RGB24, 24);
    VIDEOINFOHEADER2 header2{};
    // The same picture as the first accepted case under the other header, so only the format block
    // can be the reason to refuse it. The empty header avoids reading through null if no bitmap
    // header is found.
    header2.bmiHeader = info2.VideoBitmapHeader() ? *info2.VideoBitmapHeader() : BITMAPINFOHEADER{};
    info2.SetFormat(FORMAT_VideoInfo2, &header2, sizeof header2);
    // Still says FORMAT_VideoInfo but has a block of no bytes: a check of the format GUID alone
    // would go on to read a header that is not there.
    MediaType noFormat = VideoType(MEDIASUBTYPE_RGB24, 24);
    noFormat.SetFormat(FORMAT_VideoInfo, nullptr, 0);
    // Consistent PCM, so it is refused for being audio and not for being malformed: 2 channels of
    // 16 bits make 4 bytes a block, and 44100 * 4 = 176400 bytes a second.
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

    struct Case {
        const char* name;
        MediaType type;
        bool accepted;
    };
    const Case cases[] = {
        {"RGB24 bottom-up", VideoType(MEDIASUBTYPE_RGB24, 24), true},
        {"RGB32 bottom-up", VideoType(MEDIASUBTYPE_RGB32, 32), true},
        {"RGB24 top-down", VideoType(MEDIASUBTYPE_RGB24, 24, -kHeight), true},
        {"RGB32 top-down", VideoType(MEDIASUBTYPE_RGB32, 32, -kHeight), true},
        {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 16), false},
        {"MJPG", VideoType(MEDIASUBTYPE_MJPG, 24), false},
        {"RGB565", VideoType(MEDIASUBTYPE_RGB565, 16), false},
        {"RGB24 claiming 32 bits", VideoType(MEDIASUBTYPE_RGB24, 32), false},
        {"RGB24 of no height", VideoType(MEDIASUBTYPE_RGB24, 24, 0), false},
        {"RGB24 with VIDEOINFOHEADER2", info2, false},
        {"RGB24 without a format block", noFormat, false},
        {"PCM audio", MakeAudioType(pcm), false},
    };
    auto renderer = MakeComObject<VideoRenderer>();
    // Compares with S_OK instead of using SUCCEEDED, since a pin may refuse a type with S_FALSE,
    // which counts as success.
    for (const Case& c : cases)
        EXPECT_EQ(renderer->Input().QueryAccept(&c.type.Get()) == S_OK, c.accepted) << c.name;
}

// Setters and getters alike fail while the input pin is unconnected; the ConnectedRenderer tests
// make the same calls with the pin connected and get S_OK.
TEST(VideoRenderer, WindowCallsNeedAConnection)
{
    auto renderer = MakeComObject<VideoRenderer>();
    LONG visible = 0;
    EXPECT_EQ(renderer->put_Owner(0), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(renderer->put_Visible(OATRUE), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(renderer->SetWindowPosition(0, 0, 10, 10), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(renderer->get_Visible(&visible), VFW_E_NOT_CONNECTED);
}

// What a renderer made while a RecordingWindows scope lasts tells its window.
struct WindowRecord {
    // Guards updates; the frame count is atomic and is read without it.
    std::mutex lock;
    std::vector<winapi::VideoWindowState> updates;
    std::atomic<int> framesArrived{0};
};

// Notes what the renderer tells it and does nothing more. Since it takes no frames, the tests do
// so themselves through the renderer's Frames().
class RecordingWindow final : public winapi::VideoWindow {
public:
    explicit RecordingWindow(std::shared_ptr<WindowRecord> record) : record_(std::move(record)) {}
    void Update(const winapi::VideoWindowState& state) override
    {
        std::lock_guard lock(record_->lock);
        record_->updates.push_back(state);
    }
    void FrameArrived() override { ++record_->framesArrived; }

private:
    // Shared with the RecordingWindows scope and its factory, so a window that outlives the scope
    // still has a record to write to.
    std::shared_ptr<WindowRecord> record_;
};

// Installs a window factory for its own lifetime, so it must exist before the renderer whose
// window is to be recorded. One record serves every window the factory makes, so their updates and
// counts add up.
class RecordingWindows {
public:
    RecordingWindows()
    {
        // The lambda holds its own reference to the record and none to this object. The frame
        // source it is handed goes unused.
        winapi::SetVideoWindowFactory([record = record_](std::shared_ptr<winapi::VideoFrameSource>) {
            return std::unique_ptr<winapi::VideoWindow>(std::make_unique<RecordingWindow>(record));
        });
    }
    ~RecordingWindows() { winapi::SetVideoWindowFactory({}); }
    // The destructor of a copy would clear the factory while the first object still relied on it.
    RecordingWindows(const RecordingWindows&) = delete;
    RecordingWindows& operator=(const RecordingWindows&) = delete;

    WindowRecord& Record() const { return *record_; }
    // Returned by value, since the list may grow as soon as the lock is released; a default state
    // if no update has come.
    winapi::VideoWindowState LastUpdate() const
    {
        std::lock_guard lock(record_->lock);
        return record_->updates.empty() ? winapi::VideoWindowState{} : record_->updates.back();
    }

private:
    std::shared_ptr<WindowRecord> record_ = std::make_shared<WindowRecord>();
};

// A renderer with a recording window, fed RGB24 by a source the test pushes by hand.
class ConnectedRenderer : public testing::Test {
protected:
    void SetUp() override
    {
        // A null type leaves the pins to agree on one from the source's list, which holds RGB24
        // alone. A failure here is fatal, so no test body runs on an unconnected renderer.
        ASSERT_EQ(source->Out().Connect(&renderer->Input(), nullptr), S_OK);
        rig.Add(*source, u"Source");
        rig.Add(*renderer, u"Video Renderer");
    }

    // Members are built in this order and destroyed in reverse, so the factory is in place before
    // the renderer is made and is cleared only after the fixture has let go of the rig and the
    // renderer.
    RecordingWindows windows;
    ComPtr<PushSource> source =
        MakeComObject<PushSource>(std::vector<MediaType>{VideoType(MEDIASUBTYPE_RGB24, 24)}, FrameSize(24));
    ComPtr<VideoRenderer> renderer = MakeComObject<VideoRenderer>();
    TestRig rig;
};

TEST_F(ConnectedRenderer, WindowStateFollowsTheCallsAndReachesTheWindow)
{
    // A made-up handle will do: the recording window only stores it and the test only compares it.
    auto* ownerWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5150));
    // Starting at -1 exposes a getter that reports success without writing, because 0 is expected
    // first.
    OAHWND owner = -1;
    LONG style = 0, visible = 0, left = -1, top = -1, width = 0, height = 0;

    // Before it is placed the window is a hidden top-level window of the video's size.
    ASSERT_EQ(renderer->get_Owner(&owner), S_OK);
    EXPECT_EQ(owner, 0);
    ASSERT_EQ(renderer->get_WindowStyle(&style), S_OK);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), 0);
    ASSERT_EQ(renderer->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OAFALSE);
    ASSERT_EQ(renderer->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{0, 0, kWidth, kHeight}));

    // Owning alone makes it a child.
    ASSERT_EQ(renderer->put_Owner(reinterpret_cast<OAHWND>(ownerWindow)), S_OK);
    ASSERT_EQ(renderer->get_WindowStyle(&style), S_OK);
    EXPECT_NE(style & WS_CHILD, 0);

    // The calls a control makes to show the video inside itself.
    ASSERT_EQ(renderer->put_WindowStyle(kControlStyle), S_OK);
    ASSERT_EQ(renderer->SetWindowPosition(0, 0, 320, 240), S_OK);
    ASSERT_EQ(renderer->put_Visible(OATRUE), S_OK);
    ASSERT_EQ(renderer->get_Owner(&owner), S_OK);
    EXPECT_EQ(owner, reinterpret_cast<OAHWND>(ownerWindow));
    ASSERT_EQ(renderer->get_WindowStyle(&style), S_OK);
    // The style read back gains WS_VISIBLE from put_Visible, while the state sent to the window
    // keeps visibility in a field of its own and the style as it was set.
    EXPECT_EQ(style, kControlStyle | WS_VISIBLE);
    ASSERT_EQ(renderer->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    ASSERT_EQ(renderer->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{0, 0, 320, 240}));
    winapi::VideoWindowState shown = windows.LastUpdate();
    EXPECT_EQ(shown.owner, ownerWindow);
    EXPECT_EQ(shown.style, kControlStyle);
    EXPECT_EQ((std::vector<LONG>{shown.left, shown.top, shown.width, shown.height}),
              (std::vector<LONG>{0, 0, 320, 240}));
    EXPECT_TRUE(shown.visible);

    // And to let go of it again.
    ASSERT_EQ(renderer->put_Visible(OAFALSE), S_OK);
    ASSERT_EQ(renderer->put_Owner(0), S_OK);
    ASSERT_EQ(renderer->get_Owner(&owner), S_OK);
    EXPECT_EQ(owner, 0);
    ASSERT_EQ(renderer->get_WindowStyle(&style), S_OK);
    // Only WS_CHILD goes with the owner; the two clipping bits the caller set stay, so 0x46000000
    // becomes 0x06000000.
    EXPECT_EQ(style, kControlStyle & ~WS_CHILD);
    shown = windows.LastUpdate();
    EXPECT_EQ(shown.owner, nullptr);
    EXPECT_EQ(shown.style & WS_CHILD, 0);
    EXPECT_FALSE(shown.visible);
}

TEST_F(ConnectedRenderer, RefusesBadWindowArgumentsAndKeepsItsState)
{
    // Values unlike the defaults, so that a refused call that still changed something shows below:
    // if SetWindowPosition(0, 0, -1, 10) stored just its left edge, 1 would turn into 0.
    ASSERT_EQ(renderer->put_WindowStyle(kControlStyle), S_OK);
    ASSERT_EQ(renderer->SetWindowPosition(1, 2, 30, 40), S_OK);
    struct Case {
        const char* call;
        HRESULT result;
    };
    // The calls run in this order while the array is built; the loop after it only compares the
    // answers. OATRUE is -1, so both 1 and 2 are bad booleans.
    const Case cases[] = {
        {"put_Visible(TRUE)", renderer->put_Visible(1)},
        {"put_Visible(2)", renderer->put_Visible(2)},
        {"put_WindowStyle(WS_DISABLED)", renderer->put_WindowStyle(kControlStyle | 0x08000000)},
        {"put_WindowStyle(WS_MINIMIZE)", renderer->put_WindowStyle(kControlStyle | 0x20000000)},
        {"put_WindowStyle(WS_MAXIMIZE)", renderer->put_WindowStyle(kControlStyle | 0x01000000)},
        {"put_WindowStyle(WS_HSCROLL)", renderer->put_WindowStyle(kControlStyle | 0x00100000)},
        {"put_WindowStyle(WS_VSCROLL)", renderer->put_WindowStyle(kControlStyle | 0x00200000)},
        {"SetWindowPosition negative width", renderer->SetWindowPosition(0, 0, -1, 10)},
        {"SetWindowPosition negative height", renderer->SetWindowPosition(0, 0, 10, -1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, E_INVALIDARG) << c.call;

    LONG style = 0, visible = 0, left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(renderer->get_WindowStyle(&style), S_OK);
    EXPECT_EQ(style, kControlStyle);
    ASSERT_EQ(renderer->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OAFALSE);
    ASSERT_EQ(renderer->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{1, 2, 30, 40}));

    EXPECT_EQ(renderer->get_Owner(nullptr), E_POINTER);
    EXPECT_EQ(renderer->get_WindowStyle(nullptr), E_POINTER);
    EXPECT_EQ(renderer->get_Visible(nullptr), E_POINTER);
    // One missing pointer among the four is enough for a refusal.
    EXPECT_EQ(renderer->GetWindowPosition(&left, nullptr, &width, &height), E_POINTER);
}

TEST_F(ConnectedRenderer, StreamingNeverWaitsForTheWindowAndTheLatestFrameWins)
{
    ASSERT_EQ(rig.Run(), S_OK);
    VideoFrameExchange& frames = renderer->Frames();

    // Nobody takes frames while a streaming thread delivers a hundred. A renderer that
    // waited for its window would keep the thread in Receive for good.
    EXPECT_EQ(PushFromAStreamingThread(*source, 100), std::vector<HRESULT>(100, S_OK));

    // Counts each frame stored, also the 99 that were replaced before anyone took them.
    EXPECT_EQ(frames.FramesPublished(), 100u);
    EXPECT_EQ(windows.Record().framesArrived.load(), 1) << "one repaint pending at most";
    // Taking makes the newest frame the current one. The second take, further down, finds nothing
    // newer and answers false.
    ASSERT_TRUE(frames.TakeLatestFrame());
    winapi::VideoFrameView current = frames.CurrentFrame();
    ASSERT_NE(current.bits, nullptr);
    EXPECT_EQ(NumberOf(current), 99u);
    EXPECT_EQ(current.header.biWidth, kWidth);
    EXPECT_EQ(current.header.biHeight, -kHeight) << "upright for the window";
    EXPECT_EQ(current.header.biBitCount, 32) << "the 24-bit frames are widened once, for the window";
    EXPECT_FALSE(frames.TakeLatestFrame());

    // Once the window has taken a frame, the next one is announced again; the frame shown
    // and the frame filled are two buffers that take turns.
    std::set<const BYTE*> buffers;
    for (std::uint32_t i = 100; i < 110; ++i) {
        ASSERT_EQ(source->Push(NumberedFrame(i)), S_OK);
        // The first hundred frames gave one announcement, and each take allows the next: the count
        // is 2 after frame 100 and 11 after frame 109.
        EXPECT_EQ(windows.Record().framesArrived.load(), 2 + static_cast<int>(i - 100));
        ASSERT_TRUE(frames.TakeLatestFrame());
        EXPECT_EQ(NumberOf(frames.CurrentFrame()), i);
        buffers.insert(frames.CurrentFrame().bits);
    }
    EXPECT_EQ(buffers.size(), 2u);
}

TEST_F(ConnectedRenderer, ShortSamplesAreNoPicture)
{
    ASSERT_EQ(rig.Run(), S_OK);
    // One byte short of the 2304 a frame needs. The push still succeeds, so the source can go on
    // streaming, but nothing is published or announced.
    ASSERT_EQ(source->Push(std::vector<BYTE>(FrameSize(24) - 1, 0x11)), S_OK);
    EXPECT_EQ(renderer->Frames().FramesPublished(), 0u);
    EXPECT_EQ(windows.Record().framesArrived.load(), 0);
    // A full frame is shown as usual afterwards, so the short one did not put the renderer out of
    // action.
    ASSERT_EQ(source->Push(NumberedFrame(7)), S_OK);
    ASSERT_TRUE(renderer->Frames().TakeLatestFrame());
    EXPECT_EQ(NumberOf(renderer->Frames().CurrentFrame()), 7u);
}

TEST(VideoRenderer, KeepsAConvertersUprightFramesWithoutCopyingOrHoldingItUp)
{
    // Made before the renderer, as in the fixture, which does not fit here because the converter
    // has to sit between the source and the renderer.
    RecordingWindows windows;
    auto source = MakeComObject<PushSource>(std::vector<MediaType>{VideoType(MEDIASUBTYPE_RGB24, 24)}, FrameSize(24));
    auto converter = MakeComObject<ColourSpaceConverter>();
    auto renderer = MakeComObject<VideoRenderer>();
    ASSERT_EQ(source->Out().Connect(&converter->Input(), nullptr), S_OK);
    ASSERT_EQ(converter->Output().Connect(&renderer->Input(), nullptr), S_OK);
    const BITMAPINFOHEADER* connected = renderer->Input().ConnectionType().VideoBitmapHeader();
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->biBitCount, 32);
    EXPECT_EQ(connected->biHeight, -kHeight) << "the converter's upright type, offered last, is the one taken";
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*converter, u"Converter");
    rig.Add(*renderer, u"Video Renderer");
    ASSERT_EQ(rig.Run(), S_OK);
    VideoFrameExchange& frames = renderer->Frames();
    // The samples not yet given back to this pool measure what the renderer holds; had it copied
    // the picture and released the sample, the count would fall to 0.
    const MemAllocator& pool = *converter->Output().Pool();

    // Nobody takes frames: the renderer keeps one sample of the converter's pool, so the
    // converter always has one to fill and never waits.
    EXPECT_EQ(PushFromAStreamingThread(*source, 50), std::vector<HRESULT>(50, S_OK));
    EXPECT_EQ(pool.SamplesOutstanding(), 1u);

    // The window shows the newest sample itself, upright, and a newer frame waits in a second
    // one; taking it gives the shown one back.
    ASSERT_TRUE(frames.TakeLatestFrame());
    EXPECT_EQ(NumberOf(frames.CurrentFrame()), 49u);
    EXPECT_EQ(frames.CurrentFrame().header.biHeight, -kHeight);
    ASSERT_EQ(source->Push(NumberedFrame(50)), S_OK);
    EXPECT_EQ(pool.SamplesOutstanding(), 2u);
    ASSERT_TRUE(frames.TakeLatestFrame());
    EXPECT_EQ(NumberOf(frames.CurrentFrame()), 50u);
    EXPECT_EQ(pool.SamplesOutstanding(), 1u);
    rig.Stop();
}

TEST(VideoRenderer, IsTheGraphsVideoRendererAndKeepsTheCamerasLatestFrame)
{
    // Has to be set before the camera is looked up by name, and lasts until the end of the test.
    devicetest::ScopedEnvironment environment("VIRTUAL_CAPTURE_DEVICES", "1");
    const int w = 320, h = 240;
    ComPtr<IBaseFilter> camera = devicetest::BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    devicetest::CaptureGraph graph;
    ASSERT_EQ(graph.Add(camera.Get(), u"Camera"), S_OK);
    auto config = devicetest::PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
    std::optional<MediaType> yuy2 = devicetest::FindStreamCaps(config.Get(), MEDIASUBTYPE_YUY2, w, h);
    ASSERT_TRUE(yuy2);
    // Settles on YUY2 before the pin is rendered. The renderer refuses that type, so Render has to
    // find a converter to put between the two.
    ASSERT_EQ(config->SetFormat(&yuy2->Get()), S_OK);

    ComPtr<IVideoWindow> window;
    // Only the camera is in the graph so far, so there is no window to hand out; the same query
    // succeeds once Render has added the renderer.
    EXPECT_EQ(graph.graph->QueryInterface(IID_IVideoWindow, window.PutVoid()), E_NOINTERFACE);
    ASSERT_EQ(graph.graph->Render(devicetest::PinNamed(camera.Get(), u"Capture").Get()), S_OK);
    ComPtr<IBaseFilter> rendererFilter;
    ASSERT_EQ(graph.graph->FindFilterByName(u"Video Renderer", rendererFilter.Put()), S_OK);
    EXPECT_EQ(ClassOf(rendererFilter.Get()), CLSID_VideoRenderer);
    // The concrete class is needed for Frames(), which the test calls directly.
    auto* renderer = dynamic_cast<VideoRenderer*>(rendererFilter.Get());
    ASSERT_NE(renderer, nullptr);

    // The graph hands out the renderer's window, and calls reach the renderer.
    ASSERT_EQ(graph.graph->QueryInterface(IID_IVideoWindow, window.PutVoid()), S_OK);
    LONG left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    ASSERT_EQ(window->SetWindowPosition(5, 6, 70, 80), S_OK);
    ASSERT_EQ(renderer->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{5, 6, 70, 80}));

    // Run may answer S_FALSE while the change of state is still under way, so any success code
    // will do.
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // Waiting for more than one frame matters to the last check, which wants a counter above 0 in
    // the newest frame.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return renderer->Frames().FramesPublished() > 5; }));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    EXPECT_GT(renderer->Frames().FramesPublished(), 5u);
    // Taken after Stop, so the latest frame has to outlast the streaming, and no newer one can
    // arrive while it is read.
    ASSERT_TRUE(renderer->Frames().TakeLatestFrame());
    const winapi::VideoFrameView frame = renderer->Frames().CurrentFrame();
    ASSERT_NE(frame.bits, nullptr);
    EXPECT_EQ(frame.header.biWidth, w);
    EXPECT_EQ(std::abs(frame.header.biHeight), h);
    // The kept frame may have either row order, so the height goes in as a plain size and its sign
    // as the top-down flag. An empty result means that no counter could be read.
    const std::optional<std::uint32_t> counter =
        testsupport::ReadFrameCounterDib(frame.bits, w, std::abs(frame.header.biHeight), frame.header.biBitCount,
                            frame.header.biHeight < 0);
    ASSERT_TRUE(counter) << "the camera's frame counter is readable from the kept frame";
    EXPECT_GT(*counter, 0u);
}

} // namespace
