#pragma once

namespace qs {

class UserDefaults;

// Geometry rules of the split between the flow pane and the documents pane,
// and the three global workspace settings ("flowWorkspace.*").
namespace FlowWorkspaceLayout {

inline constexpr double kDividerWidth = 11;
inline constexpr double kMinFlowPaneWidth = 340;
inline constexpr double kMinDocumentsPaneWidth = 300;
inline constexpr double kHalvedBelowPaneArea = 640;
inline constexpr double kSplitNeeds = kMinFlowPaneWidth + kDividerWidth + kMinDocumentsPaneWidth; // 651
inline constexpr double kDefaultSplitFraction = 0.55;
inline constexpr double kMinSplitFraction = 0.15;
inline constexpr double kMaxSplitFraction = 0.85;
inline constexpr double kMinSidebarWidth = 212;
inline constexpr double kMaxSidebarWidth = 340;
inline constexpr double kDefaultSidebarWidth = 248;
// The spring the split view turns on and off with (response in seconds,
// damping fraction), for the views' motion helper.
inline constexpr double kSplitToggleSpringResponse = 0.42;
inline constexpr double kSplitToggleSpringDamping = 0.86;

inline constexpr const char *kSplitFractionKey = "flowWorkspace.splitFraction";
inline constexpr const char *kSplitViewKey = "flowWorkspace.splitView";
inline constexpr const char *kSidebarWidthKey = "flowWorkspace.sidebarWidth";

double flowPaneWidth(double fraction, double containerWidth);
double clampSidebarWidth(double width);
bool supportsSplit(double containerWidth);

// The saved fraction, sanitised (0.55 when absent, not finite or not above 0).
double storedSplitFraction(const UserDefaults &defaults);
double storedSplitFraction();
// Writes a finite fraction clamped to its range; a non-finite one is not written.
void persistFraction(double fraction, UserDefaults &defaults);
void persistFraction(double fraction);
// The sidebar width an editor opens with: a finite stored value above 0
// clamped, anything else 248.
double storedSidebarWidth(const UserDefaults &defaults);

// The flow pane width while dragging the divider: the width at drag start
// plus the translation, kept between 340 and what leaves the documents pane
// 300 (340 wins when both cannot fit). Returns the new fraction, or nothing
// when the pane would change by less than one point.
struct DragResult {
    bool changed = false;
    double fraction = 0;
};
DragResult dragFraction(double currentFraction, double containerWidth, double dragStartWidth, double translation);

} // namespace FlowWorkspaceLayout

} // namespace qs
