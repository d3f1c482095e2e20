// Shared steps of the device tests: the catalogue as the capture control reads it, a
// capture graph made through the class table, a notify window, and an environment
// variable set for one test.
#pragma once

#include "dshow/core/DShow.h"
#include "dshow/devices/VideoCapability.h"
#include "dshow/devices/v4l2/V4l2Enumerator.h"
#include "dshow/core/support/GraphEvents.h"
#include "dshow/devices/FrameProbe.h"
#include "support/ScriptedDialogs.h"
#include "winapi/Window.h"
#include "support/Patience.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devicetest {

struct ListedDevice {
    ComPtr<IMoniker> moniker;
    std::string friendlyName;
    std::string displayName;
};

// Every device of a category, in the enumerator's order; *result gets CreateClassEnumerator's answer.
std::vector<ListedDevice> ListDevices(const GUID& category, HRESULT* result = nullptr);
// The filter of the first device of the category with this FriendlyName.
ComPtr<IBaseFilter> BindDevice(const GUID& category, const std::string& friendlyName);
ComPtr<IBaseFilter> BindVideoDevice(const std::string& friendlyName);

// The kernel's vivid webcam (inside the test VM) and its filter, bound through the system
// device enumerator; nullopt where there is none.
struct Vivid {
    dshow::V4l2DeviceInfo device;
    ComPtr<IBaseFilter> filter;
};
std::optional<Vivid> FindVivid();

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A filter graph with a capture graph builder on it.
struct CaptureGraph {
    CaptureGraph();
    ~CaptureGraph();

    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;

    HRESULT Add(IBaseFilter* filter, const char16_t* name);
    // Connects the source's pin of the category to the sink through the builder.
    HRESULT Render(const GUID& category, IBaseFilter* source, IBaseFilter* sink);
    // Runs until the source has delivered `frames` (FramesDelivered), then stops.
    void RunUntilDelivered(IBaseFilter* source, LONG frames);
};

// The frames a live source has delivered so far on whichever of its pins has delivered
// the most (IAMDroppedFrames).
LONG FramesDelivered(IBaseFilter* source);

// The frames a live source has accounted for so far, delivered or dropped, on whichever of
// its pins has the most. A camera numbers its frames from the start of the run and counts
// every one before the frame it is making, so a frame numbered above this (the test
// pattern's counter) was made after the call: it shows what was set before it.
std::uint32_t FramesAccountedFor(IBaseFilter* source);

// The pin of a filter with the given name.
ComPtr<IPin> PinNamed(IBaseFilter* filter, const char16_t* name);
template <class I>
ComPtr<I> PinInterface(IBaseFilter* filter, const char16_t* name)
{
    return PinNamed(filter, name).template As<I>();
}

// The capability of a stream configuration with this subtype and size, with the frame
// interval set to `interval` (0 keeps the default).
std::optional<dshow::MediaType> FindStreamCaps(IAMStreamConfig* config, const GUID& subtype, int width, int height,
                                               REFERENCE_TIME interval = 0);

// Shows the property frame of `object`'s own pages (ISpecifyPropertyPages) through a
// scripted dialog service that presses the buttons given, and returns the request the
// frame made. A press that cannot be made fails the test.
winapi::DialogRequest ShowPropertyFrame(IUnknown* object, std::vector<testsupport::DialogPress> presses = {
                                                              {testsupport::DialogButton::Cancel, {}}});

using dshow::test::DrainEvents;
using dshow::test::GraphEvent;
using dshow::test::WaitForEvent;

} // namespace devicetest
