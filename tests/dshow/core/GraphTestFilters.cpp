#include "dshow/core/GraphTestFilters.h"

#include "com/OleAuto.h"
#include "com/Runtime.h"
#include "dshow/core/Errors.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/core/graph/SnapshotEnumerator.h"

#include <algorithm>
#include <cstring>

namespace graphtest {
namespace {

class Marker : public ComObject<ITestMarker> {
public:
    explicit Marker(std::string label) : label_(std::move(label)) {}
    std::string Label() override { return label_; }

private:
    std::string label_;
};

// Walks its own copy of a pin's offered types, so each enumerator has an independent position.
class TypeEnumerator : public ComObject<IEnumMediaTypes> {
public:
    explicit TypeEnumerator(std::vector<dshow::MediaType> types) : types_(std::move(types)) {}
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override
    {
        ULONG n = 0;
        // Stops at the requested count or at the end of the list. Asked for 3 with 2 left, it
        // writes two records, reports 2 and returns S_FALSE. The records are newly allocated and
        // belong to the caller.
        while (n < count && position_ < types_.size())
            out[n++] = dshow::CreateMediaTypeRecord(types_[position_++].Get());
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // Clipped to the end, so a later Next finds nothing instead of reading past the list.
        position_ = std::min(types_.size(), position_ + count);
        return S_OK;
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }

private:
    std::vector<dshow::MediaType> types_;
    std::size_t position_ = 0;
};

// Copies as much of the name as fits and always terminates it. The capacity includes the
// terminator and must be at least 1: with a capacity of 128, a name of 130 characters is cut to
// 127.
void CopyName(std::u16string_view name, WCHAR* target, std::size_t capacity)
{
    std::size_t n = std::min(name.size(), capacity - 1);
    std::copy_n(name.begin(), n, target);
    target[n] = 0;
}

} // namespace

ComPtr<IUnknown> MakeMarker(std::string label) { return MakeComObject<Marker>(std::move(label)); }

dshow::MediaType MajorType(const GUID& major, const GUID& subtype)
{
    dshow::MediaType type;
    type->majortype = major;
    type->subtype = subtype;
    return type;
}

dshow::MediaType VideoType(const GUID& subtype) { return MajorType(MEDIATYPE_Video, subtype); }
dshow::MediaType AudioType() { return MajorType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM); }

// Offers stay empty, so enumerating the types of such a pin yields none.
PinDescription In(std::u16string name, std::vector<dshow::MediaTypePattern> accepts)
{
    PinDescription description;
    description.name = std::move(name);
    description.direction = PINDIR_INPUT;
    description.accepts = std::move(accepts);
    return description;
}

// Without a category the pin does not expose IKsPropertySet at all.
PinDescription Out(std::u16string name, std::vector<dshow::MediaType> offers, std::optional<GUID> category)
{
    PinDescription description;
    description.name = std::move(name);
    description.direction = PINDIR_OUTPUT;
    description.offers = std::move(offers);
    description.category = category;
    return description;
}

// ---- TestPin

TestPin::TestPin(TestFilter& filter, PinDescription description)
    : filter_(filter), description_(std::move(description))
{
}

