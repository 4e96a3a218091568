#pragma once

#include "flow/FlowOfficeExporter.h"
#include "flow/FlowResponsiveLayout.h"
#include "flow/FlowToolbarModel.h"
#include "flow/SaveStatus.h"

#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace qs {

class Popover;
class PresenceStrip;
class ToolbarButton;
class SavePill;
class StatusIndicatorView;

// The bar above the work area: back, the flow's name and save state, the
// panel switches, the cloud document, the collaborators and the More menu.
// What it shows is decided by flowToolbarControls(); the widget draws that
// and forwards presses. Its density comes from the responsive layout.
class FlowToolbar : public QWidget {
    Q_OBJECT
public:
    // Asks where to write a file: (title, suggested file name, accept-button
    // text, reply). The reply gets the chosen path, or an empty one when the
    // user cancelled.
    using SavePathChooser = std::function<void(const QString &title, const QString &suggestedName,
                                               const QString &acceptLabel, std::function<void(QString)> reply)>;

    explicit FlowToolbar(QWidget *parent = nullptr);
    ~FlowToolbar() override;

    void setFlowName(const QString &name);
    void setSaveStatus(SaveStatus status);
    void setDensity(FlowToolbarDensity density);
    void setToggles(bool splitView, bool splitSupported, bool aiPanel, bool commentsPanel);

    // The rest of the state the bar is decided from (density, save status and
    // the panel flags of setToggles are kept as set).
    void setCollaboration(bool isCollaborative, CollabRole myRole, const QList<PresenceUser> &otherCollaborators,
                          const QHash<QString, RemoteCursor> &cursors = {}, const QHash<QString, QString> &roles = {});
    void setNearby(bool active, bool activeElsewhere, bool guestMode, bool connected, int unreadCount);
    void setOffline(bool offline);
    void setConnectionState(CollaborationConnectionState state);
    void setActiveTab(const QString &tab);
    void setCloudAccounts(bool googleConnected, bool microsoftConnected);
    void setCloudBinding(const std::optional<FlowCloudBinding> &binding);
    void setDisplayDiagonal(std::optional<double> inches);
    const FlowToolbarInputs &inputs() const { return m_inputs; }

    // The tab selector and split toggle: placed at the end of the left group,
    // or in the navigation row beneath in the minimal density.
    void setNavigationControls(QWidget *controls);
    PresenceStrip *presenceStrip() const { return m_avatars; }

    // Download and Office export. `flowSnapshot` gives the open flow after
    // `prepareExport` has flushed pending edits into it.
    void setExportSources(std::function<void()> prepareExport, std::function<SavedFlow()> flowSnapshot);
    void setSavePathChooser(SavePathChooser chooser) { m_chooser = std::move(chooser); }
    void downloadFlow();
    void exportFlow(FlowOfficeExportFormat format);
    bool isShowingExportError() const { return m_showExportError; }
    QString exportErrorMessage() const { return m_exportErrorMessage; }

    // The More menu.
    FlowMoreMenuState &moreMenu() { return m_menu; }
    void setMoreMenuOpen(bool open);
    void activateMoreMenuRow(const QString &rowID);
    void pressCloudButton();

    static QString statusText(SaveStatus status);

signals:
    void backRequested();
    void saveRequested();
    void splitToggled();
    void aiToggled();
    void commentsToggled();
    // The user typed a name, already bounded to 500 UTF-8 bytes.
    void flowNameEdited(const QString &name);
    void shareRequested();
    void printRequested();
    // Pending editor text should reach the flow, then the sheet opens.
    void cloudDocumentSheetRequested();
    void exportFailed(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void applyMetrics();
    void showExportError(const QString &message);
    void choosePath(const QString &title, const QString &suggested, const QString &accept,
                    std::function<void(QString)> reply);
    void openMenuPopover();
    void fillMenu();

    FlowToolbarInputs m_inputs;
    FlowMoreMenuState m_menu;
    bool m_splitView = false;
    bool m_splitSupported = true;
    CollaborationConnectionState m_connectionState = CollaborationConnectionState::Disconnected;

    QVBoxLayout *m_outer = nullptr;
    QHBoxLayout *m_mainRow = nullptr;
    QHBoxLayout *m_leftGroup = nullptr;
    QHBoxLayout *m_rightGroup = nullptr;
    QWidget *m_navigationRow = nullptr;
    QHBoxLayout *m_navigationLayout = nullptr;
    QWidget *m_navigationControls = nullptr;
    ToolbarButton *m_splitFallback = nullptr;

    ToolbarButton *m_back = nullptr;
    QLineEdit *m_name = nullptr;
    SavePill *m_save = nullptr;
    StatusIndicatorView *m_status = nullptr;
    ToolbarButton *m_chat = nullptr;
    ToolbarButton *m_ai = nullptr;
    ToolbarButton *m_cloud = nullptr;
    PresenceStrip *m_avatars = nullptr;
    ToolbarButton *m_more = nullptr;
    Popover *m_popover = nullptr;
    QWidget *m_menuContent = nullptr;
    bool m_unfoldingFormats = false;

    std::function<void()> m_prepareExport;
    std::function<SavedFlow()> m_flowSnapshot;
    SavePathChooser m_chooser;
    bool m_showExportError = false;
    QString m_exportErrorMessage;
};

} // namespace qs
