// Identifiers this product gives its capture device filters.
#pragma once

#include "winapi/Guid.h"

// Filters
inline constexpr CLSID CLSID_VirtualTestCamera = MakeGuid("B8B75C53-65C4-4312-A880-A5035F703B53");
inline constexpr CLSID CLSID_VirtualLegacyCamera = MakeGuid("695A2AB3-1CDF-4FD2-84A9-B57A456D23E6");
inline constexpr CLSID CLSID_V4l2CaptureFilter = MakeGuid("C0A4F187-7A71-4A02-85C2-CDDC3E2BFB8B");
