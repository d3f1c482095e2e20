/*
 * Climbs from an input pin to its connected output pin and on through that filter's input pins,
 * depth first, until a pin answers for IID_IDropReport.
 */
#include "dshow/core/DropReport.h"

#include "dshow/core/graph/PinQueries.h"

namespace dshow {
namespace {

// Deeper than any capture graph; a guard against a graph that loops.
constexpr int kMaxFiltersUpstream = 16;

ComPtr<IDropReport> SearchFrom(IPin& input, int depth)
{
    const ComPtr<IPin> output = PeerOf(&input);
    // Depth starts at 0, so outputs at depths 0 to 16 are asked and 17 ends the branch.
    if (!output || depth > kMaxFiltersUpstream)
        return nullptr;
    ComPtr<IDropReport> report;
    if (SUCCEEDED(output->QueryInterface(IID_IDropReport, report.PutVoid())))
        return report;
    for (const ComPtr<IPin>& upstreamInput : PinsOf(OwnerOf(output.Get()).Get(), PINDIR_INPUT))
        if (ComPtr<IDropReport> found = SearchFrom(*upstreamInput, depth + 1))
            return found;
    return nullptr;
}

} // namespace

ComPtr<IDropReport> FindUpstreamDropReport(IPin& input) { return SearchFrom(input, 0); }

} // namespace dshow
