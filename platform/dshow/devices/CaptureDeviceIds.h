// Identifiers this product gives its capture device filters and their property pages.
#pragma once

#include "winapi/Guid.h"

// Filters
inline constexpr CLSID CLSID_VirtualTestCamera = MakeGuid("B8B75C53-65C4-4312-A880-A5035F703B53");
inline constexpr CLSID CLSID_VirtualLegacyCamera = MakeGuid("695A2AB3-1CDF-4FD2-84A9-B57A456D23E6");
inline constexpr CLSID CLSID_V4l2CaptureFilter = MakeGuid("C0A4F187-7A71-4A02-85C2-CDDC3E2BFB8B");

// Property pages the capture filters and their pins name (ISpecifyPropertyPages)
inline constexpr CLSID CLSID_VideoProcAmpPropertyPage = MakeGuid("A618588E-480F-4818-841D-249CD7AC4711");
inline constexpr CLSID CLSID_CameraControlPropertyPage = MakeGuid("A232E03D-5A5C-4130-97E2-8409F0F709F8");
inline constexpr CLSID CLSID_StreamConfigPropertyPage = MakeGuid("BF386868-81B3-4AC8-AF5D-2BF0A8B47E2D");
