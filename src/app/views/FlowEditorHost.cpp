#include "FlowEditorHost.h"

#include "flow/views/FlowView.h"
#include "formats/SavedFlowSegments.h"

namespace qs {

QWidget *createFlowEditor(const SavedFlow &flow, std::function<void(const SavedFlow &)> onBack, QWidget *parent)
{
    // Column headers of flows without their own come from the debate formats,
    // which the flow area cannot reach by itself.
    static const bool resolverInstalled = [] {
        FlowView::setSegmentResolver([](const SavedFlow &saved) { return resolvedSegments(saved); });
        return true;
    }();
    Q_UNUSED(resolverInstalled);
    return new FlowView(flow, std::move(onBack), parent);
}

} // namespace qs
