// RenderStream: connects a source (a filter's first free output pin of the category and
// major type, or a given pin) through an optional intermediate filter to a sink filter, or
// to the default renderer when there is no sink. A failed call leaves the graph as it was.
#pragma once

#include "dshow/core/Interfaces.h"

namespace dshow {

HRESULT RenderStreamIn(IGraphBuilder& graph, const GUID* category, const GUID* majorType, IUnknown* source,
                       IBaseFilter* intermediate, IBaseFilter* sink);

} // namespace dshow
