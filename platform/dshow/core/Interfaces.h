// The filter, pin, sample and graph interfaces of the streaming layer. Methods carry
// what the capture control and the layer itself call.
#pragma once

#include "com/ComPtr.h"
#include "com/Moniker.h"
#include "dshow/core/MediaTypes.h"
#include "winapi/Window.h"

struct IPin;
struct IBaseFilter;
struct IFilterGraph;
struct IEnumPins;
struct IEnumMediaTypes;
struct IMediaSample;
struct IMemAllocator;
struct IReferenceClock;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// A graph passes through State_Paused both on the way up to State_Running and on the way down from
// it, so a streaming thread can start while paused and wait there, as LiveSourcePin does.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Counts the terminating null too, so a name has at most 127 characters; the filling side has to
// cut longer ones.
inline constexpr std::size_t MAX_PIN_NAME = 128;
inline constexpr std::size_t MAX_FILTER_NAME = 128;

// Filled in by QueryPinInfo. The filter pointer sits in a plain struct, where no smart pointer
// releases it, so a caller that wants only the name or direction still has to release pFilter.
struct PIN_INFO {
    IBaseFilter* pFilter; // counted reference; the caller releases it
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph; // counted reference when not null
};

// cBuffers is a number of buffers, the other three are bytes. The record travels both ways: as a
// wish in SetProperties and GetAllocatorRequirements, and as the values in force in GetProperties.
struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};
// Four LONGs of 4 bytes make 16; a LONG of 8 bytes would stop the build here.
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);

