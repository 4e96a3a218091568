#pragma once

#include "core/SavedFlow.h"
#include "flow/FlowSidebarModel.h"
#include "platform/Result.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMessageBox;
class QTimer;

namespace qs {

class PrepBankCard;
class PresetPills;
class RoundTimerCard;
class SidebarButton;
class SidebarQuickActions;
class SidebarResizeHandle;
class SpeechOrderView;

// The left sidebar of an open flow: a 48-point rail (logo, expand, compact
// timer, back) or a panel 212 to 340 points wide (brand header, round timer,
// prep bank, quick-start presets, speech order, quick actions).
//
// How the workspace uses it:
// - Build one per open flow and keep it current with setFlow() (also right
//   after a grid flush: export and print flush pending edits first, through
//   the paste-aware editors and FlowGridFlushCoordinator, then read flow()).
// - The workspace owns the collapse state and the panel width: it sets them
//   with setCollapsed() / setPanelWidth() (Command-B, split view, stored
//   width) and mirrors collapsedChanged() / panelWidthChanged(), which the
//   sidebar's own buttons and resize handle emit. The sidebar stores the
//   width under "flowWorkspace.sidebarWidth" at the end of a drag or reset.
// - setAccent() with ThemeStore's accent and soft accent, again on change.
// - setNearbySessionActive() while a nearby session shares this flow.
// - backRequested(): leave the flow; saveRequested(): save the open flow;
//   flowReplaced(): an import confirmed, the new flow is now the open one
//   (its name included) — the sidebar asks for a save before and after;
//   printRequested(): print this flow's grid.
//
// The round state lives in model() for as long as the sidebar; collapsing,
// hiding or a late tick loses no timer time (see FlowSidebarModel).
class FlowSidebar : public QWidget {
    Q_OBJECT
public:
    explicit FlowSidebar(const SavedFlow &flow, FlowSidebarModel::Services services = {},
                         QWidget *parent = nullptr);
    ~FlowSidebar() override;

    static constexpr double kRailWidth = 48;
    static constexpr double kMinPanelWidth = 212;
    static constexpr double kMaxPanelWidth = 340;
    static constexpr double kDefaultPanelWidth = 248;
    static inline const QString kWidthKey = QStringLiteral("flowWorkspace.sidebarWidth");

    FlowSidebarModel &model() { return *m_model; }
    const SavedFlow &flow() const { return m_model->flow(); }
    void setFlow(const SavedFlow &flow);

    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    double panelWidth() const { return m_panelWidth; }
    // True while the resize handle is being dragged.
    bool isResizing() const;
    void setPanelWidth(double width);
    void setNearbySessionActive(bool active);
    void setAccent(const QColor &accent, const QColor &soft);
    // Who owns an imported flow; the keychain's signed-in user by default.
    void setSignedInUserProvider(std::function<std::optional<QString>()> provider);

    // Quick actions. The panels call the *To/*From forms, which tests drive.
    void exportFlowFile();
    void importFlowFile();
    void print();
    Status exportTo(const QString &path);
    bool importFrom(const QString &path);
    const std::optional<SavedFlow> &pendingImportedFlow() const { return m_pendingImport; }
    void applyPendingImport();
    void cancelPendingImport();
    std::optional<QString> importErrorMessage() const { return m_importError; }
    std::optional<QString> exportErrorMessage() const { return m_exportError; }

    // The width a drag to `translation` from `startWidth` gives.
    static double draggedWidth(double startWidth, double translation);

signals:
    void collapsedChanged(bool collapsed);
    void panelWidthChanged(double width);
    void backRequested();
    void saveRequested();
    void flowReplaced(const SavedFlow &flow);
    void printRequested(const SavedFlow &flow);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    friend class SidebarResizeHandle;
    QWidget *buildRail();
    QWidget *buildPanel();
    void userSetsCollapsed(bool collapsed);
    void applyForm();
    void armTick();
    void syncFromModel();
    void flushPendingEdits();
    Status writeExport(const SavedFlow &flow, const QString &path);
    void showImportConfirmation();
    void showAlert(const QString &title, const QString &message);

    FlowSidebarModel *m_model = nullptr;
    bool m_collapsed = false;
    double m_panelWidth = kDefaultPanelWidth;
    QColor m_accent;
    QColor m_soft;
    std::function<std::optional<QString>()> m_signedInUser;

    QTimer *m_tick = nullptr;
    QWidget *m_rail = nullptr;
    QWidget *m_panel = nullptr;
    SidebarButton *m_railTimer = nullptr;
    QWidget *m_summary = nullptr;
    RoundTimerCard *m_timerCard = nullptr;
    PrepBankCard *m_prepCard = nullptr;
    PresetPills *m_presets = nullptr;
    SpeechOrderView *m_speechOrder = nullptr;
    QWidget *m_speechFiller = nullptr;
    SidebarQuickActions *m_quickActions = nullptr;
    SidebarResizeHandle *m_handle = nullptr;

    std::optional<SavedFlow> m_pendingImport;
    std::optional<QString> m_importError;
    std::optional<QString> m_exportError;
    QPointer<QMessageBox> m_dialog;
};

} // namespace qs
