// The grabber callback: one-shot copies under its lock and the two messages, in order,
// to the control's window; also fed from a running graph.
#include "vcap/SampleGrabberCB.h"

#include "dshow/core/DShow.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "support/MessageWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using RecordingWindow = testsupport::MessageWindow;

TEST(SampleGrabberCB, AnswersItsInterfaceWithoutCounting)
{
    TSampleGrabberCB callback;
    void* out = nullptr;
    EXPECT_EQ(callback.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
    // The pointer handed out must be the interface part of the object, hence the cast before
    // comparing.
    EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&callback));
    EXPECT_EQ(callback.QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(callback.QueryInterface(IID_ISampleGrabber, &out), E_NOINTERFACE);
    // The earlier queries left a pointer in out, so null here shows that a refused query clears
    // it.
    EXPECT_EQ(out, nullptr);
    // The two successful queries before this have not raised the count, and the object lives on
    // the stack: its lifetime does not depend on these numbers.
    EXPECT_EQ(callback.AddRef(), 2u);
    EXPECT_EQ(callback.Release(), 1u);
    EXPECT_EQ(callback.SampleCB(0, nullptr), S_OK);
}

TEST(SampleGrabberCB, KeepsOnlyRequestedBuffersAndPostsInOrder)
{
    RecordingWindow window;
    TSampleGrabberCB callback;
    callback.NotifyWindow = window.hwnd;
    std::vector<BYTE> first{1, 2, 3, 4}, second{9, 9};

    // No copy is requested yet, so this buffer only posts WM_FRAMEPASSED.
    EXPECT_EQ(callback.BufferCB(0, first.data(), 4), S_OK);
    callback.GrabNext = true;
    callback.GrabNext = true; // two requests before a buffer still keep one
    callback.BufferCB(0, first.data(), 4);
    // The request was used up by the buffer before, so these two bytes must not replace the copy.
    callback.BufferCB(0, second.data(), 2);
    winapi::DispatchPostedMessages();

    // Three buffers give four messages. The first and last give WM_FRAMEPASSED alone; the middle
    // one, which was kept, gives WM_SAMPLECAPTURED and then its own WM_FRAMEPASSED.
    EXPECT_EQ(window.Messages(), (std::vector<UINT>{WM_FRAMEPASSED, WM_SAMPLECAPTURED, WM_FRAMEPASSED, WM_FRAMEPASSED}));
    for (const RecordingWindow::Message& p : window.received) {
        // The sender's address travels in wParam, so a window can tell which callback posted.
        EXPECT_EQ(p.wParam, reinterpret_cast<WPARAM>(&callback));
        EXPECT_EQ(p.lParam, 0);
    }
    EXPECT_EQ(callback.BufferSize, 4u);
    EXPECT_EQ(callback.Buffer, first);
    EXPECT_FALSE(callback.GrabNext);

    callback.GrabNext = true;
    callback.BufferCB(0, second.data(), 0);
    EXPECT_EQ(callback.BufferSize, 0u) << "an empty buffer releases the copy";
    EXPECT_TRUE(callback.Buffer.empty());
}

// The streaming thread copies while the window thread reads under the lock, as the
// control draws the bitmap; every copy read is whole.
TEST(SampleGrabberCB, CopiesAreWholeWhileTheWindowReads)
{
    RecordingWindow window;
    TSampleGrabberCB callback;
    callback.NotifyWindow = window.hwnd;
    std::thread streaming([&] {
        std::vector<BYTE> frame(4096);
        for (int i = 0; i < 2000; ++i) {
            // All bytes of a frame are equal, so a copy mixed from two frames shows up as a byte
            // that differs from the first.
            std::fill(frame.begin(), frame.end(), static_cast<BYTE>(i));
            callback.GrabNext = true;
            // The length runs from 4096 down to 4090, so size and content both change between
            // copies and a stale size would be noticed.
            callback.BufferCB(0, frame.data(), static_cast<LONG>(frame.size() - i % 7));
        }
    });
    int torn = 0;
    for (int i = 0; i < 2000; ++i) {
        // Size and bytes are read under one hold of the lock; between two holds another frame
        // could come in. Before the first copy the size is 0 and the loop does nothing.
        callback.Lock();
        for (std::uint32_t b = 1; b < callback.BufferSize; ++b)
            torn += callback.Buffer[b] != callback.Buffer[0];
        torn += callback.BufferSize != callback.Buffer.size();
        callback.Unlock();
    }
    // Joining first makes sure that all messages are posted before they are dispatched and
    // counted.
    streaming.join();
    winapi::DispatchPostedMessages();
    EXPECT_EQ(torn, 0);
    // Each of the 2000 buffers was requested, so each posts two messages.
    EXPECT_EQ(window.received.size(), 4000u);
}

TEST(SampleGrabberCB, ReceivesFramesFromARunningGraph)
{
    RecordingWindow window;
    TSampleGrabberCB callback;
    callback.NotifyWindow = window.hwnd;

    devicetest::CaptureGraph capture;
    IGraphBuilder* graph = capture.graph.Get();
    ICaptureGraphBuilder2* builder = capture.builder.Get();
    ComPtr<IBaseFilter> camera = devicetest::BindVideoDevice("Virtual Test Camera"), grabberFilter, sink;
    ASSERT_TRUE(camera);
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               grabberFilter.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, sink.PutVoid()),
              S_OK);
    graph->AddFilter(camera.Get(), u"Camera");
    graph->AddFilter(grabberFilter.Get(), u"MyBitmapGrabber");
    graph->AddFilter(sink.Get(), u"Sink");
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(grabberFilter->QueryInterface(IID_ISampleGrabber, grabber.PutVoid()), S_OK);
    AM_MEDIA_TYPE rgb24{};
    rgb24.majortype = MEDIATYPE_Video;
    rgb24.subtype = MEDIASUBTYPE_RGB24;
    rgb24.formattype = FORMAT_VideoInfo;
    grabber->SetMediaType(&rgb24);
    ASSERT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Video, camera.Get(), nullptr, grabberFilter.Get()), S_OK);
    ASSERT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Video, grabberFilter.Get(), nullptr, sink.Get()), S_OK);
    grabber->SetBufferSamples(FALSE);
    // One-shot mode would end the stream after a single sample, while the test waits for five.
    grabber->SetOneShot(FALSE);
    // The 1 selects BufferCB; 0 would select SampleCB.
    grabber->SetCallback(&callback, 1);

    ASSERT_TRUE(SUCCEEDED(capture.control->Run()));
    callback.GrabNext = true;
    const auto passed = [&] {
        const auto messages = window.Messages();
        return std::count(messages.begin(), messages.end(), WM_FRAMEPASSED);
    };
    // The messages are only posted, so the wait has to dispatch them itself or the count would
    // never grow.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        winapi::DispatchPostedMessages();
        return passed() >= 5;
    }));
    capture.control->Stop();
    // Picks up what was posted between the last check and the stop, so the counts below are final.
    winapi::DispatchPostedMessages();

    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
    const auto* header = &reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader;
    EXPECT_EQ(callback.BufferSize, header->biSizeImage) << "one whole RGB24 frame kept";
    // The header above points into this format block, so it must not be used after this.
    dshow::FreeMediaTypeContents(connected);
    const auto messages = window.Messages();
    // One request gives one copy, however many frames passed.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), WM_SAMPLECAPTURED), 1);
    EXPECT_GE(std::count(messages.begin(), messages.end(), WM_FRAMEPASSED), 5);
}

} // namespace
