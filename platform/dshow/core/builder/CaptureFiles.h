// The capture file services of the capture graph builder, on the AVI engines' files.
#pragma once

#include "dshow/core/Interfaces.h"

namespace dshow {

// Creates the file or changes its size to `size` bytes, with the disk space reserved.
// A file marked read-only (no write permission for anyone) is refused, whoever asks.
HRESULT PreallocateFile(LPCOLESTR fileName, DWORDLONG size);

// Copies the AVI data of `from` (without the unused tail of a preallocated file) into a new
// file `to`. E_INVALIDARG when either file cannot be opened, E_FAIL when `from` holds no
// complete AVI, S_FALSE when the progress callback failed, which cancels the copy.
HRESULT CopyAviData(LPCOLESTR from, LPCOLESTR to, IAMCopyCaptureFileProgress* progress);

} // namespace dshow