HRESULT TestPin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown is reached through IPin because the pin inherits it twice, once per interface; a
    // fixed path gives the same identity pointer on each query.
    if (riid == IID_IUnknown || riid == IID_IPin)
        *ppv = static_cast<IPin*>(this);
    else if (riid == IID_IKsPropertySet && description_.category)
        *ppv = static_cast<IKsPropertySet*>(this);
    else {
        // An extra is a separate object that counts its own references, so its answer is returned
        // directly and the pin's AddRef below is skipped.
        for (const Extra& extra : description_.extras)
            if (extra.iid == riid)
                return extra.object->QueryInterface(riid, ppv);
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The filter owns its pins, so a pin has no count of its own: a reference to it keeps the filter,
// and with it the pin, alive.
ULONG TestPin::AddRef() { return filter_.AddRef(); }
ULONG TestPin::Release() { return filter_.Release(); }

bool TestPin::Accepts(const AM_MEDIA_TYPE& type) const
{
    if (description_.accepts.empty())
        return true;
    return std::any_of(description_.accepts.begin(), description_.accepts.end(),
                       [&](const dshow::MediaTypePattern& p) { return p.Matches(type); });
}

HRESULT TestPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt)
{
    if (!receiver)
        return E_POINTER;
    if (peer_)
        return VFW_E_ALREADY_CONNECTED;
    if (filter_.state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // A type given by the caller is the sole candidate, even if the pin does not offer it;
    // otherwise the offers are tried in their order.
    std::vector<dshow::MediaType> candidates = mt ? std::vector<dshow::MediaType>{*mt} : description_.offers;
    // The receiver stores its side of the link inside ReceiveConnection, and this pin stores its
    // own only after that succeeded, so a refusal leaves it unconnected. With offers A and B and a
    // receiver that takes just B, A is refused, B is accepted and becomes the connection type.
    for (const dshow::MediaType& type : candidates)
        if (SUCCEEDED(receiver->ReceiveConnection(this, &type.Get()))) {
            peer_ = receiver;
            type_ = type;
            return S_OK;
        }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT TestPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt)
{
    if (!connector || !mt)
        return E_POINTER;
    // Only input pins can be connected to; an output pin refuses the call before looking at the
    // type.
    if (description_.direction != PINDIR_INPUT)
        return E_UNEXPECTED;
    if (peer_)
        return VFW_E_ALREADY_CONNECTED;
    if (!Accepts(*mt))
        return VFW_E_TYPE_NOT_ACCEPTED;
    peer_ = connector;
    type_ = *mt;
    return S_OK;
}

// Clears this side alone, so a link is undone by calling it on both pins. Since the stored peer
// holds a reference on the other filter, two connected filters keep each other alive until then.
HRESULT TestPin::Disconnect()
{
    if (!peer_)
        return S_FALSE;
    peer_ = nullptr;
    return S_OK;
}

HRESULT TestPin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    return peer_ ? peer_.CopyTo(pin) : VFW_E_NOT_CONNECTED;
}

HRESULT TestPin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    // The last type stays stored after a disconnect, so the peer decides whether there is a
    // connection to describe.
    if (!peer_)
        return VFW_E_NOT_CONNECTED;
    return dshow::CopyMediaType(mt, &type_.Get());
}

HRESULT TestPin::QueryPinInfo(PIN_INFO* info)
{
    info->pFilter = &filter_;
    // The reference belongs to the caller, who must release pFilter.
    filter_.AddRef();
    info->dir = description_.direction;
    CopyName(description_.name, info->achName, MAX_PIN_NAME);
    return S_OK;
}

HRESULT TestPin::QueryDirection(PIN_DIRECTION* direction)
{
    *direction = description_.direction;
    return S_OK;
}

HRESULT TestPin::QueryId(LPOLESTR* id)
{
    *id = static_cast<LPOLESTR>(CoTaskMemAlloc((description_.name.size() + 1) * sizeof(OLECHAR)));
    // The buffer is sized for the full name plus terminator, so nothing is cut off here. The id is
    // simply the pin's name, which is what FindPin looks for.
    CopyName(description_.name, *id, description_.name.size() + 1);
    return S_OK;
}

HRESULT TestPin::QueryAccept(const AM_MEDIA_TYPE* mt) { return mt && Accepts(*mt) ? S_OK : S_FALSE; }

HRESULT TestPin::EnumMediaTypes(IEnumMediaTypes** types)
{
    *types = MakeComObject<TypeEnumerator>(description_.offers).Detach();
    return S_OK;
}

