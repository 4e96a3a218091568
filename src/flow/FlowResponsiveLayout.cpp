#include "flow/FlowResponsiveLayout.h"

#include "flow/FlowWorkspaceLayout.h"

#include <algorithm>
#include <cmath>

namespace qs {

FlowResponsiveLayout FlowResponsiveLayout::compute(double width, double sidebarWidth, bool isSidebarCollapsed,
                                                   bool showAIPanel, bool showCommentsPanel, bool isSplitView)
{
    FlowResponsiveLayout layout;
    layout.containerWidth = width;
    const double sidebar =
        isSidebarCollapsed ? kCollapsedSidebarWidth : FlowWorkspaceLayout::clampSidebarWidth(sidebarWidth);
    double available = width - sidebar;
    if (available <= 0) {
        available = 0;
    } else {
        if (showAIPanel) {
            if (showCommentsPanel)
                layout.inlineAI = available >= 1580;
            else
                layout.inlineAI = available >= (isSplitView ? 1240 : 1040);
        }
        if (showCommentsPanel)
            layout.inlineComments = showAIPanel ? available >= 1580 : available >= 1180;
    }
    const double reserved =
        (layout.inlineAI ? kInlineAIWidth : 0) + (layout.inlineComments ? kCommentsPanelWidth : 0);
    layout.workspaceWidth = std::max(available - reserved, 0.0);
    layout.splitSupported = FlowWorkspaceLayout::supportsSplit(layout.workspaceWidth);
    if (layout.workspaceWidth >= 1080)
        layout.toolbarDensity = FlowToolbarDensity::Regular;
    else if (layout.workspaceWidth >= 850)
        layout.toolbarDensity = FlowToolbarDensity::Compact;
    else
        layout.toolbarDensity = FlowToolbarDensity::Minimal;
    layout.shouldCollapseSidebar = !isSidebarCollapsed
        && (width < 1240 || (isSplitView && width < 1480) || (showAIPanel && width < 1360)
            || (showCommentsPanel && width < 1320));
    layout.aiPanelWidthLimit = layout.inlineAI ? kInlineAIWidth : std::clamp(width * 0.34, 300.0, 380.0);
    layout.commentsPanelWidth = kCommentsPanelWidth;
    layout.shouldCloseAIForCommentsOverlay =
        showAIPanel && showCommentsPanel && !layout.inlineAI && !layout.inlineComments;
    return layout;
}

} // namespace qs
