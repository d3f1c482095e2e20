// The answer of ISpecifyPropertyPages::GetPages.
#pragma once

#include "dshow/core/Interfaces.h"

#include <vector>

namespace dshow {

// Fills a CAUUID with task-allocated copies of the page identifiers.
HRESULT CopyPropertyPages(const std::vector<GUID>& pages, CAUUID* out);

} // namespace dshow
