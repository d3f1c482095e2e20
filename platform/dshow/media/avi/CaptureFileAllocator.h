#pragma once
// Preallocates a capture file so that the capture later writes into disk space that is
// already reserved (AVI writer with PositionedFileSink::Mode::InPlace).
#include <cstdint>
#include <string>

#include "winapi/WinTypes.h"

namespace dshow {

// Creates the file, or resizes an existing one, to exactly bytes bytes with its blocks
// reserved where the file system supports it. Fails on a read-only file or when the disk
// has no room for it (at once, before reserving anything); a failure leaves no file it
// made, and an existing file at its old size.
HRESULT AllocateCaptureFile(const std::string& path, std::uint64_t bytes);

}  // namespace dshow
