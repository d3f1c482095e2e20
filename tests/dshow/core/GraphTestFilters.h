// Filters for the graph and builder tests, written against the interfaces alone so the
// graph is shown to work with any filter. Each filter is described by its pins; a pin
// can report a category and carry extra interfaces, and filters record their state
// changes in a shared log.
#pragma once

#include "com/ClassTable.h"
#include "com/ComObject.h"
#include "dshow/core/Control.h"
#include "dshow/core/graph/TransformRegistry.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace graphtest {

// A label on an object, to see which object a search found.
inline constexpr IID IID_ITestMarker = MakeGuid("5A1C0D3E-7B2F-4E61-9C0A-1D2E3F405162");
struct ITestMarker : IUnknown {
    COM_INTERFACE(ITestMarker)
    virtual std::string Label() = 0;
};
ComPtr<IUnknown> MakeMarker(std::string label);

struct Extra {
    IID iid;
    ComPtr<IUnknown> object;
};

struct PinDescription {
    std::u16string name;
    PIN_DIRECTION direction = PINDIR_INPUT;
    std::vector<dshow::MediaType> offers;
    // Input pins take types matching one of these (none: any type).
    std::vector<dshow::MediaTypePattern> accepts;
    std::optional<GUID> category;
    std::vector<Extra> extras;
};

// Subtypes that none of the product's registered transforms takes, so that only the test
// converters a test registers can bridge them.
inline constexpr GUID kSubtypeA = FourccSubtype('T', 's', 't', 'A');
inline constexpr GUID kSubtypeB = FourccSubtype('T', 's', 't', 'B');
inline constexpr GUID kSubtypeC = FourccSubtype('T', 's', 't', 'C');
inline constexpr GUID kSubtypeD = FourccSubtype('T', 's', 't', 'D');
inline constexpr GUID kSubtypeDv = FourccSubtype('T', 'd', 'v', 's');

dshow::MediaType VideoType(const GUID& subtype);
dshow::MediaType AudioType();
dshow::MediaType MajorType(const GUID& major, const GUID& subtype = GUID_NULL);
PinDescription In(std::u16string name, std::vector<dshow::MediaTypePattern> accepts = {});
PinDescription Out(std::u16string name, std::vector<dshow::MediaType> offers,
                   std::optional<GUID> category = std::nullopt);

// Shared record of what happened, e.g. "Pause Renderer".
struct Log {
    std::vector<std::string> entries;
    std::atomic<int> alive{0}; // filters of this log not yet destroyed
};

class TestFilter;

class TestPin : public IPin, public IKsPropertySet {
public:
    TestPin(TestFilter& filter, PinDescription description);
    virtual ~TestPin() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPOLESTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

    HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD dataSize,
                DWORD* returned) override;
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    const PinDescription& Description() const { return description_; }
    IPin* Peer() const { return peer_.Get(); }

private:
    bool Accepts(const AM_MEDIA_TYPE& type) const;

    TestFilter& filter_;
    PinDescription description_;
    ComPtr<IPin> peer_;
    dshow::MediaType type_;
};

class TestFilter : public ComObject<IBaseFilter> {
public:
    TestFilter(std::string label, std::vector<PinDescription> pins, std::shared_ptr<Log> log = nullptr,
               CLSID clsid = GUID_NULL);
    ~TestFilter() override;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(LPCOLESTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) override;

    void AddExtra(const IID& iid, ComPtr<IUnknown> object) { extras_.push_back({iid, std::move(object)}); }
    TestPin* Pin(std::size_t index) { return pins_.at(index).get(); }
    TestPin* Pin(std::u16string_view name);

    const std::string label;
    IFilterGraph* graph = nullptr;
    std::u16string graphName;
    FILTER_STATE state = State_Stopped;
    REFERENCE_TIME runStart = 0;
    ComPtr<IReferenceClock> clock;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;

private:
    void Record(const char* what);

    std::vector<std::unique_ptr<TestPin>> pins_;
    std::vector<Extra> extras_;
    std::shared_ptr<Log> log_;
    CLSID clsid_;
};

ComPtr<TestFilter> MakeFilter(std::string label, std::vector<PinDescription> pins, std::shared_ptr<Log> log = nullptr,
                              CLSID clsid = GUID_NULL);

// A class-table factory making TestFilters from a recipe; keeps the ones it made.
struct FilterFactory {
    std::string label;
    std::vector<PinDescription> pins;
    std::shared_ptr<Log> log;
    CLSID clsid = GUID_NULL;
    std::shared_ptr<std::vector<TestFilter*>> made = std::make_shared<std::vector<TestFilter*>>();

    com::ClassFactory Factory() const;
};

// Records what the graph forwards.
class TestVideoWindow : public ComObject<IVideoWindow> {
public:
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_WindowStyle(LONG style) override;
    HRESULT get_WindowStyle(LONG* style) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT put_Visible(LONG visible) override;
    HRESULT get_Visible(LONG* visible) override;

    OAHWND owner = 0;
    LONG style = 0;
    RECT position{};
    LONG visible = OAFALSE;
};

// The connections of a graph as "Filter.pin>Filter.pin", sorted, named by graph names.
std::vector<std::string> ConnectionsOf(IFilterGraph* graph);
std::vector<std::string> FilterNamesOf(IFilterGraph* graph);
std::string Narrow(std::u16string_view text);

} // namespace graphtest
