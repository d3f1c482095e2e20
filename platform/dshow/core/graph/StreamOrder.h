// The order in which a graph changes state: every filter before the filters upstream of
// it, so renderers are ready before data can reach them and stop taking data first.
#pragma once

#include "dshow/core/Interfaces.h"

#include <vector>

namespace dshow {

std::vector<ComPtr<IBaseFilter>> DownstreamFirst(const std::vector<ComPtr<IBaseFilter>>& filters);

} // namespace dshow
