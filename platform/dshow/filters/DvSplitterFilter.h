// The DV Splitter (CLSID_DVSplitter): a camcorder's interleaved DV stream in; the DV
// video ("DVVidOut0") and its audio as 48 kHz stereo PCM ("AudOut00") out, each frame
// with the input frame's times. Both are written straight into the output samples.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/graph/TransformRegistry.h"
#include "dshow/media/codecs/DvSplitter.h"

namespace dshow {

class DvSplitterOutputPin;

class DvSplitterFilter final : public BaseFilter {
public:
    DvSplitterFilter();
    static TransformEntry Registration();

    // On the input's streaming thread.
    HRESULT Split(IMediaSample* frame);
    HRESULT EndOfStreamArrived();

private:
    DvSplitterOutputPin* video_;
    DvSplitterOutputPin* audio_;
};

} // namespace dshow
