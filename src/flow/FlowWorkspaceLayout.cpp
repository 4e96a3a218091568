#include "flow/FlowWorkspaceLayout.h"

#include "platform/UserDefaults.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace qs::FlowWorkspaceLayout {

namespace {

// Nearest whole point, halves away from zero.
double roundPoint(double value)
{
    return std::round(value);
}

double clampFraction(double fraction)
{
    return std::clamp(fraction, kMinSplitFraction, kMaxSplitFraction);
}

} // namespace

double flowPaneWidth(double fraction, double containerWidth)
{
    if (!std::isfinite(containerWidth) || containerWidth <= 0)
        return kMinFlowPaneWidth;
    const double area = containerWidth - kDividerWidth;
    // Too narrow for both minimums: the panes share the area equally.
    if (area <= kHalvedBelowPaneArea)
        return roundPoint(std::max(area, 0.0) / 2);
    double effective = kDefaultSplitFraction;
    if (std::isfinite(fraction))
        effective = fraction <= kMinSplitFraction ? kMinSplitFraction : std::min(fraction, kMaxSplitFraction);
    return roundPoint(std::min(area - kMinDocumentsPaneWidth, std::max(area * effective, kMinFlowPaneWidth)));
}

double clampSidebarWidth(double width)
{
    if (!std::isfinite(width))
        return kDefaultSidebarWidth;
    return std::clamp(width, kMinSidebarWidth, kMaxSidebarWidth);
}

bool supportsSplit(double containerWidth)
{
    return std::isfinite(containerWidth) && containerWidth >= kSplitNeeds;
}

double storedSplitFraction(const UserDefaults &defaults)
{
    const double stored = defaults.real(QString::fromLatin1(kSplitFractionKey), 0);
    if (!std::isfinite(stored) || stored <= 0)
        return kDefaultSplitFraction;
    return clampFraction(stored);
}

double storedSplitFraction()
{
    return storedSplitFraction(UserDefaults::standard());
}

void persistFraction(double fraction, UserDefaults &defaults)
{
    if (!std::isfinite(fraction))
        return;
    defaults.set(QString::fromLatin1(kSplitFractionKey), clampFraction(fraction));
}

void persistFraction(double fraction)
{
    persistFraction(fraction, UserDefaults::standard());
}

double storedSidebarWidth(const UserDefaults &defaults)
{
    const double stored = defaults.real(QString::fromLatin1(kSidebarWidthKey), 0);
    if (std::isfinite(stored) && stored > 0)
        return clampSidebarWidth(stored);
    return kDefaultSidebarWidth;
}

DragResult dragFraction(double currentFraction, double containerWidth, double dragStartWidth, double translation)
{
    const double area = std::max(containerWidth - kDividerWidth, 1.0);
    const double proposed = dragStartWidth + translation;
    const double width = std::min(std::max(area - kMinDocumentsPaneWidth, kMinFlowPaneWidth),
                                  std::max(proposed, kMinFlowPaneWidth));
    if (std::abs(width - flowPaneWidth(currentFraction, containerWidth)) < 1)
        return {};
    return {true, width / area};
}

} // namespace qs::FlowWorkspaceLayout
