// The four catalogues: display names made unique in enumeration order, lookups by
// moniker identity and by exact name, refreshing, and the real virtual devices.
#include "vcap/DeviceCatalogue.h"

#include "com/DeviceMoniker.h"
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// A system device enumerator whose video category lists the given names; std::nullopt
// stands for a device whose property bag cannot be bound. Other categories are empty.
class FakeDeviceEnumerator : public ComObject<ICreateDevEnum> {
public:
    explicit FakeDeviceEnumerator(std::vector<std::optional<std::u16string>> names) : names_(std::move(names)) {}

    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD) override
    {
        *out = nullptr;
        // S_FALSE with a null pointer is how COM reports an empty category. It is a success code,
        // so a caller has to test for S_OK or for the pointer before using the enumerator.
        if (category != CLSID_VideoInputDeviceCategory || names_.empty())
            return S_FALSE;
        std::vector<ComPtr<IMoniker>> monikers;
        for (const auto& name : names_) {
            if (!name) {
                monikers.push_back(ComPtr<IMoniker>(new BaglessMoniker()));
                continue;
            }
            com::ObjectMoniker::Description device;
            device.displayName = u"@device:fake:" + *name;
            // An empty name leaves the property out altogether: the bag binds, but reading
            // FriendlyName from it finds nothing. This differs from the bagless device, where the
            // binding itself fails.
            if (!name->empty())
                device.properties[u"FriendlyName"] = *name;
            monikers.push_back(ComPtr<IMoniker>(new com::ObjectMoniker(std::move(device))));
        }
        ComPtr<com::MonikerList> list(new com::MonikerList(std::move(monikers)));
        // QueryInterface takes the caller's reference before the local one is dropped, so the list
        // survives the return.
        return list->QueryInterface(IID_IEnumMoniker, reinterpret_cast<void**>(out));
    }

private:
    class BaglessMoniker : public com::ObjectMoniker {
    public:
        BaglessMoniker() : ObjectMoniker({}) {}
        HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppv) override
        {
            *ppv = nullptr;
            return E_FAIL;
        }
    };

    std::vector<std::optional<std::u16string>> names_;
};

// Registers the classes before each test and empties the global catalogues after it. The override
// in fake_ is a member, so it is still installed while TearDown runs and goes with the fixture; a
// test that never calls UseDevices gets the registered enumerator.
class DeviceCatalogue : public testing::Test {
protected:
    void SetUp() override { dshow::RegisterClasses(); }
    void TearDown() override { ClearAllCatalogues(); }

    // Installs the fake enumerator for the rest of the test.
    void UseDevices(std::vector<std::optional<std::u16string>> names)
    {
        // The names are copied into the factory, which makes a new enumerator at each request, so
        // every refresh sees the same devices but new monikers.
        fake_.emplace(CLSID_SystemDeviceEnum, [names](REFIID riid, void** ppv) {
            ComPtr<FakeDeviceEnumerator> enumerator(new FakeDeviceEnumerator(names));
            return enumerator->QueryInterface(riid, ppv);
        });
    }

    static std::vector<std::string> Names(TStringList* list)
    {
        // The catalogue functions return a list that the caller must delete. Tests call this
        // helper even when they ignore the names, so that the list is freed.
        std::unique_ptr<TStringList> owned(list);
        return owned->ToVector();
    }

private:
    std::optional<com::ScopedClassOverride> fake_;
};

