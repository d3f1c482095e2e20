/*
 * Gives device tests their common steps: listing and binding devices, building and running a
 * capture graph, reading frame counts and driving a property dialog. Lookups by name go through
 * ListDevices, which registers the classes first so that CoCreateInstance can find them. Failures
 * are mostly reported to gtest on the spot, and the helper then returns an empty result or carries
 * on, so callers should check what they get back.
 */
#include "dshow/devices/DeviceTestSupport.h"

#include "com/PropertyFrame.h"
#include "com/Runtime.h"
#include "dshow/Registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace devicetest {

std::vector<ListedDevice> ListDevices(const GUID& category, HRESULT* result)
{
    dshow::RegisterClasses();
    std::vector<ListedDevice> devices;
    ComPtr<ICreateDevEnum> enumerator;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                               enumerator.PutVoid()),
              S_OK);
    ComPtr<IEnumMoniker> monikers;
    const HRESULT hr = enumerator->CreateClassEnumerator(category, monikers.Put(), 0);
    if (result)
        *result = hr;
    // An empty category answers S_FALSE and yields no enumerator. That is a success code, so the
    // comparison must be with S_OK before monikers is used.
    if (hr != S_OK)
        return devices;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        ListedDevice device{moniker, {}, {}};
        ComPtr<IPropertyBag> bag;
        if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) == S_OK) {
            VARIANT name;
            VariantInit(&name);
            // A device whose name cannot be read stays in the list with an empty friendlyName.
            if (bag->Read(u"FriendlyName", &name, nullptr) == S_OK && name.vt == VT_BSTR)
                device.friendlyName = Utf16ToUtf8(name.bstrVal);
            VariantClear(&name);
        }
        LPOLESTR display = nullptr;
        if (moniker->GetDisplayName(nullptr, nullptr, &display) == S_OK) {
            device.displayName = Utf16ToUtf8(display);
            // The caller owns the string that GetDisplayName returns, so it is freed once
            // converted.
            CoTaskMemFree(display);
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

ComPtr<IBaseFilter> BindVideoDevice(const std::string& friendlyName)
{
    return BindDevice(CLSID_VideoInputDeviceCategory, friendlyName);
}

// Matches the V4L2 card name against the FriendlyName in the device list. Having no vivid device
// gives nullopt quietly, so a test can skip; a vivid device that the enumerator does not list is a
// test failure.
std::optional<Vivid> FindVivid()
{
    dshow::KernelV4l2Io io;
    for (const auto& device : dshow::EnumerateV4l2Devices(io))
        if (device.driver == "vivid") {
            // Stays in force for both the listing and the bind, and is undone when this block is
            // left.
            ScopedEnvironment noVirtual("VIRTUAL_CAPTURE_DEVICES", "");
            for (const ListedDevice& listed : ListDevices(CLSID_VideoInputDeviceCategory))
                if (listed.friendlyName == device.card) {
                    Vivid vivid{device, nullptr};
                    EXPECT_EQ(listed.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, vivid.filter.PutVoid()),
                              S_OK);
                    return vivid;
                }
            ADD_FAILURE() << "the enumerator does not list the card \"" << device.card << '"';
        }
    return std::nullopt;
}

ComPtr<IBaseFilter> BindDevice(const GUID& category, const std::string& friendlyName)
{
    for (const ListedDevice& device : ListDevices(category))
        if (device.friendlyName == friendlyName) {
            ComPtr<IBaseFilter> filter;
            // EXPECT does not leave the function, so a failed bind is reported and the caller
            // still gets whatever pointer resulted.
            EXPECT_EQ(device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
            return filter;
        }
    ADD_FAILURE() << "no device named " << friendlyName;
    return nullptr;
}

winapi::DialogRequest ShowPropertyFrame(IUnknown* object, std::vector<testsupport::DialogPress> presses)
{
    dshow::RegisterClasses(); // the pages come from the class table
    ComPtr<ISpecifyPropertyPages> specify;
    EXPECT_EQ(object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid()), S_OK);
    CAUUID pages{};
    if (!specify || specify->GetPages(&pages) != S_OK) {
        ADD_FAILURE() << "no property pages";
        return {};
    }
    testsupport::ScriptedDialogs dialogs;
    // Declared after dialogs, so it is destroyed first and the scripted service outlives its
    // installation.
    winapi::ScopedDialogService installed(dialogs);
    // The presses must be queued before the frame is opened, since the dialog is answered during
    // the call below.
    dialogs.ExpectPresses(std::move(presses));
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 30, 30, nullptr, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr),
              S_OK);
    // GetPages allocates the array and leaves it to the caller; the frame has finished with it by
    // now.
    CoTaskMemFree(pages.pElems);
    for (const std::string& mistake : dialogs.Mistakes())
        ADD_FAILURE() << "scripted press not made: " << mistake;
    const std::vector<winapi::DialogRequest> requests = dialogs.Requests();
    // Exactly one dialog must have been shown; with none or several there is no single request to
    // return.
    if (requests.size() != 1) {
        ADD_FAILURE() << requests.size() << " dialogs shown";
        return {};
    }
    return requests.front();
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name)
{
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // If the variable was not set, previous_ stays empty and the destructor removes the variable
    // instead of setting it.
    if (const char* old = std::getenv(name))
        previous_ = old;
    ::setenv(name, value, 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

CaptureGraph::CaptureGraph()
{
    dshow::RegisterClasses();
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, graph.PutVoid()), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                               builder.PutVoid()),
              S_OK);
    // The builder must work on this graph, otherwise RenderStream would not connect the filters
    // that Add puts here.
    EXPECT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    control = graph.As<IMediaControl>();
    events = graph.As<IMediaEventEx>();
}

