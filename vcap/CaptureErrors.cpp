/*
 * Formats, shows and throws capture errors; box and exception take their text from the same
 * function, so they agree.
 */
#include "vcap/CaptureErrors.h"

#include "vcap/VCapStrings.h"
#include "winapi/Dialogs.h"
#include "winapi/Window.h"

std::string FormatCaptureError(const char* text, std::uint32_t code)
{
    // Widening from unsigned keeps codes such as 0x80004005 positive.
    return Format(text, {static_cast<std::int64_t>(code)});
}

void ShowCaptureError(const char* text, std::uint32_t code)
{
    MessageBox(GetForegroundWindow(), FormatCaptureError(text, code), VCapStrings::_rsDShowCapture,
               MB_OK | MB_ICONERROR);
}

void RaiseCaptureError(const char* text, std::uint32_t code)
{
    ShowCaptureError(text, code);
    throw EVideoCaptureError(FormatCaptureError(text, code));
}
