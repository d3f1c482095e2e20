/*
 * Accepts RGB video, passes each frame to the exchange and keeps the window's placement for the
 * application. Connecting steers the upstream pin towards upright RGB32, and OnStart then decides
 * whether samples can be held or must be copied. DoRenderSample follows that decision on the
 * streaming thread and touches none of the window state. The IVideoWindow methods go through
 * ChangeWindow or ReadWindow, which take the control lock and check the connection first.
 */
#include "dshow/filters/VideoRenderer.h"

#include "dshow/core/Errors.h"
#include "dshow/filters/VideoFormats.h"

#include <cstdlib>

namespace dshow {
namespace {

// A captioned, sizeable top-level window until an application places it.
constexpr LONG kOverlappedWindowStyle = 0x00CF0000;
// Disabled, minimized, maximized and scrolling video windows are refused.
constexpr LONG kRefusedStyles = 0x08000000 | 0x20000000 | 0x01000000 | 0x00100000 | 0x00200000;

// Held frames: the one shown, the newest one waiting, and one being filled upstream.
constexpr LONG kPoolForHeldFrames = 3;

// Padded row length times the row count, whichever way up: 640 x 480 at 24 bits is 1920 * 480 =
// 921,600 bytes.
std::size_t FrameBytes(const BITMAPINFOHEADER& header)
{
    return static_cast<std::size_t>(DibRowBytes(header.biWidth, header.biBitCount)) *
           static_cast<std::size_t>(std::abs(header.biHeight));
}

bool IsUprightRgb32(const VideoPicture& picture) { return picture.subtype == VideoSubtype::RGB32 && picture.topDown; }

// Whether the pin offers the upright RGB32 type of the picture's size.
bool OffersUprightRgb32(IPin* pin, const VideoPicture& picture)
{
    ComPtr<IEnumMediaTypes> types;
    // A null pin or one that cannot list its types counts as not offering, so the type at hand
    // stays acceptable.
    if (!pin || FAILED(pin->EnumMediaTypes(types.Put())))
        return false;
    bool found = false;
    AM_MEDIA_TYPE* type = nullptr;
    while (!found && types->Next(1, &type, nullptr) == S_OK) {
        const std::optional<VideoPicture> offered = VideoPictureOf(*type);
        found = offered && IsUprightRgb32(*offered) && offered->width == picture.width &&
                offered->height == picture.height;
        // Every type fetched is freed, the matching one included; offered holds its own values and
        // does not point into it.
        DeleteMediaTypeRecord(type);
    }
    return found;
}

} // namespace

// The window is created with frames_, so frames_ has to stay declared before window_ in the class.
// The style carries no WS_VISIBLE because visibility is kept apart in visible_.
VideoRenderer::VideoRenderer()
    : RendererFilter(CLSID_VideoRenderer),
      frames_(std::make_shared<VideoFrameExchange>()),
      window_(winapi::CreateVideoWindow(frames_)),
      style_(kOverlappedWindowStyle | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)
{
}

VideoRenderer::~VideoRenderer() = default;

HRESULT VideoRenderer::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid != IID_IVideoWindow)
        return E_NOINTERFACE;
    *ppv = static_cast<IVideoWindow*>(this);
    AddRef();
    return S_OK;
}

