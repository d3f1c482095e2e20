// A capture graph as the capture control builds it: a camera previewed through a Smart
// Tee whose capture output, and a microphone, are rendered through optional compressors
// into the AVI Mux and the File Writer, run for a while.
#pragma once

#include "dshow/core/DShow.h"
#include "dshow/devices/DeviceTestSupport.h"

#include <chrono>
#include <string>

namespace capturetest {

// When a run began and ended as the test saw it. The frames a source paced by the clock
// owes the run are at least those due from `started` to `stopping`, at most those due
// from `starting` to `stopped`, whatever the load on the machine.
struct RunWindow {
    std::chrono::steady_clock::time_point starting, started, stopping, stopped;

    long FewestFrames(REFERENCE_TIME interval) const;
    long MostFrames(REFERENCE_TIME interval) const;
};

struct FrameCounts {
    long delivered = -1;
    long dropped = -1;
};

struct CaptureRig : devicetest::CaptureGraph {
    CaptureRig();

    // Adds the sources, SetOutputFileName, renders the preview (to a Null Renderer, which
    // brings in the Smart Tee), then RenderStream for video and audio, each through its
    // compressor when one is given.
    void Build(const std::string& path, IBaseFilter* videoCompressor = nullptr, IBaseFilter* audioCompressor = nullptr);
    // Runs the graph for a while, then stops it.
    RunWindow CaptureFor(std::chrono::milliseconds duration);
    // The camera's counters of the last run (IAMDroppedFrames).
    FrameCounts VideoCounts() const;

    ComPtr<IBaseFilter> camera;
    ComPtr<IBaseFilter> microphone;
    ComPtr<IBaseFilter> preview;
    ComPtr<IBaseFilter> smartTee;
    ComPtr<IBaseFilter> mux;
    ComPtr<IFileSinkFilter> sink;
};

// The input pin of the mux connected to a stream of this major type.
ComPtr<IAMStreamControl> MuxInputControl(IBaseFilter* mux, const GUID& majorType);

} // namespace capturetest
