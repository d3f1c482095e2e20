// Pulls a virtual camera out and puts it back, as a user would a USB camera, so a program
// that embeds the capture control can see its own handling of a lost device at work on a
// machine without one: unplugging sends EC_DEVICE_LOST (param2 0) to the graph and stops
// delivery; plugging it back sends EC_DEVICE_LOST (param2 1) and delivery goes on.
#pragma once

#include "com/Unknown.h"

inline constexpr IID IID_IVirtualDevicePlug = MakeGuid("66B0A3FC-8307-4E59-B12A-B150C10A9CED");

struct IVirtualDevicePlug : IUnknown {
    COM_INTERFACE(IVirtualDevicePlug)
    // S_FALSE when already in that state.
    virtual HRESULT Unplug() = 0;
    virtual HRESULT Replug() = 0;
};