// Answers one property, the pin category, and needs room for a whole GUID: a smaller buffer gets
// E_UNEXPECTED and is left untouched.
HRESULT TestPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataSize, DWORD* returned)
{
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY || !description_.category)
        return E_NOTIMPL;
    if (dataSize < sizeof(GUID))
        return E_UNEXPECTED;
    std::memcpy(data, &*description_.category, sizeof(GUID));
    if (returned)
        *returned = sizeof(GUID);
    return S_OK;
}

HRESULT TestPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY)
        return E_NOTIMPL;
    *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// ---- TestFilter

TestFilter::TestFilter(std::string label_, std::vector<PinDescription> pins, std::shared_ptr<Log> log, CLSID clsid)
    : label(std::move(label_)), log_(std::move(log)), clsid_(clsid)
{
    // The pins are allocated one by one, so their addresses stay valid while the vector grows;
    // peers and callers keep plain interface pointers to them.
    for (PinDescription& description : pins)
        pins_.push_back(std::make_unique<TestPin>(*this, std::move(description)));
    // Paired with the decrement in the destructor, this lets a test see whether filters leaked.
    if (log_)
        ++log_->alive;
}

TestFilter::~TestFilter()
{
    if (log_)
        --log_->alive;
}

// Adds an entry made of the action and the filter's label, such as "Stop Renderer". Without a log
// nothing is recorded.
void TestFilter::Record(const char* what)
{
    if (log_)
        log_->entries.push_back(std::string(what) + " " + label);
}

HRESULT TestFilter::GetClassID(CLSID* clsid)
{
    *clsid = clsid_;
    return S_OK;
}

HRESULT TestFilter::Stop()
{
    Record("Stop");
    state = State_Stopped;
    return S_OK;
}

HRESULT TestFilter::Pause()
{
    Record("Pause");
    state = State_Paused;
    return S_OK;
}

HRESULT TestFilter::Run(REFERENCE_TIME start)
{
    Record("Run");
    // Kept so that tests can compare the start time handed to different filters.
    runStart = start;
    state = State_Running;
    return S_OK;
}

// State changes complete within their call, so there is never one pending and the timeout is
// ignored.
HRESULT TestFilter::GetState(DWORD, FILTER_STATE* s)
{
    *s = state;
    return S_OK;
}

HRESULT TestFilter::SetSyncSource(IReferenceClock* c)
{
    clock = c;
    return S_OK;
}

HRESULT TestFilter::GetSyncSource(IReferenceClock** c) { return clock.CopyTo(c); }

HRESULT TestFilter::EnumPins(IEnumPins** pins)
{
    std::vector<ComPtr<IPin>> list;
    for (const auto& pin : pins_)
        list.emplace_back(pin.get());
    *pins = MakeComObject<dshow::SnapshotEnumerator<IEnumPins, IPin>>(std::move(list)).Detach();
    return S_OK;
}

