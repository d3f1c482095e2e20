#include "dshow/Registration.h"

#include "com/ClassTable.h"
#include "dshow/core/Guids.h"
#include "dshow/core/builder/CaptureGraphBuilder.h"
#include "dshow/core/graph/FilterGraph.h"

#include <mutex>

namespace dshow {

void RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        com::RegisterClass(CLSID_FilterGraph, com::FactoryOf<FilterGraph>());
        com::RegisterClass(CLSID_CaptureGraphBuilder2, com::FactoryOf<CaptureGraphBuilder>());
    });
}

} // namespace dshow
