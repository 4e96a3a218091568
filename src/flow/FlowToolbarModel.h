#pragma once

#include "flow/CollabKit.h"
#include "flow/FlowCloudPreferenceStore.h"
#include "flow/FlowResponsiveLayout.h"
#include "flow/SaveStatus.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace qs {

// Measures of the flow toolbar per density, in pixels.
struct FlowToolbarMetrics {
    int barHeight = 0;
    int mainRowHeight = 0;
    int groupSpacing = 0;
    int horizontalInset = 0;
    int minFlexibleSpace = 0;
    int leftSpacing = 0;
    int rightSpacing = 0;
    int nameMinWidth = 0;
    int nameIdealWidth = 0;
    int nameMaxWidth = 0;
    int nameFontSize = 0;
    bool saveLabelShown = true;
    bool tabsInLeftGroup = true; // otherwise in the navigation row beneath
    bool compactTabs = false;
    int avatarStripWidth = 0;    // 0: no strip
    int aiHorizontalInset = 0;
    int cloudHorizontalInset = 0;
};
FlowToolbarMetrics flowToolbarMetrics(FlowToolbarDensity density);

QString saveStatusLabel(SaveStatus status);
QColor saveStatusForeground(SaveStatus status);

// Horizontal inset and extra leading space of the save pill. A compact
// laptop display is one whose measured diagonal lies in 12...15 inches.
struct SavePillInsets {
    int horizontal = 9;
    int leadingExtra = 0;
};
SavePillInsets savePillInsets(FlowToolbarDensity density, std::optional<double> diagonalInches);

// The present users other than the signed-in one, in the room's order; all of
// them when no user id is known.
QList<PresenceUser> otherCollaborators(const QList<PresenceUser> &activeUsers, const std::optional<QString> &myUserID);

enum class FlowStatusIndicator { None, NearbyPill, OfflinePill, ConnectionDot };

// Everything the bar's controls are decided from.
struct FlowToolbarInputs {
    FlowToolbarDensity density = FlowToolbarDensity::Regular;
    SaveStatus saveStatus = SaveStatus::Saved;
    std::optional<double> displayDiagonalInches;
    bool isCollaborative = false;
    CollabRole myRole = CollabRole::Owner;
    bool nearbyGuestMode = false;
    bool nearbySessionActive = false;
    bool nearbySessionActiveElsewhere = false;
    bool nearbyConnected = false;
    int nearbyUnreadCount = 0;
    bool isOffline = false;
    QString activeTab = QStringLiteral("Ziri");
    bool googleConnected = false;
    bool microsoftConnected = false;
    std::optional<FlowCloudBinding> cloudBinding;
    bool showAIPanel = false;
    bool showCommentsPanel = false;
    bool showMoreMenu = false;
};

FlowStatusIndicator statusIndicator(const FlowToolbarInputs &in);

// One control as the bar draws it. Ids: "back", "name", "save", "status",
// "chat", "ai", "cloud", "avatars", "more".
struct FlowToolbarControl {
    QString id;
    bool visible = true;
    bool enabled = true;
    qreal opacity = 1.0;
    bool selected = false;
    QString label;   // drawn text; empty when only a symbol shows
    QString tooltip;
    QString symbol;
    int badge = 0;   // the chat button's unread count; 0 draws no badge
};

// The whole bar, left group then right group, in display order.
QList<FlowToolbarControl> flowToolbarControls(const FlowToolbarInputs &in);
std::optional<FlowToolbarControl> findControl(const QList<FlowToolbarControl> &controls, const QString &id);

// What a press of the cloud-document button does. A stored address opens only
// when it is an https link with a host; anything else acts as if no document
// existed yet.
struct CloudButtonPress {
    enum Kind { Nothing, OpenSheet, OpenLink } kind = Nothing;
    QUrl url;
};
CloudButtonPress cloudButtonPress(const std::optional<FlowCloudBinding> &binding, bool nearbySessionActive);
bool isOpenableCloudLink(const QUrl &url);

// A flow name as a file's base name without extension: the ten forbidden
// characters and every control character become "-", white space is trimmed
// from both ends, at most 180 user-perceived characters, "Untitled Ziri"
// when nothing is left.
QString safeExportFileName(const QString &name);

// The More menu: rows and the fold state of the export formats.
struct MoreMenuRow {
    QString id; // "save", "download", "export", "docx", "xlsx", "divider", "share", "print"
    QString icon;
    QString title;
    QColor tint;
    QColor tintSoft;
    QString trailingIcon;
    bool enabled = true;
    qreal opacity = 1.0;
    int leadingIndent = 0;
};

class FlowMoreMenuState {
public:
    enum class Action { None, Save, Download, ExportDocx, ExportXlsx, Share, Print };

    bool showMoreMenu = false;
    bool showExportFormats = false;

    QList<MoreMenuRow> rows(bool nearbySessionActive) const;
    void toggleMenu() { showMoreMenu = !showMoreMenu; }
    // A click outside closes the menu and keeps the fold state.
    void dismiss() { showMoreMenu = false; }
    // Applies a click on a row and says which operation to run after it.
    Action activate(const QString &rowID, bool nearbySessionActive);
};

} // namespace qs
