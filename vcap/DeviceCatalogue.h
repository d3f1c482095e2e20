// The four process-wide catalogues of what the system offers (video and audio capture
// devices, video and audio compressors). Each entry pairs a unique display name with the
// device's moniker; the catalogues are the bridge between the names that windows show and
// configurations store, and the monikers that filters are made from. Entries are kept in
// the order the system device enumerator returns them.
#pragma once

#include "com/Moniker.h"
#include "vcl/StringList.h"

#include <memory>
#include <string>
#include <vector>

class TCapDeviceInfo : public TObject {
public:
    TCapDeviceInfo(std::string friendlyName, std::string displayName, ComPtr<IMoniker> moniker)
        : FriendlyName(std::move(friendlyName)), DisplayName(std::move(displayName)), Moniker(std::move(moniker))
    {
    }

    const std::string FriendlyName;
    // FriendlyName, with " (n)" for the n-th device of that name in the catalogue.
    const std::string DisplayName;
    const ComPtr<IMoniker> Moniker;
};

using TCapDeviceCatalogue = std::vector<std::unique_ptr<TCapDeviceInfo>>;

extern TCapDeviceCatalogue VideoDevices;
extern TCapDeviceCatalogue AudioDevices;
extern TCapDeviceCatalogue VideoCompressors;
extern TCapDeviceCatalogue AudioCompressors;

// Rebuilds the catalogue from the system device enumerator's category; an enumerator
// that cannot be made, an empty category or a device without a property bag leave
// those devices out, silently.
void EnumerateCategory(const GUID& category, TCapDeviceCatalogue& catalogue);
void RefreshVideoDevices();
void RefreshAudioDevices();
void RefreshVideoCompressors();
void RefreshAudioCompressors();
void RefreshAllCatalogues();
void ClearAllCatalogues();

// Lookups by moniker identity and by exact, case-sensitive display name.
int FindMonikerIndex(const TCapDeviceCatalogue& catalogue, IMoniker* moniker);
std::string GetMonikerName(const TCapDeviceCatalogue& catalogue, IMoniker* moniker);
ComPtr<IMoniker> FindMonikerByName(const TCapDeviceCatalogue& catalogue, const std::string& name);
int CountFriendlyName(const TCapDeviceCatalogue& catalogue, const std::string& name);

// New string lists of the display names (the caller owns them); each refreshes its
// catalogue first when asked to or when it is empty.
TStringList* GetVideoDevicesList(bool refresh);
TStringList* GetAudioDevicesList(bool refresh);
TStringList* GetVideoCompressorsList(bool refresh);
TStringList* GetAudioCompressorsList(bool refresh);
