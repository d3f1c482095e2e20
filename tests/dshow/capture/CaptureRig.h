// A capture graph as the capture control builds it: a camera previewed through a Smart
// Tee whose capture output, and a microphone, are rendered through optional compressors
// into the AVI Mux and the File Writer, run for a while.
#pragma once

#include "dshow/core/DShow.h"
#include "dshow/devices/DeviceTestSupport.h"

#include <string>

namespace capturetest {

struct CaptureRig : devicetest::CaptureGraph {
    CaptureRig();

    // Adds the sources, SetOutputFileName, renders the preview (to a Null Renderer, which
    // brings in the Smart Tee), then RenderStream for video and audio, each through its
    // compressor when one is given.
    void Build(const std::string& path, IBaseFilter* videoCompressor = nullptr, IBaseFilter* audioCompressor = nullptr);
    // Frames the camera handed downstream in the last run (IAMDroppedFrames).
    long DeliveredVideoFrames() const;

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
