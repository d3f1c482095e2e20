// SetOutputFileName: a multiplexer and, when it cannot write files itself, a file writer
// behind it, both added to the graph and connected, the writer pointed at the file.
#pragma once

#include "dshow/core/Interfaces.h"

namespace dshow {

HRESULT SetUpFileOutput(IGraphBuilder& graph, const GUID& type, LPCOLESTR fileName, IBaseFilter** mux,
                        IFileSinkFilter** sink);

} // namespace dshow
