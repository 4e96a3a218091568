#include "formats/SavedFlowSegments.h"

#include "formats/DebateFormats.h"

namespace qs {

QStringList resolvedSegments(const SavedFlow &flow)
{
    if (flow.customSegments && !flow.customSegments->isEmpty())
        return *flow.customSegments;
    return builtInFlowSegments(flow.format, flow.side, flow.proSpeaksFirst());
}

} // namespace qs
