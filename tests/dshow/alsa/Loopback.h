#pragma once
// The kernel's ALSA loopback card (snd-aloop) in the test VM: whatever is played into its
// playback end can be recorded from its capture end. Tests play or record there with
// aplay and arecord running beside them (BackgroundCommand, dshow/avi/MediaProbe.h).
#include <fstream>
#include <sstream>
#include <string>

#include "support/Patience.h"

namespace dshow::test {

inline constexpr const char* kLoopbackPlaybackEnd = "hw:Loopback,0,0";
inline constexpr const char* kLoopbackCaptureEnd = "hw:Loopback,1,0";

// Whether a substream of the loopback's PCM ("pcm0p": the playback end, "pcm1c": the
// capture end) is running, as the card reports it.
inline bool LoopbackRunning(const std::string& pcm)
{
    for (const char* substream : {"sub0", "sub1"}) {
        std::ifstream status("/proc/asound/Loopback/" + pcm + "/" + substream + "/status");
        std::stringstream text;
        text << status.rdbuf();
        if (text.str().find("state: RUNNING") != std::string::npos)
            return true;
    }
    return false;
}

// Waits until a player (or recorder) started beside the test has the loopback running.
inline bool WaitUntilPlaying() { return testsupport::WaitUntil([] { return LoopbackRunning("pcm0p"); }); }
inline bool WaitUntilRecording() { return testsupport::WaitUntil([] { return LoopbackRunning("pcm1c"); }); }

} // namespace dshow::test
