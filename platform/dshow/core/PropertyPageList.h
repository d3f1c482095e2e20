// The property pages filters and pins name, and the answer of ISpecifyPropertyPages::GetPages.
#pragma once

#include "dshow/core/Interfaces.h"

#include <vector>

// Identifiers this product gives the pages of camera controls, picture formats and coder
// settings.
inline constexpr CLSID CLSID_VideoProcAmpPropertyPage = MakeGuid("A618588E-480F-4818-841D-249CD7AC4711");
inline constexpr CLSID CLSID_CameraControlPropertyPage = MakeGuid("A232E03D-5A5C-4130-97E2-8409F0F709F8");
inline constexpr CLSID CLSID_StreamConfigPropertyPage = MakeGuid("BF386868-81B3-4AC8-AF5D-2BF0A8B47E2D");

namespace dshow {

// Fills a CAUUID with task-allocated copies of the page identifiers.
HRESULT CopyPropertyPages(const std::vector<GUID>& pages, CAUUID* out);

} // namespace dshow
