// The settings dialogs that the current filters offer.
#include "vcap/VCap.h"

namespace {

// An object has property pages when it names at least one page.
bool HasPropertyPages(IUnknown* object)
{
    ComPtr<ISpecifyPropertyPages> pages;
    if (!object || object->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()) != S_OK || !pages)
        return false;
    CAUUID list{};
    if (pages->GetPages(&list) != S_OK)
        return false;
    CoTaskMemFree(list.pElems);
    return list.cElems > 0;
}

} // namespace

// The format control (or tuner) of a pin of the video capture filter: interleaved first,
// then video.
ComPtr<IUnknown> TVideoCapture::FindVideoPinInterface(const GUID& category, REFIID riid)
{
    ComPtr<IUnknown> found;
    if (Builder->FindInterface(&category, &MEDIATYPE_Interleaved, VCapFilter.Get(), riid, found.PutVoid()) != S_OK)
        Builder->FindInterface(&category, &MEDIATYPE_Video, VCapFilter.Get(), riid, found.PutVoid());
    return found;
}

void TVideoCapture::GetAvailableDialogs()
{
    AvailableDialogs.Clear();
    if (VfwCaptureDialogs) {
        if (VfwCaptureDialogs->HasDialog(VfwCaptureDialog_Format) == S_OK)
            AvailableDialogs.Include(cdVFORMAT);
        if (VfwCaptureDialogs->HasDialog(VfwCaptureDialog_Source) == S_OK)
            AvailableDialogs.Include(cdVSOURCE);
        if (VfwCaptureDialogs->HasDialog(VfwCaptureDialog_Display) == S_OK)
            AvailableDialogs.Include(cdVDISPLAY);
    }
    if (ACapFilter && HasPropertyPages(ACapFilter.Get()))
        AvailableDialogs.Include(cdACAPTURE);

    ComPtr<ISpecifyPropertyPages> compressorPages;
    if (VCompFilter && VCompFilter->QueryInterface(IID_ISpecifyPropertyPages, compressorPages.PutVoid()) == S_OK) {
        if (HasPropertyPages(VCompFilter.Get()))
            AvailableDialogs.Include(cdVCOMPRESSION);
    } else if (VfwCompressDialogs &&
               VfwCompressDialogs->ShowDialog(VfwCompressDialog_QueryConfig, Handle) == S_OK) {
        AvailableDialogs.Include(cdVCOMPRESSION);
    }

    if (!VCapFilter || AvailableDialogs.Contains(cdVFORMAT) || !Builder)
        return;
    if (HasPropertyPages(VCapFilter.Get()))
        AvailableDialogs.Include(cdVCAPTURE);
    if (HasPropertyPages(FindVideoPinInterface(PIN_CATEGORY_CAPTURE, IID_IAMStreamConfig).Get()))
        AvailableDialogs.Include(cdVCAPTURE_PIN);
    if (HasPropertyPages(FindVideoPinInterface(PIN_CATEGORY_PREVIEW, IID_IAMStreamConfig).Get()))
        AvailableDialogs.Include(cdVPREVIEW_PIN);
    if (HasPropertyPages(FindVideoPinInterface(PIN_CATEGORY_CAPTURE, IID_IAMTVTuner).Get()))
        AvailableDialogs.Include(cdTVTUNER);
    if (!ACapFilter)
        return;
    if (ACompFilter && HasPropertyPages(ACompFilter.Get()))
        AvailableDialogs.Include(cdACOMPRESSION);
    ComPtr<IUnknown> audioFormat;
    Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, ACapFilter.Get(), IID_IAMStreamConfig,
                           audioFormat.PutVoid());
    if (HasPropertyPages(audioFormat.Get()))
        AvailableDialogs.Include(cdACAPTURE_PIN);
    ComPtr<IUnknown> tvAudio;
    Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, ACapFilter.Get(), IID_IAMTVAudio,
                           tvAudio.PutVoid());
    if (HasPropertyPages(tvAudio.Get()))
        AvailableDialogs.Include(cdTVAUDIO);
}
