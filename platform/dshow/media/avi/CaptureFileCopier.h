#pragma once
// Copies the AVI data of a capture file (see AviExtent.h) to a new file, leaving out the
// unused tail of a preallocated capture file.
#include <functional>
#include <string>

#include "winapi/WinTypes.h"

namespace dshow {

// Called with 0..100 as the copy proceeds; returning false cancels it.
using CopyProgress = std::function<bool(int percent)>;

// S_OK when copied; S_FALSE when cancelled (no partial copy is left); E_INVALIDARG when a
// file cannot be opened or both names are the same file; E_FAIL when the source holds no
// valid AVI; the system error of a failed read or write otherwise.
HRESULT CopyCaptureFile(const std::string& source, const std::string& destination, const CopyProgress& progress);

}  // namespace dshow
