// Capture modes on the control: the DV decoding size and the multiplexer's master stream.
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"

using namespace VCapStrings;

void TVideoCapture::SetDVResolution(TDVResolution value)
{
    if (Capturing)
        return;
    dvResolution_ = value;
    if (!Graph || !GetIsDVSource() || value == dvrDontWorry)
        return;
    TearDownGraph();
    if (DVDecoder)
        if (ComPtr<IIPDVDec> decoder = DVDecoder.As<IIPDVDec>())
            decoder->put_IPDisplay(DVResolutionCodes[value]);
}

void TVideoCapture::SetMasterStream(LONG stream)
{
    if (AviMuxConfig && SUCCEEDED(AviMuxConfig->SetMasterStream(stream)))
        MasterStream = stream;
    else
        ShowCaptureError(_rsSetMasterStreamFailed, 0);
}