struct IPersist : IUnknown {
    COM_INTERFACE(IPersist)
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

// Gives absolute clock time in units of 100 ns, whereas samples carry stream time, which is clock
// time less the start given to Run. With a start of 50,000,000, a reading of 62,000,000 is stream
// time 12,000,000, or 1.2 s.
struct IReferenceClock : IUnknown {
    COM_INTERFACE(IReferenceClock)
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
};

// The base_interface alias repeats the parent named after the colon and nothing here ties the two
// together, so change both at once.
struct IMediaFilter : IPersist {
    COM_INTERFACE(IMediaFilter)
    using base_interface = IPersist;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // start: the reference-clock time that corresponds to stream time 0.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    // A success code does not say that data is ready: a paused live source answers VFW_S_CANT_CUE
    // here, which passes SUCCEEDED.
    virtual HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
    COM_INTERFACE(IBaseFilter)
    using base_interface = IMediaFilter;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(LPCOLESTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) = 0;
};

struct IPin : IUnknown {
    COM_INTERFACE(IPin)
    // Output pins: connect to `receiver`, optionally with exactly the type `mt`.
    virtual HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) = 0;
    // Input pins: accept a connection from `connector` with type `mt`.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
    // Breaks only this pin's side of the connection, so whoever separates two pins calls it on
    // both.
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    // Fills the caller's own record; the format block inside is task-allocated, so the caller
    // frees that block but not the record, unlike with the AM_MEDIA_TYPE** methods.
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryId(LPOLESTR* id) = 0;
    // A refusal comes as S_FALSE, which passes SUCCEEDED, so compare the result with S_OK.
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    // Travels in order with the samples: it follows the last Receive, whereas BeginFlush may
    // overtake samples that are still on their way.
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

// Next answers S_OK only when it fetched the full count. With three pins, Next(2) gives two and
// S_OK, the next call one and S_FALSE, so a loop that tests SUCCEEDED would not end. Each pin
// fetched carries a reference the caller releases.
struct IEnumPins : IUnknown {
    COM_INTERFACE(IEnumPins)
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

struct IEnumMediaTypes : IUnknown {
    COM_INTERFACE(IEnumMediaTypes)
    // Each type is a task-allocated record the caller frees (DeleteMediaType).
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

struct IEnumFilters : IUnknown {
    COM_INTERFACE(IEnumFilters)
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

// The yes-or-no questions answer S_OK or S_FALSE, both success codes, so callers compare with S_OK
// as SampleProperties::Of does. GetSize is the room in the buffer, GetActualDataLength the bytes
// in use.
struct IMediaSample : IUnknown {
    COM_INTERFACE(IMediaSample)
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    // Has three outcomes: S_OK sets both times, VFW_S_NO_STOP_TIME is a success in which only the
    // start counts, and a failure means there is no time.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    // S_OK with a task-allocated record when the type changed from the previous sample.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
};

// The calls have an order: SetProperties while decommitted, Commit, then GetBuffer for each
// sample, and Decommit at the end, which also wakes a GetBuffer that is blocked. A buffer becomes
// free again when the last reference to its sample is released.
struct IMemAllocator : IUnknown {
    COM_INTERFACE(IMemAllocator)
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    // Blocks for a free buffer unless flags has AM_GBF_NOWAIT.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};
inline constexpr DWORD AM_GBF_NOWAIT = 4;
// What GetBuffer with AM_GBF_NOWAIT answers when no buffer is free. LiveSourcePin takes it as a
// dropped frame and any other failure as the end of streaming.
inline constexpr HRESULT VFW_E_TIMEOUT = MakeHResult(0x8004022E);

struct IMemInputPin : IUnknown {
    COM_INTERFACE(IMemInputPin)
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    // S_FALSE is a success code that asks the sender to stop sending, so SUCCEEDED alone does not
    // tell that the sample was taken.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;
};

struct IFilterGraph : IUnknown {
    COM_INTERFACE(IFilterGraph)
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCOLESTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(LPCOLESTR name, IBaseFilter** filter) = 0;
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
    COM_INTERFACE(IGraphBuilder)
    using base_interface = IFilterGraph;
    // Connects two pins, inserting converters when needed (intelligent connect).
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    // Renders an output pin to the default renderer of its major type.
    virtual HRESULT Render(IPin* out) = 0;
};

// What a graph tells the filters in it: events from streaming threads.
struct IMediaEventSink : IUnknown {
    // A streaming thread calls this, so an implementation must not wait for the control thread,
    // which may at that moment be joining that very thread in LiveSourcePin::Inactive. The
    // parameters are pointer-sized because some events carry a pointer.
    COM_INTERFACE(IMediaEventSink)
    virtual HRESULT Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct ICreateDevEnum : IUnknown {
    COM_INTERFACE(ICreateDevEnum)
    // S_FALSE with no enumerator when the category is empty.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD flags) = 0;
};

struct IAMCopyCaptureFileProgress : IUnknown {
    COM_INTERFACE(IAMCopyCaptureFileProgress)
    virtual HRESULT Progress(int percent) = 0;
};

struct IFileSinkFilter : IUnknown {
    COM_INTERFACE(IFileSinkFilter)
    virtual HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) = 0;
};

inline constexpr DWORD AM_FILE_OVERWRITE = 0x1;

struct IFileSinkFilter2 : IFileSinkFilter {
    COM_INTERFACE(IFileSinkFilter2)
    using base_interface = IFileSinkFilter;
    virtual HRESULT SetMode(DWORD flags) = 0;
    virtual HRESULT GetMode(DWORD* flags) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown {
    COM_INTERFACE(ICaptureGraphBuilder2)
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    virtual HRESULT SetOutputFileName(const GUID* type, LPCOLESTR fileName, IBaseFilter** mux,
                                      IFileSinkFilter** sink) = 0;
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                  void** ppv) = 0;
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                 IBaseFilter* intermediate, IBaseFilter* sink) = 0;
    virtual HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                  REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                  WORD stopCookie) = 0;
    virtual HRESULT AllocCapFile(LPCOLESTR fileName, DWORDLONG size) = 0;
    virtual HRESULT CopyCaptureFile(LPOLESTR oldName, LPOLESTR newName, int allowEscAbort,
                                    IAMCopyCaptureFileProgress* callback) = 0;
    // index counts from zero among the pins that pass the other conditions: with unconnected set,
    // index 1 is the second matching pin that is still free.
    virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                            BOOL unconnected, int index, IPin** pin) = 0;
};

// GetStreamCaps has no parameter for the length of caps, so call GetNumberOfCapabilities first and
// give it a buffer of at least that size; a smaller one would be written past its end. Valid
// indexes run from 0 to count - 1.
struct IAMStreamConfig : IUnknown {
    COM_INTERFACE(IAMStreamConfig)
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* mt) = 0;
    // A task-allocated record the caller frees.
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** mt) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    // caps points to a VIDEO_STREAM_CONFIG_CAPS or AUDIO_STREAM_CONFIG_CAPS, as `size` says.
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) = 0;
};

