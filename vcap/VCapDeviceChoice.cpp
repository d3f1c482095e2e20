// Choosing devices and compressors on the control, and reading the choice back by name
// or catalogue index.
#include "vcap/DeviceCatalogue.h"
#include "vcap/VCap.h"

namespace {

// An index outside the catalogue gives an empty moniker, which stands for no choice. With three
// entries, 0 to 2 are valid, while -1 and 3 both give the empty one.
ComPtr<IMoniker> MonikerAt(const TCapDeviceCatalogue& catalogue, int index)
{
    if (index < 0 || index >= static_cast<int>(catalogue.size()))
        return {};
    return catalogue[static_cast<std::size_t>(index)]->Moniker;
}

// The choice's index in the catalogue; a choice from an earlier enumeration is looked
// up once more after refreshing the catalogue.
int IndexOf(TCapDeviceCatalogue& catalogue, void (*refresh)(), IMoniker* moniker)
{
    int index = FindMonikerIndex(catalogue, moniker);
    if (index < 0) {
        refresh();
        index = FindMonikerIndex(catalogue, moniker);
    }
    // An index still negative after the second look goes back to the caller as it is.
    return index;
}

// Takes the same second look as IndexOf, with an empty name as the sign of a miss.
std::string NameOf(TCapDeviceCatalogue& catalogue, void (*refresh)(), IMoniker* moniker)
{
    std::string name = GetMonikerName(catalogue, moniker);
    if (name.empty()) {
        refresh();
        name = GetMonikerName(catalogue, moniker);
    }
    return name;
}

} // namespace

void TVideoCapture::ChooseDevices(const ComPtr<IMoniker>& VCap, const ComPtr<IMoniker>& ACap, bool force)
{
    // A change in either moniker is enough to rebuild. With force the same pair is rebuilt too,
    // which lets a changed setting such as WantAudio reach InitCapFilters.
    if (!force && VCap == VCapMoniker && ACap == ACapMoniker)
        return;
    // Both fields must be set before the rebuild, because InitCapFilters binds its filters from
    // them.
    VCapMoniker = VCap;
    ACapMoniker = ACap;
    RebuildForChoice(OnChangeDevice);
}

void TVideoCapture::ChooseDevices(const std::string& VCap, const std::string& ACap, bool force)
{
    // Only an empty catalogue is filled here; one that already has entries is used as it stands.
    if (VideoDevices.empty())
        RefreshVideoDevices();
    if (AudioDevices.empty())
        RefreshAudioDevices();
    ChooseDevices(FindMonikerByName(VideoDevices, VCap), FindMonikerByName(AudioDevices, ACap), force);
}

void TVideoCapture::ChooseDevices(int VCap, int ACap, bool force)
{
    // Nothing is refreshed here, since the indexes refer to the catalogue as the caller last saw
    // it and a refresh could move its entries.
    ChooseDevices(MonikerAt(VideoDevices, VCap), MonikerAt(AudioDevices, ACap), force);
}

void TVideoCapture::ChooseCompressors(const ComPtr<IMoniker>& VComp, const ComPtr<IMoniker>& AComp, bool force)
{
    if (!force && VComp == VCompMoniker && AComp == ACompMoniker)
        return;
    // Compressors are bound only when WantCapture is set. Otherwise the choice just waits in these
    // fields for a later InitCapFilters.
    VCompMoniker = VComp;
    ACompMoniker = AComp;
    RebuildForChoice(OnChangeCompressor);
}

// The steps' own boxes report what failed; the change event fires either way, and what
// its handler raises goes no further.
void TVideoCapture::RebuildForChoice(const TNotifyEvent& changed)
{
    // The graph goes first, because InitCapFilters starts by freeing the filters that the graph
    // was built from. BuildGraph's result then decides whether the preview starts.
    TearDownGraph();
    InitCapFilters();
    if (BuildGraph() && WantPreview)
        StartPreview();
    try {
        FireEvent(changed);
    } catch (...) {
    }
}

void TVideoCapture::ChooseCompressors(const std::string& VComp, const std::string& AComp, bool force)
{
    if (VideoCompressors.empty())
        RefreshVideoCompressors();
    if (AudioCompressors.empty())
        RefreshAudioCompressors();
    ChooseCompressors(FindMonikerByName(VideoCompressors, VComp), FindMonikerByName(AudioCompressors, AComp), force);
}

void TVideoCapture::ChooseCompressors(int VComp, int AComp, bool force)
{
    ChooseCompressors(MonikerAt(VideoCompressors, VComp), MonikerAt(AudioCompressors, AComp), force);
}

// Each catalogue must be paired with its own refresh function, or the second look would search a
// list that nobody renewed.
int TVideoCapture::GetVCapSourceIdx() { return IndexOf(VideoDevices, RefreshVideoDevices, VCapMoniker.Get()); }
int TVideoCapture::GetACapSourceIdx() { return IndexOf(AudioDevices, RefreshAudioDevices, ACapMoniker.Get()); }
int TVideoCapture::GetVCompDeviceIdx()
{
    return IndexOf(VideoCompressors, RefreshVideoCompressors, VCompMoniker.Get());
}
int TVideoCapture::GetACompDeviceIdx()
{
    return IndexOf(AudioCompressors, RefreshAudioCompressors, ACompMoniker.Get());
}

// Reading a name can refresh the catalogue, so an index fetched earlier may no longer point to the
// same entry.
std::string TVideoCapture::GetVCapSource() { return NameOf(VideoDevices, RefreshVideoDevices, VCapMoniker.Get()); }
std::string TVideoCapture::GetACapSource() { return NameOf(AudioDevices, RefreshAudioDevices, ACapMoniker.Get()); }
std::string TVideoCapture::GetVCompDevice()
{
    return NameOf(VideoCompressors, RefreshVideoCompressors, VCompMoniker.Get());
}
std::string TVideoCapture::GetACompDevice()
{
    return NameOf(AudioCompressors, RefreshAudioCompressors, ACompMoniker.Get());
}
