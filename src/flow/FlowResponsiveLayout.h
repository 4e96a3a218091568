#pragma once

namespace qs {

enum class FlowToolbarDensity { Regular, Compact, Minimal };

// The flow editor's layout for a surface width and its panel switches:
// what is inline, what floats, and what editor state no longer fits.
struct FlowResponsiveLayout {
    double containerWidth = 0;
    double workspaceWidth = 0;
    FlowToolbarDensity toolbarDensity = FlowToolbarDensity::Minimal;
    bool inlineAI = false;
    bool inlineComments = false;
    double aiPanelWidthLimit = 0;
    double commentsPanelWidth = 320;
    bool shouldCollapseSidebar = false;
    bool splitSupported = false;
    bool shouldCloseAIForCommentsOverlay = false;

    static constexpr double kCollapsedSidebarWidth = 48;
    static constexpr double kInlineAIWidth = 340;
    static constexpr double kCommentsPanelWidth = 320;

    static FlowResponsiveLayout compute(double containerWidth, double sidebarWidth, bool isSidebarCollapsed,
                                        bool showAIPanel, bool showCommentsPanel, bool isSplitView);

    // Which panel floats over the main content's right edge: the chat panel
    // wins the one floating slot.
    bool showsCommentsOverlay(bool showCommentsPanel) const { return showCommentsPanel && !inlineComments; }
    bool showsAIOverlay(bool showAIPanel, bool showCommentsPanel) const
    {
        return showAIPanel && !inlineAI && !showsCommentsOverlay(showCommentsPanel);
    }

    bool operator==(const FlowResponsiveLayout &) const = default;
};

} // namespace qs