struct AM_STREAM_INFO {
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStartCookie;
    DWORD dwStopCookie;
    DWORD dwFlags;
};
// Two 8-byte times and three 4-byte fields make 28 bytes, padded to 32 so that the times stay
// aligned in an array.
static_assert(sizeof(AM_STREAM_INFO) == 32);
// Bits for dwFlags. tStart and tStop mean something only with their DEFINED bit: a pin that
// discards until a set start has 0x1 | 0x4 = 0x5.
inline constexpr DWORD AM_STREAM_INFO_START_DEFINED = 0x1;
inline constexpr DWORD AM_STREAM_INFO_STOP_DEFINED = 0x2;
inline constexpr DWORD AM_STREAM_INFO_DISCARDING = 0x4;
inline constexpr DWORD AM_STREAM_INFO_STOP_SEND_EXTRA = 0x10;

struct IAMStreamControl : IUnknown {
    COM_INTERFACE(IAMStreamControl)
    // start == nullptr: start now; *start == MAX_TIME: cancel a pending start.
    virtual HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) = 0;
    // stop == nullptr: stop now; *stop == MAX_TIME: cancel a pending stop.
    virtual HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) = 0;
    virtual HRESULT GetInfo(AM_STREAM_INFO* info) = 0;
};

struct IAMDroppedFrames : IUnknown {
    COM_INTERFACE(IAMDroppedFrames)
    virtual HRESULT GetNumDropped(LONG* dropped) = 0;
    virtual HRESULT GetNumNotDropped(LONG* notDropped) = 0;
    // size counts elements of frames, not bytes, and copied receives how many were written.
    virtual HRESULT GetDroppedInfo(LONG size, LONG* frames, LONG* copied) = 0;
    virtual HRESULT GetAverageFrameSize(LONG* averageSize) = 0;
};

enum VfwCaptureDialogs { VfwCaptureDialog_Source = 0x1, VfwCaptureDialog_Format = 0x2, VfwCaptureDialog_Display = 0x4 };
enum VfwCompressDialogs {
    VfwCompressDialog_Config = 0x1,
    VfwCompressDialog_About = 0x2,
    VfwCompressDialog_QueryConfig = 0x4,
    VfwCompressDialog_QueryAbout = 0x8
};

struct IAMVfwCaptureDialogs : IUnknown {
    COM_INTERFACE(IAMVfwCaptureDialogs)
    virtual HRESULT HasDialog(int dialog) = 0;
    virtual HRESULT ShowDialog(int dialog, HWND owner) = 0;
    virtual HRESULT SendDriverMessage(int dialog, int message, LONG data1, LONG data2) = 0;
};

struct IAMVfwCompressDialogs : IUnknown {
    COM_INTERFACE(IAMVfwCompressDialogs)
    virtual HRESULT ShowDialog(int dialog, HWND owner) = 0;
    // state == nullptr: *size receives the size of the state.
    virtual HRESULT GetState(LPVOID state, int* size) = 0;
    virtual HRESULT SetState(LPVOID state, int size) = 0;
    virtual HRESULT SendDriverMessage(int message, LONG data1, LONG data2) = 0;
};

struct CAUUID {
    ULONG cElems;
    GUID* pElems; // task-allocated; the caller frees it
};

