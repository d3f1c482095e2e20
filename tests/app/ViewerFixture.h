// The viewer as its entry point starts it, on a fresh application with the scripted
// dialog service, the virtual devices and silent speakers.
#pragma once

#include "app/set_Link.h"
#include "app/webcam_1.h"
#include "dshow/devices/SilentSpeakers.h"
#include "dshow/devices/TestDeviceProviders.h"
#include "vcl/VclFixture.h"

#include <string>
#include <vector>

namespace viewertest {

class Viewer : public VclFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The main window, then (unless told not to) the settings window, as the entry point
    // creates them; the main window shown.
    void StartViewer(bool withSettings = true);
    // Pumps the window thread until the condition holds, or the guard passes (the hang
    // guard unless another is given).
    bool Pump(const std::function<bool()>& condition,
              int guardMs = static_cast<int>(testsupport::kHangGuard.count()))
    {
        return RunUntil(condition, guardMs);
    }
    // The texts of the message boxes shown so far with this caption.
    std::vector<std::string> BoxesCaptioned(const std::string& caption) const;
    // The frame number in the caption "Frames passed: N", -1 for another caption.
    static int CaptionCount();

private:
    // The viewer takes the first camera: on a machine with one, only the virtual devices
    // are listed, so the viewer shows the test camera there too.
    devicetest::OnlyVirtualDevices devices_;
    devicetest::SilentSpeakers speakers_; // the audio preview plays here, sound card or not
    bool settingsCreated_ = false;
};

} // namespace viewertest
