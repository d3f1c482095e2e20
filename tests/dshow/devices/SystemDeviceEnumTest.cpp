/*
 * Checks what the system device enumerator lists and what its monikers bind to, with virtual
 * cameras chosen through VIRTUAL_CAPTURE_DEVICES. Most tests also replace the provider list of the
 * video input category, so that real hardware cannot change the counts or the order. The last test
 * looks at the parsing of the setting alone, without the enumerator.
 */
#include "dshow/devices/CaptureDeviceIds.h"
#include "dshow/devices/DeviceProvider.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/TestDeviceProviders.h"
#include "dshow/devices/virtual/VirtualCameraProvider.h"
#include "dshow/devices/virtual/VirtualDeviceSelection.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace devicetest;

namespace {

std::vector<std::string> FriendlyNames(const std::vector<ListedDevice>& devices)
{
    std::vector<std::string> names;
    for (const ListedDevice& device : devices)
        names.push_back(device.friendlyName);
    return names;
}

// Only the virtual cameras, whatever hardware the machine has.
struct VirtualVideoInputOnly {
    // The environment member comes first, so the setting is in place before the provider is made
    // and goes back only after the provider override has ended.
    explicit VirtualVideoInputOnly(const char* setting)
        : environment("VIRTUAL_CAPTURE_DEVICES", setting),
          providers(CLSID_VideoInputDeviceCategory, {std::make_shared<dshow::VirtualCameraProvider>()})
    {
    }
    ScopedEnvironment environment;
    ScopedDeviceProviders providers;
};

// Lists one device whose factory always fails, and counts how often it was asked, so a test can
// tell listing from binding.
class CountingProvider final : public dshow::DeviceProvider {
public:
    std::vector<dshow::DeviceDescription> ListDevices() override
    {
        ++listed;
        return {{u"@device:test:failing", u"Broken Camera", {{u"DevicePath", u"/dev/null"}},
                 [](REFIID, void** ppv) -> HRESULT {
                     *ppv = nullptr;
                     return E_UNEXPECTED;
                 }}};
    }
    int listed = 0;
};

} // namespace

TEST(SystemDeviceEnum, VirtualCamerasAreListedWithTheirFriendlyNames)
{
    ScopedEnvironment environment("VIRTUAL_CAPTURE_DEVICES", "1");
    const std::vector<std::string> names = FriendlyNames(ListDevices(CLSID_VideoInputDeviceCategory));
    // The machine's own cameras may be in this list too, so the names are searched for and only
    // their relative order is checked.
    const auto test = std::find(names.begin(), names.end(), "Virtual Test Camera");
    const auto legacy = std::find(names.begin(), names.end(), "Virtual Legacy Camera");
    ASSERT_NE(test, names.end());
    ASSERT_NE(legacy, names.end());
    EXPECT_LT(test, legacy);
}

TEST(SystemDeviceEnum, EachEnumerationHandsOutNewMonikersForTheSameDevices)
{
    VirtualVideoInputOnly only("1");
    const std::vector<ListedDevice> first = ListDevices(CLSID_VideoInputDeviceCategory);
    const std::vector<ListedDevice> second = ListDevices(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Both lists are still alive here, so equal pointers would mean a shared moniker and not a
        // reused address.
        EXPECT_NE(first[i].moniker.Get(), second[i].moniker.Get());
        EXPECT_EQ(first[i].displayName, second[i].displayName);
        EXPECT_EQ(first[i].friendlyName, second[i].friendlyName);
    }
}