struct ISpecifyPropertyPages : IUnknown {
    COM_INTERFACE(ISpecifyPropertyPages)
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

// Tuner interfaces: the control only asks whether a device offers them.
struct IAMTVTuner : IUnknown {
    COM_INTERFACE(IAMTVTuner)
    virtual HRESULT get_Channel(LONG* channel, LONG* videoSubChannel, LONG* audioSubChannel) = 0;
};

struct IAMTVAudio : IUnknown {
    COM_INTERFACE(IAMTVAudio)
    virtual HRESULT GetHardwareSupportedTVAudioModes(LONG* modes) = 0;
};

// DV decoder display resolutions
inline constexpr int DVRESOLUTION_FULL = 1000;
inline constexpr int DVRESOLUTION_HALF = 1001;
inline constexpr int DVRESOLUTION_QUARTER = 1002;
inline constexpr int DVRESOLUTION_DC = 1003;

// displayPix is one of the DVRESOLUTION codes above, not a number of pixels.
struct IIPDVDec : IUnknown {
    COM_INTERFACE(IIPDVDec)
    virtual HRESULT get_IPDisplay(int* displayPix) = 0;
    virtual HRESULT put_IPDisplay(int displayPix) = 0;
};

struct IConfigAviMux : IUnknown {
    COM_INTERFACE(IConfigAviMux)
    virtual HRESULT SetMasterStream(LONG master) = 0;
    virtual HRESULT GetMasterStream(LONG* master) = 0;
    virtual HRESULT SetOutputCompatibilityIndex(BOOL oldIndex) = 0;
    virtual HRESULT GetOutputCompatibilityIndex(BOOL* oldIndex) = 0;
};

enum InterleavingMode { INTERLEAVE_NONE = 0, INTERLEAVE_CAPTURE = 1, INTERLEAVE_FULL = 2, INTERLEAVE_NONE_BUFFERED = 3 };

struct IConfigInterleaving : IUnknown {
    COM_INTERFACE(IConfigInterleaving)
    virtual HRESULT put_Mode(InterleavingMode mode) = 0;
    virtual HRESULT get_Mode(InterleavingMode* mode) = 0;
};

enum VideoProcAmpProperty {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
    VideoProcAmp_Gamma = 5,
    VideoProcAmp_ColorEnable = 6,
    VideoProcAmp_WhiteBalance = 7,
    VideoProcAmp_BacklightCompensation = 8,
    VideoProcAmp_Gain = 9
};
inline constexpr LONG VideoProcAmp_Flags_Auto = 0x1;
inline constexpr LONG VideoProcAmp_Flags_Manual = 0x2;

// GetRange tells which values fit: min plus whole steps, up to max. With min 0 and step 5, 10 fits
// and 12 does not. Its flags are a mask of the modes on offer, while Set takes the one to use.
struct IAMVideoProcAmp : IUnknown {
    COM_INTERFACE(IAMVideoProcAmp)
    virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) = 0;
    virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};

// Numbered apart from VideoProcAmpProperty: id 0 is pan here and brightness there. Both sets
// travel as a plain LONG, so the compiler does not catch a mix-up.
enum CameraControlProperty {
    CameraControl_Pan = 0,
    CameraControl_Tilt = 1,
    CameraControl_Roll = 2,
    CameraControl_Zoom = 3,
    CameraControl_Exposure = 4,
    CameraControl_Iris = 5,
    CameraControl_Focus = 6
};
inline constexpr LONG CameraControl_Flags_Auto = 0x1;
inline constexpr LONG CameraControl_Flags_Manual = 0x2;

struct IAMCameraControl : IUnknown {
    COM_INTERFACE(IAMCameraControl)
    virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) = 0;
    virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};

// Pins report their category through this property set (AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY).
inline constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
inline constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;

struct IKsPropertySet : IUnknown {
    COM_INTERFACE(IKsPropertySet)
    virtual HRESULT Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD dataSize) = 0;
    virtual HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD dataSize,
                        DWORD* returned) = 0;
    // support receives a mask, so test the KSPROPERTY_SUPPORT_GET bit instead of comparing the
    // whole value.
    virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;
};