HRESULT TestFilter::FindPin(LPCOLESTR id, IPin** pin)
{
    if (TestPin* found = Pin(std::u16string_view(id))) {
        *pin = found;
        found->AddRef();
        return S_OK;
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

// Pins are searched in the order of their descriptions; if two share a name, the first one is
// returned.
TestPin* TestFilter::Pin(std::u16string_view name)
{
    for (const auto& pin : pins_)
        if (pin->Description().name == name)
            return pin.get();
    return nullptr;
}

HRESULT TestFilter::QueryFilterInfo(FILTER_INFO* info)
{
    CopyName(graphName, info->achName, MAX_FILTER_NAME);
    // The filter itself holds no reference on its graph, but the pointer given out here needs one,
    // which the caller must release.
    info->pGraph = graph;
    if (graph)
        graph->AddRef();
    return S_OK;
}

HRESULT TestFilter::JoinFilterGraph(IFilterGraph* g, LPCOLESTR name)
{
    // Stored without AddRef, as the graph holds its filters and a counted pointer back would keep
    // both alive. A null name becomes an empty one.
    graph = g;
    graphName = name ? name : u"";
    return S_OK;
}

HRESULT TestFilter::QueryExtraInterface(REFIID riid, void** ppv)
{
    for (const Extra& extra : extras_)
        if (extra.iid == riid)
            return extra.object->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

ComPtr<TestFilter> MakeFilter(std::string label, std::vector<PinDescription> pins, std::shared_ptr<Log> log, CLSID clsid)
{
    return MakeComObject<TestFilter>(std::move(label), std::move(pins), std::move(log), clsid);
}

com::ClassFactory FilterFactory::Factory() const
{
    // The lambda works on a copy of the recipe, so later changes to the label or pins do not reach
    // it. The log and the list of made filters are shared pointers, so the original recipe still
    // sees what the copy adds.
    return [recipe = *this](REFIID riid, void** ppv) -> HRESULT {
        ComPtr<TestFilter> filter = MakeFilter(recipe.label, recipe.pins, recipe.log, recipe.clsid);
        // The list holds bare pointers without references, so an entry is usable only while
        // something else keeps that filter alive.
        recipe.made->push_back(filter.Get());
        // The local pointer keeps the filter through the query and is then released, leaving the
        // caller's reference as the one that owns it.
        return filter->QueryInterface(riid, ppv);
    };
}

// ---- TestVideoWindow

HRESULT TestVideoWindow::put_Owner(OAHWND o)
{
    owner = o;
    return S_OK;
}
HRESULT TestVideoWindow::get_Owner(OAHWND* o)
{
    *o = owner;
    return S_OK;
}
HRESULT TestVideoWindow::put_WindowStyle(LONG s)
{
    style = s;
    return S_OK;
}
HRESULT TestVideoWindow::get_WindowStyle(LONG* s)
{
    *s = style;
    return S_OK;
}
HRESULT TestVideoWindow::SetWindowPosition(LONG left, LONG top, LONG width, LONG height)
{
    // Stored as edges and turned back into sizes when read: 10, 20, 300, 200 becomes the rectangle
    // 10, 20, 310, 220.
    position = {left, top, left + width, top + height};
    return S_OK;
}
HRESULT TestVideoWindow::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    *left = position.left;
    *top = position.top;
    *width = position.right - position.left;
    *height = position.bottom - position.top;
    return S_OK;
}
HRESULT TestVideoWindow::put_Visible(LONG v)
{
    visible = v;
    return S_OK;
}
HRESULT TestVideoWindow::get_Visible(LONG* v)
{
    *v = visible;
    return S_OK;
}

// ---- graph descriptions

std::string Narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

std::vector<std::string> FilterNamesOf(IFilterGraph* graph)
{
    std::vector<std::string> names;
    for (const ComPtr<IBaseFilter>& filter : dshow::FiltersOf(graph))
        names.push_back(Narrow(dshow::NameOf(filter.Get())));
    return names;
}

// Starts from output pins alone, so a link is listed once and not again from its input end.
std::vector<std::string> ConnectionsOf(IFilterGraph* graph)
{
    auto describe = [](IPin* pin) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        std::string text = Narrow(dshow::NameOf(info.pFilter)) + "." + Narrow(info.achName);
        // Gives back the reference that QueryPinInfo added, after the filter's name has been read.
        // Keeping it would leak the filter and spoil reference count checks.
        if (info.pFilter)
            info.pFilter->Release();
        return text;
    };
    std::vector<std::string> links;
    for (const ComPtr<IBaseFilter>& filter : dshow::FiltersOf(graph))
        for (const ComPtr<IPin>& out : dshow::PinsOf(filter.Get(), PINDIR_OUTPUT))
            if (ComPtr<IPin> in = dshow::PeerOf(out.Get()))
                links.push_back(describe(out.Get()) + ">" + describe(in.Get()));
    // Sorting makes the result independent of the order in which the graph lists its filters.
    std::sort(links.begin(), links.end());
    return links;
}

} // namespace graphtest