TEST_F(DeviceCatalogue, NumbersRepeatedNamesInEnumerationOrder)
{
    UseDevices({u"N", u"N", u"N (2)", std::nullopt, u"", u"Cam"});
    // Six devices give five entries, as the one without a bag is skipped and the nameless one is
    // kept as "". The second "N" becomes "N (2)". The third device is really called "N (2)" and no
    // earlier device gave that name, so it stays as it is and the shown names can still collide.
    EXPECT_EQ(Names(GetVideoDevicesList(true)), (std::vector<std::string>{"N", "N (2)", "N (2)", "", "Cam"}));
    ASSERT_EQ(VideoDevices.size(), 5u);
    EXPECT_EQ(VideoDevices[2]->FriendlyName, "N (2)");

    EXPECT_EQ(FindMonikerByName(VideoDevices, "N (2)").Get(), VideoDevices[1]->Moniker.Get()) << "first match";
    EXPECT_FALSE(FindMonikerByName(VideoDevices, "cam")) << "names compare exactly";
    // The result is the number the next device of that name would get, counted over the names the
    // devices gave themselves: two called "N" make 3, and an unused name makes 1.
    EXPECT_EQ(CountFriendlyName(VideoDevices, "N"), 3);
    EXPECT_EQ(CountFriendlyName(VideoDevices, "X"), 1);
    // The index is the place in the catalogue, not in the enumeration: "Cam" is sixth among the
    // devices but has index 4 after the skipped one.
    EXPECT_EQ(FindMonikerIndex(VideoDevices, VideoDevices[4]->Moniker.Get()), 4);
    EXPECT_EQ(FindMonikerIndex(VideoDevices, nullptr), -1);
    EXPECT_EQ(GetMonikerName(VideoDevices, VideoDevices[1]->Moniker.Get()), "N (2)");

    EXPECT_TRUE(Names(GetAudioDevicesList(true)).empty()) << "an empty category lists nothing";
}

TEST_F(DeviceCatalogue, RefreshMakesNewEntriesAndAChosenMonikerOutlivesThem)
{
    UseDevices({u"Cam"});
    Names(GetVideoDevicesList(true));
    // Takes a reference of its own, which keeps the moniker alive once the catalogue drops its
    // entry.
    const ComPtr<IMoniker> chosen = VideoDevices[0]->Moniker;

    Names(GetVideoDevicesList(false));
    EXPECT_EQ(FindMonikerIndex(VideoDevices, chosen.Get()), 0) << "no refresh when not asked and not empty";
    Names(GetVideoDevicesList(true));
    // The refreshed catalogue again lists "Cam", but with a new moniker. Lookup goes by object
    // identity, so the old one is not found and its name comes back empty.
    EXPECT_EQ(FindMonikerIndex(VideoDevices, chosen.Get()), -1);
    EXPECT_EQ(GetMonikerName(VideoDevices, chosen.Get()), "");

    ClearAllCatalogues();
    EXPECT_TRUE(VideoDevices.empty());
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(chosen->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK) << "still usable";
    EXPECT_EQ(Names(GetVideoDevicesList(false)), std::vector<std::string>{"Cam"}) << "an empty catalogue enumerates";
}

TEST_F(DeviceCatalogue, ListsTheSystemsDevicesAndCompressors)
{
    // No fake is installed here, so this fills the catalogues from the registered devices. The
    // lists below are then read without another refresh, and the device names are searched for
    // rather than compared whole, as a machine may have more devices.
    RefreshAllCatalogues();
    const auto cameras = Names(GetVideoDevicesList(false));
    EXPECT_NE(std::find(cameras.begin(), cameras.end(), "Virtual Test Camera"), cameras.end());
    const auto microphones = Names(GetAudioDevicesList(false));
    EXPECT_NE(std::find(microphones.begin(), microphones.end(), "Virtual Microphone"), microphones.end());
    EXPECT_FALSE(Names(GetVideoCompressorsList(false)).empty());
    EXPECT_FALSE(Names(GetAudioCompressorsList(false)).empty());

    ComPtr<IBaseFilter> camera;
    ComPtr<IMoniker> moniker = FindMonikerByName(VideoDevices, "Virtual Test Camera");
    // Stops the test here if the camera is missing, as the next line calls through the pointer.
    // Binding then proves that the entry leads to a working filter and not just to a name.
    ASSERT_TRUE(moniker);
    EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.PutVoid()), S_OK);
}

} // namespace