TEST(SystemDeviceEnum, AnEmptyCategoryGivesSFalseAndNoEnumerator)
{
    struct Case {
        const char* setting;
        GUID category;
    };
    // Without this override the compressor category would hold whatever the regular providers
    // list.
    ScopedDeviceProviders noCompressors(CLSID_VideoCompressorCategory, {});
    // Four ways to be empty: a setting that names nothing, one that names only another kind, a
    // category whose provider list is empty, and a category GUID made up for this test.
    for (const Case& c : {Case{"", CLSID_VideoInputDeviceCategory}, Case{"microphone", CLSID_VideoInputDeviceCategory},
                          Case{"1", CLSID_VideoCompressorCategory},
                          Case{"1", MakeGuid("0DDBA11D-0000-4000-8000-000000000001")}}) {
        VirtualVideoInputOnly only(c.setting);
        ComPtr<ICreateDevEnum> enumerator;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                                   enumerator.PutVoid()),
                  S_OK);
        // Starts as a non-null value that must never be followed, so the null check below proves
        // that the call itself cleared the output.
        IEnumMoniker* monikers = reinterpret_cast<IEnumMoniker*>(0x1);
        EXPECT_EQ(enumerator->CreateClassEnumerator(c.category, &monikers, 0), S_FALSE) << c.setting;
        EXPECT_EQ(monikers, nullptr);
    }
}

TEST(SystemDeviceEnum, NamingAKindTwiceGivesTwoDevicesOfTheSameFriendlyName)
{
    VirtualVideoInputOnly only("camera,camera");
    const std::vector<ListedDevice> devices = ListDevices(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(FriendlyNames(devices), (std::vector<std::string>{"Virtual Test Camera", "Virtual Test Camera"}));
    // The friendly name is the same for both, so the display name is what tells the two devices
    // apart.
    EXPECT_NE(devices[0].displayName, devices[1].displayName);

    ComPtr<IBaseFilter> a, b;
    ASSERT_EQ(devices[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, a.PutVoid()), S_OK);
    ASSERT_EQ(devices[1].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, b.PutVoid()), S_OK);
    EXPECT_FALSE(IsSameObject(a.Get(), b.Get()));
}

TEST(SystemDeviceEnum, BindingMakesTheDevicesFilterAndReportsTheFactorysFailure)
{
    VirtualVideoInputOnly only("1");
    const std::vector<ListedDevice> devices = ListDevices(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(devices.size(), 2u);
    // In the order of listing: the test camera comes before the legacy one.
    const CLSID expected[] = {CLSID_VirtualTestCamera, CLSID_VirtualLegacyCamera};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(devices[i].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
        CLSID clsid{};
        ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, expected[i]);
    }

    auto broken = std::make_shared<CountingProvider>();
    // Overrides nest and the innermost wins, so this one hides the virtual cameras that `only`
    // still provides.
    ScopedDeviceProviders providers(CLSID_VideoInputDeviceCategory, {broken});
    const std::vector<ListedDevice> listed = ListDevices(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(listed.size(), 1u);
    // One enumeration asks the provider once, and nothing has been bound yet.
    EXPECT_EQ(broken->listed, 1);
    EXPECT_EQ(listed[0].friendlyName, "Broken Camera");
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(listed[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), E_UNEXPECTED);
    EXPECT_FALSE(filter);
    ComPtr<IPropertyBag> bag;
    // The properties come from the device description, so they can be read even though the filter
    // cannot be made.
    ASSERT_EQ(listed[0].moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK);
    VARIANT path;
    VariantInit(&path);
    ASSERT_EQ(bag->Read(u"DevicePath", &path, nullptr), S_OK);
    EXPECT_EQ(Utf16ToUtf8(path.bstrVal), "/dev/null");
    // The string in the VARIANT belongs to the caller, and VariantClear frees it.
    VariantClear(&path);
}

TEST(VirtualDeviceSelection, CountsTheKindsTheSettingNames)
{
    struct Case {
        const char* setting;
        const char* kind;
        int count;
    };
    // "1" stands for one of either kind tested, while a list counts repeats. Spaces around a name
    // and empty entries are ignored, and a name has to match whole: "cameras" gives no camera.
    const Case cases[] = {
        {"", "camera", 0},
        {"0", "camera", 0},
        {"1", "camera", 1},
        {"1", "microphone", 1},
        {"camera,camera", "camera", 2},
        {" camera , legacycamera ", "legacycamera", 1},
        {"camera,,legacycamera", "camera", 1},
        {"microphone", "camera", 0},
        {"cameras", "camera", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dshow::VirtualDeviceSelection(c.setting).Count(c.kind), c.count)
            << '"' << c.setting << "\" " << c.kind;
}
