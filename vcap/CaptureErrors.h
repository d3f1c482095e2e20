// The capture control's error box and exception. The box is captioned "DirectShow -
// Capture", owned by the foreground window, with the error icon and an OK button; "%x" in
// its text becomes the given code as upper-case hexadecimal without leading zeros.
#pragma once

#include "vcl/SysUtils.h"

#include <cstdint>
#include <string>

class EVideoCaptureError : public Exception {
public:
    using Exception::Exception;
};

// The text with "%x" replaced by the code.
std::string FormatCaptureError(const char* text, std::uint32_t code);
void ShowCaptureError(const char* text, std::uint32_t code);
// Shows the box, then raises EVideoCaptureError with the same text.
[[noreturn]] void RaiseCaptureError(const char* text, std::uint32_t code);
