// The DV Splitter (CLSID_DVSplitter): a camcorder's interleaved DV stream in; the DV
// video ("DVVidOut0") and its audio as 48 kHz stereo PCM ("AudOut00") out, each frame
// with the input frame's times. Both are written straight into the output samples.
// A frame that is no PAL DV frame is dropped and counted as the camcorder's; sound that
// cannot be read is left out of its frame, and sound dropped downstream is no lost frame.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/DropReport.h"
#include "dshow/core/graph/TransformRegistry.h"
#include "dshow/media/codecs/DvSplitter.h"

namespace dshow {

class DvSplitterInputPin;
class DvSplitterOutputPin;

class DvSplitterFilter final : public BaseFilter {
public:
    DvSplitterFilter();
    static TransformEntry Registration();

    // On the input's streaming thread.
    HRESULT Split(IMediaSample* frame);
    HRESULT EndOfStreamArrived();

private:
    friend class DvSplitterInputPin;

    DvSplitterOutputPin* video_;
    DvSplitterOutputPin* audio_;
    // The camcorder's drop report while the filter is active, for the frames dropped here.
    ComPtr<IDropReport> upstreamDrops_;
};

} // namespace dshow
