/*
 * Copies a list of page identifiers into memory the caller frees with CoTaskMemFree.
 */
#include "dshow/core/PropertyPageList.h"

#include "com/Runtime.h"

#include <algorithm>

namespace dshow {

HRESULT CopyPropertyPages(const std::vector<GUID>& pages, CAUUID* out)
{
    if (!out)
        return E_POINTER;
    // Cleared first, so an empty list and a failed allocation both leave a count of 0 and a null
    // pointer.
    out->cElems = 0;
    out->pElems = nullptr;
    if (pages.empty())
        return S_OK;
    auto* copy = static_cast<GUID*>(CoTaskMemAlloc(pages.size() * sizeof(GUID)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::copy(pages.begin(), pages.end(), copy);
    out->cElems = static_cast<ULONG>(pages.size());
    out->pElems = copy;
    return S_OK;
}

} // namespace dshow
