// The settings dialogs that the current filters offer, and showing them with the preview
// stopped, or the graph torn down and built again, as each kind needs.
#include "com/PropertyFrame.h"
#include "vcap/VCap.h"

namespace {

// An object has property pages when it names at least one page.
bool HasPropertyPages(IUnknown* object)
{
    // A null object counts as having no pages, so callers can pass the result of a failed lookup
    // straight in.
    ComPtr<ISpecifyPropertyPages> pages;
    if (!object || object->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()) != S_OK || !pages)
        return false;
    CAUUID list{};
    if (pages->GetPages(&list) != S_OK)
        return false;
    // GetPages allocates the array and leaves it to the caller to free. The count lives in the
    // structure itself, so it can still be read afterwards.
    CoTaskMemFree(list.pElems);
    return list.cElems > 0;
}

} // namespace

void TVideoCapture::GetAvailableDialogs()
{
    // The set describes the filters of this moment. It has to be worked out again when they
    // change, because ShowDialog relies on it.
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
    // A compressor filter that offers the page interface settles the matter alone: if it then
    // lists no pages, the legacy dialogs are not asked.
    if (VCompFilter && VCompFilter->QueryInterface(IID_ISpecifyPropertyPages, compressorPages.PutVoid()) == S_OK) {
        if (HasPropertyPages(VCompFilter.Get()))
            AvailableDialogs.Include(cdVCOMPRESSION);
    } else if (VfwCompressDialogs &&
               VfwCompressDialogs->ShowDialog(VfwCompressDialog_QueryConfig, Handle) == S_OK) {
        // QueryConfig only asks whether a configuration dialog exists; it shows nothing.
        AvailableDialogs.Include(cdVCOMPRESSION);
    }

    // A driver with the legacy format dialog gets none of the entries below, audio ones included.
    // The check also covers FindVideoPinInterface, which uses Builder without testing it.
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
    // The remaining entries need the audio device's filter, so an audio compressor is offered only
    // together with one.
    if (!ACapFilter)
        return;
    if (ACompFilter && HasPropertyPages(ACompFilter.Get()))
        AvailableDialogs.Include(cdACOMPRESSION);
    // The lookup's result is not tested: a pointer left empty simply counts as having no pages.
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

namespace {

// The object's property pages in a modal frame owned by the control; nothing when it has
// no pages.
void ShowPropertyFrame(IUnknown* object, HWND owner)
{
    ComPtr<ISpecifyPropertyPages> pages;
    if (!object || FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid())) || !pages)
        return;
    CAUUID list{};
    if (FAILED(pages->GetPages(&list)))
        return;
    // The frame is modal, so the call returns once it is closed; the page array must last until
    // then and is freed after it. The object is passed as an array of one.
    OleCreatePropertyFrame(owner, 30, 30, nullptr, 1, &object, list.cElems, list.pElems, 0, 0, nullptr);
    CoTaskMemFree(list.pElems);
}

} // namespace

bool TVideoCapture::ShowDialog(TCaptureDialog kind)
{
    // Being in the set stands in for null checks on the interfaces used below. A running capture
    // refuses every kind, since several cases stop the preview or tear down the graph.
    if (!AvailableDialogs.Contains(kind) || Capturing)
        return false;
    const HWND owner = Handle;
    // Without WantPreview nothing is started, and the graph stays as the case left it, stopped or
    // torn down.
    auto restart = [this] {
        if (WantPreview)
            StartPreview();
    };
    switch (kind) {
    case cdVFORMAT:
        // The format dialog runs beside the preview; a format the graph cannot take
        // makes it build again.
        if (VfwCaptureDialogs->ShowDialog(VfwCaptureDialog_Format, owner) == VFW_E_CANNOT_CONNECT)
            TearDownGraph();
        restart();
        break;
    case cdVSOURCE:
    case cdVDISPLAY:
        StopPreview();
        VfwCaptureDialogs->ShowDialog(kind == cdVSOURCE ? VfwCaptureDialog_Source : VfwCaptureDialog_Display, owner);
        restart();
        break;
    // The pages of the capture filters and of the tuner open without touching the preview, so
    // these cases need no restart.
    case cdVCAPTURE:
        ShowPropertyFrame(VCapFilter.Get(), owner);
        break;
    case cdTVTUNER:
        ShowPropertyFrame(FindVideoPinInterface(PIN_CATEGORY_CAPTURE, IID_IAMTVTuner).Get(), owner);
        break;
    case cdACAPTURE:
        ShowPropertyFrame(ACapFilter.Get(), owner);
        break;
    case cdVCAPTURE_PIN:
    case cdVPREVIEW_PIN:
        // A new format on a video pin needs the graph built again; a DV pin answers for
        // the interleaved type only, so that type is asked for first.
        TearDownGraph();
        // The search starts from VCapFilter through Builder, so both must outlive TearDownGraph.
        ShowPropertyFrame(
            FindVideoPinInterface(kind == cdVCAPTURE_PIN ? PIN_CATEGORY_CAPTURE : PIN_CATEGORY_PREVIEW, IID_IAMStreamConfig)
                .Get(),
            owner);
        restart();
        break;
    case cdACAPTURE_PIN: {
        StopPreview();
        ComPtr<IUnknown> format;
        // The interface is looked up afresh, as GetAvailableDialogs keeps none. If it is not
        // found, ShowPropertyFrame does nothing and the preview still restarts.
        Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, ACapFilter.Get(), IID_IAMStreamConfig,
                               format.PutVoid());
        ShowPropertyFrame(format.Get(), owner);
        restart();
        break;
    }
    case cdVCOMPRESSION:
        StopPreview();
        // The legacy dialog is used whenever the compressor has one; the filter's property pages
        // serve the rest.
        if (VfwCompressDialogs)
            VfwCompressDialogs->ShowDialog(VfwCompressDialog_Config, owner);
        else
            ShowPropertyFrame(VCompFilter.Get(), owner);
        restart();
        break;
    case cdACOMPRESSION:
        StopPreview();
        ShowPropertyFrame(ACompFilter.Get(), owner);
        restart();
        break;
    case cdVCROSSBAR:
    case cdACROSSBAR:
    case cdTVAUDIO:
        break;
    }
    return true;
}
