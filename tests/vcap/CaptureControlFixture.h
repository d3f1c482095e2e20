// The capture control on a form of a fresh application, with the scripted dialog service,
// the virtual devices and silent speakers; a probe that reads the control's private state;
// and helpers that script and check its error boxes.
#pragma once

#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/SilentSpeakers.h"
#include "dshow/devices/TestDeviceProviders.h"
#include "vcap/DeviceCatalogue.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"
#include "vcl/VclFixture.h"
#include "winapi/Dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace vcaptest {

// The virtual devices the tests choose, by name.
inline constexpr char kCamera[] = "Virtual Test Camera";
inline constexpr char kLegacyCamera[] = "Virtual Legacy Camera";
inline constexpr char kMicrophone[] = "Virtual Microphone";

// Reads (and, where a test must arrange it, writes) what the control keeps to itself.
class ProbedCapture : public TVideoCapture {
public:
    using TVideoCapture::TVideoCapture;

    using TVideoCapture::AStreamConfig;
    using TVideoCapture::AvailableDialogs;
    using TVideoCapture::ACapFilter;
    using TVideoCapture::ACompFilter;
    using TVideoCapture::AviMuxConfig;
    using TVideoCapture::Builder;
    using TVideoCapture::CapTime;
    using TVideoCapture::Capturing;
    using TVideoCapture::DroppedFrames;
    using TVideoCapture::DVDecoder;
    using TVideoCapture::DVSplitter;
    using TVideoCapture::FileSink;
    using TVideoCapture::FramesCaptured;
    using TVideoCapture::FramesDropped;
    using TVideoCapture::Graph;
    using TVideoCapture::GraphBuilt;
    using TVideoCapture::GraphFileName;
    using TVideoCapture::GrabberCB;
    using TVideoCapture::MasterStream;
    using TVideoCapture::MediaEvent;
    using TVideoCapture::Mux;
    using TVideoCapture::NullRenderer;
    using TVideoCapture::Previewing;
    using TVideoCapture::ProgressTimer;
    using TVideoCapture::SampleGrabber;
    using TVideoCapture::VCapFilter;
    using TVideoCapture::VCompFilter;
    using TVideoCapture::VfwCaptureDialogs;
    using TVideoCapture::VfwCompressDialogs;
    using TVideoCapture::VideoWindow;
    using TVideoCapture::VStreamConfig;

    using TVideoCapture::AllocCaptureFile;
    using TVideoCapture::CleanUp;
    using TVideoCapture::FreeCapFilters;
    using TVideoCapture::MakeBuilder;
    using TVideoCapture::MakeGraph;
};

class CaptureControlTest : public VclFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new control on the form, 352 × 258 like the viewer's.
    ProbedCapture* NewControl();
    // Init, then the virtual test camera chosen and previewing: no audio, no capture branch.
    void PreviewTestCamera();

    // Scripts OK for the error boxes the next steps show.
    void ExpectErrorBoxes(int count);
    // The error boxes shown so far, formatted as their texts; each is checked to carry
    // the control's caption and the error icon.
    std::vector<std::string> ErrorBoxes() const;

    // Names of the filters in the graph.
    std::vector<std::string> FilterNames() const;
    // Pumps the window thread until the condition holds, or the guard passes (the hang
    // guard unless a longer one is given: a long capture in the emulated VM).
    bool Pump(const std::function<bool()>& condition,
              int guardMs = static_cast<int>(testsupport::kHangGuard.count()))
    {
        return RunUntil(condition, guardMs);
    }
    // Pumps until every message posted so far has been handled: one is posted behind them
    // to a window of the test's own, and the queue keeps its order.
    void DeliverQueuedMessages();

    TForm* form = nullptr;
    ProbedCapture* cap = nullptr;

private:
    // The catalogues list the virtual devices only, so a test that counts them or takes
    // the first holds on a machine with a camera or a sound card.
    devicetest::OnlyVirtualDevices devices_;
    devicetest::SilentSpeakers speakers_; // the audio preview plays here, sound card or not
};

} // namespace vcaptest
