// Window handles and posted messages.
//
// An HWND names a window record that a window object (a control of the window library)
// registers. Handles are never reused, so a message queued for a window that has gone
// is recognised and dropped. PostMessage may be called from any thread; the window
// thread delivers queued messages by calling DispatchPostedMessages, which the window
// library's event loop does whenever the wake-up hook fires.
#pragma once

#include "winapi/WinTypes.h"

#include <chrono>
#include <functional>

struct HWND__;
using HWND = HWND__*;

inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr LONG WS_CHILD = 0x40000000;
inline constexpr LONG WS_VISIBLE = 0x10000000;
inline constexpr LONG WS_CLIPSIBLINGS = 0x04000000;
inline constexpr LONG WS_CLIPCHILDREN = 0x02000000;

inline constexpr WPARAM SIZE_RESTORED = 0;

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi)
{
    return static_cast<LPARAM>(static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16));
}

namespace winapi {

// What a window record delivers its messages to.
class WindowClient {
public:
    virtual ~WindowClient() = default;
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Registers a window; the handle stays valid until DestroyWindowHandle.
HWND CreateWindowHandle(WindowClient& client);
// Unregisters a window; messages still queued for it are never delivered.
void DestroyWindowHandle(HWND hwnd);
// The client of a live window, or nullptr. Window thread only.
WindowClient* WindowClientOf(HWND hwnd);

// Delivers every message queued so far, in order; returns how many were delivered.
// Called on the window thread.
int DispatchPostedMessages();
// Waits until a message is queued or the time-out passes; true when one is queued.
bool WaitForPostedMessage(std::chrono::milliseconds timeout);
// Called (from the posting thread) whenever a message is queued, so the window thread's
// event loop can wake up and dispatch. The window library installs it; empty removes it.
void SetPostedMessageWakeup(std::function<void()> wakeup);

// The window the user is working in; the window library keeps it up to date.
void SetForegroundWindowHandle(HWND hwnd);

} // namespace winapi

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers a message at once; window thread only. Returns 0 for an unknown window.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
HWND GetForegroundWindow();
