// The capture control's own window messages.
#pragma once

#include "winapi/Window.h"

inline constexpr UINT WM_GRAPHNOTIFY = WM_USER + 1;
inline constexpr UINT WM_SAMPLECAPTURED = WM_USER + 2;
inline constexpr UINT WM_FRAMEPASSED = WM_USER + 3;
