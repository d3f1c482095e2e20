// Classes of the stock filters that have no published identifier of their own.
#pragma once

#include "winapi/Guid.h"

inline constexpr CLSID CLSID_MjpegDecoder = MakeGuid("6A0F3D52-94C1-4E7B-B2A8-1C5D9E37F046");
