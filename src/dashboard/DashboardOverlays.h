#pragma once

#include <QList>
#include <QString>

namespace qs::dashboard {

// The in-window overlays, bottom to top; the value is the z-index.
enum class Overlay {
    debateSetup = 1,
    busy = 2,
    commandPalette = 3,
    templateEditor = 4,
    welcomeTour = 5,
    coachInfo = 6,
    joinFlow = 7,
};

struct OverlayFlags {
    bool showDebateSetupModal = false;
    bool isCreatingFlow = false;
    bool showCommandPalette = false;
    bool showDashboardTemplateEditor = false;
    bool showWelcomeTour = false;
    bool showCoachInfoPopup = false;
    bool hasCoachInfoPost = false;
    bool showJoinFlowModal = false;
};

// The overlays present for `flags`, bottom to top. The coach-info popup
// needs its post as well as its flag.
QList<Overlay> presentOverlays(const OverlayFlags &flags);

enum class OverlayTransition { none, fade, fadeAndScale };
OverlayTransition transitionFor(Overlay overlay);

inline const QString kBusyTitle = QStringLiteral("Creating flow...");
inline const QString kBusySubtitle = QStringLiteral("Syncing to backend...");

} // namespace qs::dashboard
