#include "DashboardOverlays.h"

namespace qs::dashboard {

QList<Overlay> presentOverlays(const OverlayFlags &f)
{
    QList<Overlay> present;
    if (f.showDebateSetupModal)
        present << Overlay::debateSetup;
    if (f.isCreatingFlow)
        present << Overlay::busy;
    if (f.showCommandPalette)
        present << Overlay::commandPalette;
    if (f.showDashboardTemplateEditor)
        present << Overlay::templateEditor;
    if (f.showWelcomeTour)
        present << Overlay::welcomeTour;
    if (f.showCoachInfoPopup && f.hasCoachInfoPost)
        present << Overlay::coachInfo;
    if (f.showJoinFlowModal)
        present << Overlay::joinFlow;
    return present;
}

OverlayTransition transitionFor(Overlay overlay)
{
    switch (overlay) {
    case Overlay::debateSetup:
    case Overlay::templateEditor:
    case Overlay::coachInfo:
        return OverlayTransition::fadeAndScale;
    case Overlay::welcomeTour:
    case Overlay::joinFlow:
        return OverlayTransition::fade;
    case Overlay::busy:
    case Overlay::commandPalette:
        return OverlayTransition::none;
    }
    return OverlayTransition::none;
}

} // namespace qs::dashboard