HRESULT VideoRenderer::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    const std::optional<VideoPicture> picture = VideoPictureOf(type);
    if (!picture || (picture->subtype != VideoSubtype::RGB24 && picture->subtype != VideoSubtype::RGB32))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The cast relies on VideoPictureOf having checked the format type, size and pointer.
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    const WORD bitCount = picture->subtype == VideoSubtype::RGB24 ? 24 : 32;
    // FrameBytes and Publish go by biBitCount, so it has to agree with the subtype; otherwise rows
    // would be measured and read at the wrong width.
    if (header.biBitCount != bitCount || header.biCompression != BI_RGB)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT VideoRenderer::CheckConnection(IPin* upstream, const MediaType& type)
{
    const std::optional<VideoPicture> picture = VideoPictureOf(type.Get());
    // If upstream lists 640 x -480 RGB32, then 640 x 480 RGB24 is refused here, leaving the
    // upright type to be connected. A pin that lists only bottom-up types is accepted with those.
    if (picture && !IsUprightRgb32(*picture) && OffersUprightRgb32(upstream, *picture))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT VideoRenderer::AllocatorRequirements(ALLOCATOR_PROPERTIES& props)
{
    props = ALLOCATOR_PROPERTIES{};
    // This is only a request; OnStart looks at what the pool really has.
    props.cBuffers = kPoolForHeldFrames;
    return S_OK;
}

HRESULT VideoRenderer::OnStart()
{
    const std::optional<VideoPicture> picture = VideoPictureOf(Input().ConnectionType().Get());
    ALLOCATOR_PROPERTIES pool{};
    // The allocator may be null or have fewer buffers than asked for. With two buffers, one shown
    // and one waiting would leave the producer none to fill, so frames are then copied.
    IMemAllocator* allocator = Input().NotifiedAllocator();
    // Samples shared with another branch go back at once: keeping them could leave the
    // source without buffers for that branch.
    holdSamples_ = picture && IsUprightRgb32(*picture) && !Input().SamplesReadOnly() && allocator &&
                   allocator->GetProperties(&pool) == S_OK && pool.cBuffers >= kPoolForHeldFrames;
    return RendererFilter::OnStart();
}

HRESULT VideoRenderer::DoRenderSample(IMediaSample* sample)
{
    // The connection cannot change while samples arrive.
    const BITMAPINFOHEADER* header = Input().ConnectionType().VideoBitmapHeader();
    BYTE* bits = nullptr;
    // Nothing can be drawn without a format or a data pointer, and unlike a short sample this is
    // reported as an error.
    if (!header || FAILED(sample->GetPointer(&bits)) || !bits)
        return E_POINTER;
    const std::size_t size = FrameBytes(*header);
    // A short sample is no picture; the stream goes on with the next one.
    if (sample->GetActualDataLength() < 0 || static_cast<std::size_t>(sample->GetActualDataLength()) < size)
        return S_OK;
    const bool tell = holdSamples_ ? frames_->PublishHeld(*header, sample, bits) : frames_->Publish(*header, bits);
    // FrameArrived is called only when no earlier notice is outstanding, so notices do not pile up
    // while the window is busy.
    if (tell && window_)
        window_->FrameArrived();
    return S_OK;
}

// Call with the control lock held, as ChangeWindow and ReadWindow do.
winapi::VideoWindowState VideoRenderer::CurrentState() const
{
    winapi::VideoWindowState state;
    state.owner = owner_;
    state.style = style_;
    state.visible = visible_;
    // A position set by the application wins over the video's size. Edges become sizes again: {10,
    // 20, 330, 260} gives 320 x 240.
    if (position_) {
        state.left = position_->left;
        state.top = position_->top;
        state.width = position_->right - position_->left;
        state.height = position_->bottom - position_->top;
    } else if (const BITMAPINFOHEADER* header = Input().ConnectionType().VideoBitmapHeader()) {
        state.width = header->biWidth;
        state.height = std::abs(header->biHeight);
    }
    return state;
}

template <class Change>
HRESULT VideoRenderer::ChangeWindow(Change change)
{
    std::lock_guard lock(ControlLock());
    if (!Input().IsConnected())
        return VFW_E_NOT_CONNECTED;
    // A failed change is not rolled back and the window is not updated, so each change has to
    // check its arguments before it writes a member.
    if (HRESULT hr = change(); FAILED(hr))
        return hr;
    if (window_)
        window_->Update(CurrentState());
    return S_OK;
}

template <class Read>
HRESULT VideoRenderer::ReadWindow(Read read) const
{
    std::lock_guard lock(ControlLock());
    if (!Input().IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The connection is checked before read runs, so an unconnected renderer answers
    // VFW_E_NOT_CONNECTED even when the caller's pointer is null.
    return read(CurrentState());
}

HRESULT VideoRenderer::put_Owner(OAHWND owner)
{
    return ChangeWindow([&] {
        owner_ = reinterpret_cast<HWND>(owner);
        // WS_CHILD follows the owner: set when there is one, cleared when there is none. The other
        // style bits are kept.
        style_ = owner_ ? style_ | WS_CHILD : style_ & ~WS_CHILD;
        return S_OK;
    });
}

HRESULT VideoRenderer::get_Owner(OAHWND* owner)
{
    return ReadWindow([&](const winapi::VideoWindowState& state) {
        if (!owner)
            return E_POINTER;
        *owner = reinterpret_cast<OAHWND>(state.owner);
        return S_OK;
    });
}

HRESULT VideoRenderer::put_WindowStyle(LONG style)
{
    return ChangeWindow([&] {
        // One refused bit rejects the whole style and leaves the old one in force. An accepted
        // style replaces all bits, WS_CHILD among them.
        if (style & kRefusedStyles)
            return E_INVALIDARG;
        // Showing and hiding is put_Visible's business.
        style_ = style & ~WS_VISIBLE;
        return S_OK;
    });
}

HRESULT VideoRenderer::get_WindowStyle(LONG* style)
{
    return ReadWindow([&](const winapi::VideoWindowState& state) {
        // The visible bit is merged back in from visible_, since style_ never holds it.
        if (!style)
            return E_POINTER;
        *style = state.style | (state.visible ? WS_VISIBLE : 0);
        return S_OK;
    });
}

HRESULT VideoRenderer::SetWindowPosition(LONG left, LONG top, LONG width, LONG height)
{
    return ChangeWindow([&] {
        if (width < 0 || height < 0)
            return E_INVALIDARG;
        // Stored as edges: left 10, top 20, width 320, height 240 become {10, 20, 330, 260}. A
        // zero width or height is accepted.
        position_ = RECT{left, top, left + width, top + height};
        return S_OK;
    });
}

HRESULT VideoRenderer::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ReadWindow([&](const winapi::VideoWindowState& state) {
        // All four pointers are checked before any is written, so a failing call leaves no partial
        // result.
        if (!left || !top || !width || !height)
            return E_POINTER;
        *left = state.left;
        *top = state.top;
        *width = state.width;
        *height = state.height;
        return S_OK;
    });
}

HRESULT VideoRenderer::put_Visible(LONG visible)
{
    return ChangeWindow([&] {
        // OATRUE is -1, so a plain 1 is refused.
        if (visible != OATRUE && visible != OAFALSE)
            return E_INVALIDARG;
        visible_ = visible == OATRUE;
        return S_OK;
    });
}

HRESULT VideoRenderer::get_Visible(LONG* visible)
{
    return ReadWindow([&](const winapi::VideoWindowState& state) {
        if (!visible)
            return E_POINTER;
        *visible = state.visible ? OATRUE : OAFALSE;
        return S_OK;
    });
}

} // namespace dshow