CaptureGraph::~CaptureGraph()
{
    if (control)
        control->Stop();
    // Filters leave the graph so their connections (and references) go with it.
    ComPtr<IEnumFilters> filters;
    if (graph && graph->EnumFilters(filters.Put()) == S_OK) {
        // The filters are collected first because removing one changes the graph and puts a
        // running enumerator out of step.
        std::vector<ComPtr<IBaseFilter>> all;
        ComPtr<IBaseFilter> filter;
        while (filters->Next(1, filter.Put(), nullptr) == S_OK)
            all.push_back(filter);
        for (const auto& f : all)
            graph->RemoveFilter(f.Get());
    }
}

HRESULT CaptureGraph::Add(IBaseFilter* filter, const char16_t* name) { return graph->AddFilter(filter, name); }

HRESULT CaptureGraph::Render(const GUID& category, IBaseFilter* source, IBaseFilter* sink)
{
    // The null argument is the optional filter between source and sink, such as a compressor.
    return builder->RenderStream(&category, &MEDIATYPE_Video, source, nullptr, sink);
}

void CaptureGraph::RunUntilDelivered(IBaseFilter* source, LONG frames)
{
    // Run may answer S_FALSE while the graph is still changing state, so any success code will do.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // EXPECT rather than ASSERT: if the frames do not come in time, the graph is still stopped
    // below.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return FramesDelivered(source) >= frames; }))
        << FramesDelivered(source) << " frames delivered";
    ASSERT_EQ(control->Stop(), S_OK);
}

namespace {

// The largest of a count over the source's pins that report their frames.
template <class Count>
LONG MostOverPins(IBaseFilter* source, Count count)
{
    LONG most = 0;
    ComPtr<IEnumPins> pins;
    if (source->EnumPins(pins.Put()) != S_OK)
        return most;
    ComPtr<IPin> pin;
    // Pins without IAMDroppedFrames are passed over. Counts are compared, not summed: pins that
    // delivered 12 and 30 frames give 30, and a source with no counting pin gives 0.
    while (pins->Next(1, pin.Put(), nullptr) == S_OK)
        if (ComPtr<IAMDroppedFrames> counters = pin.As<IAMDroppedFrames>()) {
            LONG dropped = 0, delivered = 0;
            if (counters->GetNumDropped(&dropped) == S_OK && counters->GetNumNotDropped(&delivered) == S_OK)
                most = std::max(most, count(dropped, delivered));
        }
    return most;
}

} // namespace

LONG FramesDelivered(IBaseFilter* source)
{
    return MostOverPins(source, [](LONG, LONG delivered) { return delivered; });
}

std::uint32_t FramesAccountedFor(IBaseFilter* source)
{
    // The sum is taken per pin before comparing: (dropped 5, delivered 10) and (0, 12) give 15,
    // not 17.
    return static_cast<std::uint32_t>(
        MostOverPins(source, [](LONG dropped, LONG delivered) { return dropped + delivered; }));
}

ComPtr<IPin> PinNamed(IBaseFilter* filter, const char16_t* name)
{
    ComPtr<IPin> pin;
    // The HRESULT is not passed on, so a caller notices an unknown name only by the returned
    // pointer.
    filter->FindPin(name, pin.Put());
    return pin;
}

std::optional<dshow::MediaType> FindStreamCaps(IAMStreamConfig* config, const GUID& subtype, int width, int height,
                                               REFERENCE_TIME interval)
{
    int count = 0, size = 0;
    if (config->GetNumberOfCapabilities(&count, &size) != S_OK)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK)
            continue;
        dshow::MediaType found(*type);
        // GetStreamCaps allocates a record for each call. It is freed here, before the checks, so
        // that no path out of the loop leaks it; from here on only found is used.
        dshow::DeleteMediaTypeRecord(type);
        const BITMAPINFOHEADER* bitmap = found.VideoBitmapHeader();
        // biHeight is negative for top-down pictures, so -480 matches a height of 480.
        if (found->subtype == subtype && bitmap && bitmap->biWidth == width && std::abs(bitmap->biHeight) == height) {
            // The interval is in units of 100 ns, so 333333 stands for about 30 frames per second.
            // It is written without checking it against caps.
            if (interval > 0)
                found.FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame = interval;
            return found;
        }
    }
    return std::nullopt;
}

} // namespace devicetest
