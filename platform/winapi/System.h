// Clock and file services of the Win32 API.
#pragma once

#include "winapi/WinTypes.h"

#include <string>

// Milliseconds of the monotonic clock, wrapping at 32 bits like the multimedia timer.
DWORD timeGetTime();
// Removes a file; FALSE when it could not be removed.
BOOL DeleteFile(const std::string& fileName);
