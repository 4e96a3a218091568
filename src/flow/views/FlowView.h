#pragma once

#include "core/SavedFlow.h"
#include "flow/FlowEditorModel.h"
#include "flow/FlowResponsiveLayout.h"
#include "platform/views/Motion.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QMessageBox;
class QPushButton;

namespace qs {

class FlowMainContent;
class FlowSidebar;
class AIChatPanel;
class NearbyChatPanel;

// The workspace of one open flow.
//
// The host (the root view) creates it with the flow to show and a back
// callback, puts it on screen, and removes it after `onBack` ran or after
// closeFlow() reported true:
//
//     auto *view = new FlowView(flow, [](const SavedFlow &kept) { ...leave the editor... });
//     view->closeFlow([](bool closed) { if (closed) ...remove the view...; });
//
// - Showing it the first time opens the editor's session: it registers with
//   ActiveFlowSessionCoordinator (quit and account switches reach the open
//   flow through it), FlowGridFlushCoordinator (the grid's pending edits),
//   starts autosave of a private flow or joins a shared one.
// - closeFlow() ends that session. A private flow's final local save is
//   awaited; when it fails the editor stays open with an alert and the
//   callback receives false. The callback runs on the main thread.
// - `onBack` receives the flow to keep once back has made it durable.

class FlowView : public QWidget {
    Q_OBJECT
public:
    using OnBack = FlowEditorModel::OnBack;
    // A flow's column headers (the built-in speeches of its format when it has
    // none of its own); the application installs the formats' resolver.
    using SegmentResolver = std::function<QStringList(const SavedFlow &)>;

    FlowView(const SavedFlow &flow, OnBack onBack, QWidget *parent = nullptr);
    // For tests: the editor's services and timers.
    FlowView(const SavedFlow &flow, OnBack onBack, FlowEditorServices services,
             std::shared_ptr<FlowEditorScheduler> scheduler, QWidget *parent = nullptr);
    ~FlowView() override;

    static void setSegmentResolver(SegmentResolver resolver);
    static QStringList segmentsFor(const SavedFlow &flow);

    void closeFlow(std::function<void(bool closed)> done);
    // The flow with the grid's pending edits brought in.
    const SavedFlow &editableFlow() const;
    FlowEditorModel &model() { return *m_model; }
    FlowMainContent *mainContent() const { return m_main; }
    FlowResponsiveLayout currentLayout() const { return m_layout; }

    static constexpr int kMinimumWidth = 1100;
    static constexpr int kMinimumHeight = 650;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void relayout();
    void slidePanel(QWidget *panel, motion::Tween *&slide, const motion::Curve &curve, bool shown, int &placedX);
    void modelChanged();
    void showAlerts();
    // "A protected recovery copy needs attention", while one waits and its
    // notice is not on screen.
    void placeRecoveryBanner();
    QPushButton *m_recoveryBanner = nullptr;
    void commandB();
    void buildDisclaimer();

    std::unique_ptr<FlowEditorModel> m_model;
    FlowSidebar *m_sidebar = nullptr;
    FlowMainContent *m_main = nullptr;
    AIChatPanel *m_aiPanel = nullptr;
    NearbyChatPanel *m_chatPanel = nullptr;
    QWidget *m_aiDivider = nullptr;
    QWidget *m_disclaimer = nullptr;
    QCheckBox *m_disclaimerPause = nullptr;
    QPointer<QMessageBox> m_alertBox;
    QString m_alertKey;
    FlowResponsiveLayout m_layout;
    std::optional<FlowResponsiveLayout> m_reconciledLayout;
    bool m_appeared = false;
    motion::Tween *m_sidebarWidth = nullptr;
    motion::Tween *m_aiSlide = nullptr;
    motion::Tween *m_chatSlide = nullptr;
    int m_aiPanelX = 0;
    int m_chatPanelX = 0;
    // The curve of the next width change when it is not the collapse
    // spring (an empty one jumps).
    std::optional<motion::Curve> m_nextSidebarCurve;
};

} // namespace qs
