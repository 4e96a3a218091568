#include "flow/views/FlowView.h"

#include "core/Constants.h"
#include "core/OfflineState.h"
#include "core/SyncManager.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowNoteStyle.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/FlowWorkspaceLayout.h"
#include "flow/FlowWorkAreaModel.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowSidePanels.h"
#include "flow/views/FlowPrinting.h"
#include "flow/views/FlowSidebar.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/ThemeManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/views/Motion.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

namespace {

FlowView::SegmentResolver &segmentResolver()
{
    static FlowView::SegmentResolver resolver;
    return resolver;
}

} // namespace

FlowView::FlowView(const SavedFlow &flow, OnBack onBack, QWidget *parent) : QWidget(parent)
{
    m_model = std::make_unique<FlowEditorModel>(flow, std::move(onBack), FlowEditorServices::live(),
                                                std::make_shared<QtFlowEditorScheduler>(this),
                                                UserDefaults::standard());
    build();
}

FlowView::FlowView(const SavedFlow &flow, OnBack onBack, FlowEditorServices services,
                   std::shared_ptr<FlowEditorScheduler> scheduler, QWidget *parent)
    : QWidget(parent)
{
    m_model = std::make_unique<FlowEditorModel>(flow, std::move(onBack), std::move(services), std::move(scheduler),
                                                UserDefaults::standard());
    build();
}

FlowView::~FlowView()
{
    // Children first: they reach the model while they go.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

void FlowView::setSegmentResolver(SegmentResolver resolver)
{
    segmentResolver() = std::move(resolver);
}

QStringList FlowView::segmentsFor(const SavedFlow &flow)
{
    if (flow.customSegments && !flow.customSegments->isEmpty())
        return *flow.customSegments;
    if (segmentResolver())
        return segmentResolver()(flow);
    return {};
}

void FlowView::build()
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_sidebar = new FlowSidebar(m_model->editableFlow(), {}, this);
    m_sidebar->setCollapsed(m_model->isSidebarCollapsed);
    m_sidebar->setPanelWidth(m_model->sidebarWidth);
    connect(m_sidebar, &FlowSidebar::collapsedChanged, this,
            [this](bool collapsed) { m_model->setSidebarCollapsed(collapsed); });
    // The sidebar stores the width itself at the end of a drag.
    // A drag follows the pointer; a double-click's reset springs back.
    connect(m_sidebar, &FlowSidebar::panelWidthChanged, this, [this](double width) {
        m_nextSidebarCurve = m_sidebar->isResizing() ? motion::Curve{} : motion::Curve::spring(0.35, 0.8);
        m_model->setSidebarWidth(width, false);
        m_nextSidebarCurve.reset();
    });
    connect(m_sidebar, &FlowSidebar::backRequested, this, [this] { m_model->handleBack(); });
    connect(m_sidebar, &FlowSidebar::saveRequested, this, [this] { m_model->saveCurrentFlow(); });
    connect(m_sidebar, &FlowSidebar::flowReplaced, this,
            [this](const SavedFlow &flow) { m_model->replaceEditableFlow(flow); });
    connect(m_sidebar, &FlowSidebar::printRequested, this, [this](const SavedFlow &flow) {
        FlowPrintCoordinator::print(flow, segmentsFor(flow), window());
    });
    m_main = new FlowMainContent(*m_model, this);
    m_main->setSegments(segmentsFor(m_model->editableFlow()));
    m_chatPanel = new NearbyChatPanel(this);
    m_aiPanel = new AIChatPanel(this);
    m_aiDivider = new QWidget(this);
    m_aiDivider->setAutoFillBackground(true);
    QPalette divider = m_aiDivider->palette();
    divider.setColor(QPalette::Window, FlowNoteStyle::gridLine());
    m_aiDivider->setPalette(divider);
    connect(m_aiPanel, &FlowSidePanel::closeRequested, this, [this] {
        m_model->showAIPanel = false;
        modelChanged();
    });
    connect(m_chatPanel, &NearbyChatPanel::shareOfflineRequested, this,
            [this](const QString &code) { m_model->startNearbyOfflineSharing(code); });
    connect(m_chatPanel, &NearbyChatPanel::joinOfflineRequested, this,
            [this](const QString &code) { m_model->beginNearbyGuestSession(code); });
    connect(m_chatPanel, &NearbyChatPanel::disconnectRequested, this, [this] { m_model->disconnectNearbyFromPanel(); });
    connect(&NearbyFlowSessionManager::shared(), &NearbyFlowSessionManager::stateChanged, this,
            &FlowView::modelChanged);
    connect(m_chatPanel, &FlowSidePanel::closeRequested, this, [this] {
        m_model->showCommentsPanel = false;
        modelChanged();
    });

    // The shared flow's room: its canonical copy, other users' cells and the
    // state of this editor's writes.
    FlowCollaborationManager &collab = sharedCollaborationManager();
    connect(&collab, &FlowCollaborationManager::liveFlowChanged, this, [this] {
        FlowCollaborationManager &room = sharedCollaborationManager();
        const std::optional<SavedFlow> &live = room.liveFlow();
        if (!live || live->id != m_model->editableFlow().id)
            return;
        m_model->adoptLiveFlow(*live);
        // Only what is shown counts as the base of this user's next update.
        if (live->rev && m_model->editableFlow().rev == live->rev)
            room.confirmVisibleCanonicalRevision(*live->rev);
    });
    connect(&collab, &FlowCollaborationManager::deltaBatchReceived, this, [this] {
        FlowCollaborationManager &room = sharedCollaborationManager();
        const std::optional<FlowDeltaBatch> &batch = room.lastDeltaBatch();
        if (!batch || room.sessionFlowID() != m_model->editableFlow().id)
            return;
        QList<FlowEditorModel::RemoteCell> cells;
        cells.reserve(batch->deltas.size());
        for (const FlowCellDelta &delta : batch->deltas)
            cells.append({delta.row, delta.col, delta.text});
        m_model->applyDeltaBatch(cells, batch->rev);
        if (const std::optional<qint64> shown = room.visibleAncestryRevision())
            m_model->raiseRevision(*shown);
    });
    connect(&collab, &FlowCollaborationManager::presenceChanged, this, [this] {
        QList<FlowPresenceUser> present;
        for (const PresenceUser &user : sharedCollaborationManager().activeUsers())
            present.append({user.id, user.name});
        m_model->handlePresence(present);
    });
    connect(&collab, &FlowCollaborationManager::joinedChanged, this,
            [this] { m_model->handleJoinedChanged(sharedCollaborationManager().isJoined()); });
    connect(&collab, &FlowCollaborationManager::pendingWritesChanged, this,
            [this] { m_model->handlePendingWritesChanged(sharedCollaborationManager().hasPendingWrites()); });

    connect(m_model.get(), &FlowEditorModel::changed, this, &FlowView::modelChanged);
    connect(m_model.get(), &FlowEditorModel::alertChanged, this, &FlowView::showAlerts);
    // The room's notices: a protected recovery copy, ended access, a role
    // change that could not be sent.
    for (const auto signal : {&FlowCollaborationManager::recoveryConflictMessageChanged,
                              &FlowCollaborationManager::errorMessageChanged,
                              &FlowCollaborationManager::roleUpdateMessageChanged}) {
        connect(&sharedCollaborationManager(), signal, this, [this] {
            showAlerts();
            placeRecoveryBanner();
        });
    }
    connect(&SyncManager::shared(), &SyncManager::syncStatusChanged, this,
            [this] { m_model->refreshSaveStatusFromCache(); });
    connect(&OfflineState::shared(), &OfflineState::isOfflineChanged, this, [this](bool offline) {
        m_aiPanel->setOffline(offline);
        m_chatPanel->setOffline(offline);
    });
    m_aiPanel->setOffline(OfflineState::shared().isOffline());
    m_chatPanel->setOffline(OfflineState::shared().isOffline());
    connect(&OfflineState::shared(), &OfflineState::isOfflineChanged, this,
            [this](bool offline) { m_model->handleOfflineChanged(offline); });

    // The application's notifications this editor follows; each observer goes with the view.
    auto &center = NotificationCenter::defaultCenter();
    using Delivery = NotificationCenter::Delivery;
    center.addObserver(
        Notifications::flowSaveRejectedAsStale, this,
        [this](const Notification &note) { m_model->handleSaveRejectedAsStale(note.object.value<QUuid>()); },
        Delivery::MainThread);
    center.addObserver(
        Notifications::flowsDidChange, this,
        [this](const Notification &note) {
            if (note.object.canConvert<SavedFlow>())
                m_model->handleFlowsDidChange(note.object.value<SavedFlow>());
            else if (note.object.canConvert<QUuid>())
                m_model->handleFlowsDidChange(std::optional<QUuid>(note.object.value<QUuid>()));
            else if (!note.object.isValid())
                m_model->handleFlowsDidChange(std::optional<QUuid>());
        },
        Delivery::MainThread);
    center.addObserver(
        QStringLiteral("QSAIQueryFromSelection"), this,
        [this](const Notification &note) {
            m_model->handleAIQueryFromSelection(note.userInfo.value(QStringLiteral("text")).toString());
        },
        Delivery::MainThread);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        using Phase = FlowEditorModel::ScenePhase;
        if (state == Qt::ApplicationActive)
            m_model->handleScenePhaseChange(Phase::Active);
        else if (state == Qt::ApplicationInactive)
            m_model->handleScenePhaseChange(Phase::Inactive);
        else
            m_model->handleScenePhaseChange(Phase::Background);
    });
    buildDisclaimer();

    // Ctrl+B: bold in a focused text view, otherwise the sidebar.
    auto *toggleSidebar = new QAction(this);
    toggleSidebar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    toggleSidebar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(toggleSidebar, &QAction::triggered, this, &FlowView::commandB);
    addAction(toggleSidebar);
}

void FlowView::buildDisclaimer()
{
    m_disclaimer = new QWidget(this);
    m_disclaimer->setAutoFillBackground(true);
    QPalette card = m_disclaimer->palette();
    card.setColor(QPalette::Window, FlowNoteStyle::cardBackground());
    m_disclaimer->setPalette(card);
    auto *layout = new QVBoxLayout(m_disclaimer);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Using AI in a round"));
    title->setFont(Fonts::system(17, QFont::Bold));
    layout->addWidget(title);
    auto *body = new QLabel(QStringLiteral("Check your tournament's rules before using AI during a round. Answers can be "
                                           "wrong: verify anything you rely on against your own flow and evidence."));
    body->setWordWrap(true);
    body->setFont(Fonts::system(13));
    layout->addWidget(body);
    auto *pause = new QCheckBox(QStringLiteral("Pause AI for this round"));
    pause->setFont(Fonts::system(12));
    connect(pause, &QCheckBox::toggled, this, [this](bool on) { m_model->setAIDisabledForRound(on); });
    layout->addWidget(pause);
    auto *accept = new QPushButton(QStringLiteral("I Understand"));
    accept->setDefault(true);
    connect(accept, &QPushButton::clicked, this, [this] { m_model->acknowledgeAIDisclaimer(); });
    layout->addWidget(accept, 0, Qt::AlignRight);
    m_disclaimerPause = pause;
    m_disclaimer->hide();
}

void FlowView::commandB()
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *text = qobject_cast<QTextEdit *>(focus); text && isAncestorOf(text)) {
        if (!text->isReadOnly() && text->acceptRichText()) {
            QTextCharFormat format;
            format.setFontWeight(text->fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
            text->mergeCurrentCharFormat(format);
        }
        return;
    }
    // A focused plain cell keeps the key too: typing never folds the sidebar.
    if (qobject_cast<QPlainTextEdit *>(focus) && isAncestorOf(focus))
        return;
    m_model->toggleSidebar();
}

void FlowView::closeFlow(std::function<void(bool)> done)
{
    QPointer<FlowView> self(this);
    m_model->handleFlowViewDisappear([self, done](bool closed) {
        if (self && closed)
            self->m_appeared = false;
        if (done)
            done(closed);
    });
}

void FlowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_model->handleFlowViewAppear();
    }
    relayout();
}

void FlowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FlowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FlowNoteStyle::appBackground());
}

const SavedFlow &FlowView::editableFlow() const
{
    if (m_main)
        m_main->workArea().flushGridToFlowForSave();
    return m_model->editableFlow();
}

void FlowView::modelChanged()
{
    m_sidebar->setFlow(m_model->editableFlow());
    m_sidebar->setCollapsed(m_model->isSidebarCollapsed);
    m_sidebar->setPanelWidth(m_model->sidebarWidth);
    m_sidebar->setNearbySessionActive(m_model->ownsNearbySession());
    const bool owned = m_model->ownsNearbySession();
    const bool preparing = m_model->nearbyGuestPreparationID().has_value();
    QString nearbyStatus;
    if (preparing)
        nearbyStatus = QStringLiteral("Preparing to join…");
    else if (owned && NearbyFlowSessionManager::shared().isGuestSession()
             && NearbyFlowSessionManager::shared().phase() != NearbyFlowPhase::Connected)
        nearbyStatus = QStringLiteral("Looking for the host nearby…");
    else if (owned && NearbyFlowSessionManager::shared().phase() == NearbyFlowPhase::Connected)
        nearbyStatus = QStringLiteral("Connected with your partner.");
    else if (owned)
        nearbyStatus = QStringLiteral("Waiting for your partner to join…");
    else if (NearbyFlowSessionManager::shared().role())
        nearbyStatus = QStringLiteral("Nearby is in use by another Quillstone window.");
    m_chatPanel->setNearbyState(nearbyStatus, owned || preparing);
    const QStringList segments = segmentsFor(m_model->editableFlow());
    m_main->setSegments(segments);
    relayout();
}

void FlowView::slidePanel(QWidget *panel, motion::Tween *&slide, const motion::Curve &curve, bool shown, int &placedX)
{
    // A panel comes in from the trailing edge and fades in, and leaves the
    // same way; each step lays the row out again.
    if (!slide)
        slide = new motion::Tween(this, curve, shown ? 1.0 : 0.0, [this](qreal) { relayout(); });
    if (shown)
        placedX = panel->x(); // just placed by the layout above
    slide->animateTo(shown ? 1.0 : 0.0);
    const qreal v = slide->value();
    panel->setVisible(shown || v > 0);
    motion::ControlEffect::of(panel)->setOpacity(v);
    panel->move(placedX + int(std::lround((1.0 - v) * panel->width())), panel->y());
}

void FlowView::relayout()
{
    FlowEditorModel &model = *m_model;
    m_layout = FlowResponsiveLayout::compute(width(), model.sidebarWidth, model.isSidebarCollapsed, model.showAIPanel,
                                             model.showCommentsPanel, model.isSplitView);
    const int targetWidth = model.isSidebarCollapsed
        ? int(FlowResponsiveLayout::kCollapsedSidebarWidth)
        : int(FlowWorkspaceLayout::clampSidebarWidth(model.sidebarWidth));
    // The sidebar's width springs to each new target (the kit's snappy
    // spring); every step lays the row out again.
    if (!m_sidebarWidth)
        m_sidebarWidth = new motion::Tween(this, motion::Curve::spring(0.25, 0.75), targetWidth, [this](qreal) {
            relayout();
        });
    if (m_nextSidebarCurve)
        m_sidebarWidth->animateTo(targetWidth, *m_nextSidebarCurve);
    else
        m_sidebarWidth->animateTo(targetWidth);
    const int sidebarWidth = int(std::lround(m_sidebarWidth->value()));
    m_sidebar->setFixedWidth(sidebarWidth);
    m_sidebar->setGeometry(0, 0, sidebarWidth, height());
    int right = width();
    const bool inlineAI = m_layout.inlineAI && model.showAIPanel;
    const bool inlineChat = m_layout.inlineComments && model.showCommentsPanel;
    if (inlineAI) {
        const int w = int(m_layout.aiPanelWidthLimit);
        m_aiPanel->setFloating(false);
        m_aiPanel->setGeometry(right - w, 0, w, height());
        right -= w;
        m_aiDivider->setGeometry(right - 1, 0, 1, height());
        right -= 1;
    }
    if (inlineChat) {
        const int w = int(m_layout.commentsPanelWidth);
        m_chatPanel->setFloating(false);
        m_chatPanel->setGeometry(right - w, 0, w, height());
        right -= w;
    }
    m_main->setGeometry(sidebarWidth, 0, std::max(0, right - sidebarWidth), height());
    m_main->setResponsiveLayout(m_layout);

    // The floating slot, over the main content's right edge; the chat panel wins it.
    const bool chatOverlay = m_layout.showsCommentsOverlay(model.showCommentsPanel);
    const bool aiOverlay = m_layout.showsAIOverlay(model.showAIPanel, model.showCommentsPanel);
    const int shadow = 8;
    if (chatOverlay) {
        const int w = int(m_layout.commentsPanelWidth) + shadow;
        m_chatPanel->setFloating(true);
        m_chatPanel->setGeometry(width() - w, 0, w, height());
        m_chatPanel->raise();
    }
    if (aiOverlay) {
        const int w = int(m_layout.aiPanelWidthLimit) + shadow;
        m_aiPanel->setFloating(true);
        m_aiPanel->setGeometry(width() - w, 0, w, height());
        m_aiPanel->raise();
    }
    m_aiDivider->setVisible(inlineAI);
    // The AI panel moves with the kit's normal ease; the chat panel opens
    // and closes with its own spring.
    slidePanel(m_aiPanel, m_aiSlide, motion::Curve::easeInOut(0.25), inlineAI || aiOverlay, m_aiPanelX);
    slidePanel(m_chatPanel, m_chatSlide, motion::Curve::spring(0.38, 0.85), inlineChat || chatOverlay, m_chatPanelX);

    if (m_model->showAIDisclaimer) {
        m_disclaimerPause->setChecked(m_model->isAIDisabledForRound());
        const QSize size(440, m_disclaimer->sizeHint().height());
        m_disclaimer->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                                  size.height());
        m_disclaimer->raise();
    }
    m_disclaimer->setVisible(m_model->showAIDisclaimer);

    if (!m_reconciledLayout || *m_reconciledLayout != m_layout) {
        m_reconciledLayout = m_layout;
        model.reconcileResponsiveLayout(m_layout);
    }
    placeRecoveryBanner();
}

void FlowView::placeRecoveryBanner()
{
    const FlowCollaborationManager &room = sharedCollaborationManager();
    const bool shown = room.hasProtectedRecovery() && !room.recoveryConflictMessage();
    if (!shown) {
        if (m_recoveryBanner)
            m_recoveryBanner->hide();
        return;
    }
    if (!m_recoveryBanner) {
        const auto &palette = ThemeManager::shared().palette;
        m_recoveryBanner = new QPushButton(this);
        m_recoveryBanner->setObjectName(QStringLiteral("FlowView.recoveryBanner"));
        m_recoveryBanner->setAccessibleName(QStringLiteral("Review protected collaboration recovery copy"));
        m_recoveryBanner->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(m_recoveryBanner);
        row->setContentsMargins(14, 9, 14, 9);
        row->setSpacing(8);
        auto *symbol = new QLabel(m_recoveryBanner);
        symbol->setPixmap(Icons::pixmap(QStringLiteral("externaldrive.badge.exclamationmark"), 13, palette.text,
                                        devicePixelRatioF()));
        auto *text = new QLabel(QStringLiteral("A protected recovery copy needs attention"), m_recoveryBanner);
        text->setFont(Fonts::system(12, QFont::DemiBold));
        auto *review = new QLabel(QStringLiteral("Review"), m_recoveryBanner);
        review->setFont(Fonts::system(11, QFont::Bold));
        for (QLabel *label : {symbol, text, review}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(label);
        }
        m_recoveryBanner->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                                       " border-radius: 17px; }")
                                            .arg(palette.background.name(), palette.text.name(), palette.border.name()));
        new motion::ShadowLayer(m_recoveryBanner,
                                {QColor(0, 0, 0, int(palette.shadowSmOpacity * 255)), 4, QPointF(0, 2), 17});
        connect(m_recoveryBanner, &QPushButton::clicked, this,
                [] { sharedCollaborationManager().presentRecoveryConflictAlert(); });
    }
    const QSize size = m_recoveryBanner->sizeHint().expandedTo(m_recoveryBanner->layout()->sizeHint());
    m_recoveryBanner->setGeometry((width() - size.width()) / 2, 10, size.width(), size.height());
    m_recoveryBanner->show();
    m_recoveryBanner->raise();
}

void FlowView::showAlerts()
{
    FlowEditorModel &model = *m_model;
    FlowCollaborationManager &room = sharedCollaborationManager();
    QPointer<FlowView> self(this);
    struct Due {
        QString key, title, text;
        QList<QPair<QString, std::function<void()>>> buttons; // the last one also answers Escape
        std::function<void()> dismiss;
    };
    std::optional<Due> due;
    const auto ok = [](std::function<void()> clear) { return QList<QPair<QString, std::function<void()>>>{{QStringLiteral("OK"), clear}}; };
    if (const auto recovery = room.recoveryConflictMessage()) {
        // Exporting the protected copy first; only a written copy may be
        // discarded, and then the editor leaves the flow.
        const QString exportTitle = room.recoveryRequiresTerminalExit() ? QStringLiteral("Export & Return to My Flows")
                                                                        : QStringLiteral("Export & Use Server Version");
        const auto keep = [] { sharedCollaborationManager().dismissRecoveryConflictAlert(); };
        const auto exportCopy = [self] {
            if (!self)
                return;
            FlowCollaborationManager &manager = sharedCollaborationManager();
            const QString proposed = manager.recoveryFlow()
                                         ? FlowCollaborationManager::recoveryExportFileName(*manager.recoveryFlow())
                                         : QStringLiteral("recovery.flow");
            const QString path = QFileDialog::getSaveFileName(
                self, QStringLiteral("Export protected Quillstone recovery copy"), proposed,
                QStringLiteral("Quillstone flow (*.flow)"));
            if (path.isEmpty())
                return;
            [](QPointer<FlowView> view, QString target) -> QCoro::Task<void> {
                auto exporting = sharedCollaborationManager().exportRecoveryCopy(target);
                const bool written = co_await exporting;
                if (!written || !view)
                    co_return;
                if (sharedCollaborationManager().discardConflictedRecovery())
                    view->m_model->handleBack();
            }(self, path);
        };
        due = Due{QStringLiteral("recovery"), QStringLiteral("Collaboration recovery needs attention"), *recovery,
                  {{exportTitle, exportCopy}, {QStringLiteral("Keep Protected"), keep}}, keep};
    } else if (const auto ended = room.terminalAccessMessage()) {
        const auto leave = [self] {
            sharedCollaborationManager().dismissTerminalAccessMessage();
            if (self)
                self->m_model->handleBack();
        };
        due = Due{QStringLiteral("access"), QStringLiteral("Shared flow unavailable"),
                  ended->isEmpty() ? QStringLiteral("Your access to this flow changed. Return to My Flows to refresh it.")
                                   : *ended,
                  {{QStringLiteral("Return to My Flows"), leave}}, leave};
    } else if (const auto role = room.roleUpdateMessage()) {
        const auto clear = [] { sharedCollaborationManager().dismissRoleUpdateMessage(); };
        due = Due{QStringLiteral("role"), QStringLiteral("Collaborator role"),
                  role->isEmpty() ? QStringLiteral("That role change could not be sent.") : *role, ok(clear), clear};
    } else if (model.alert) {
        const auto clear = [self] {
            if (self)
                self->m_model->dismissAlert();
        };
        due = Due{QStringLiteral("editor:") + model.alert->title + model.alert->message, model.alert->title,
                  model.alert->message, {{model.alert->button, clear}}, clear};
    } else if (model.nearbyCopyResult) {
        const auto clear = [self] {
            if (self)
                self->m_model->dismissAlert();
        };
        due = Due{QStringLiteral("nearbyCopy"), QStringLiteral("Nearby copy"), *model.nearbyCopyResult, ok(clear), clear};
    } else if (model.nearbyStartError) {
        const auto clear = [self] {
            if (self)
                self->m_model->dismissAlert();
        };
        due = Due{QStringLiteral("nearbyStart"), QStringLiteral("Nearby sharing could not start"),
                  model.nearbyStartError->isEmpty() ? QStringLiteral("Your Ziri remains open on this computer.")
                                                    : *model.nearbyStartError,
                  ok(clear), clear};
    }
    if (due && m_alertBox && due->key == m_alertKey)
        return; // already on screen
    if (m_alertBox) {
        // What it asked about is gone or another alert comes first: close it
        // without answering it.
        disconnect(m_alertBox, nullptr, this, nullptr);
        m_alertBox->close();
        m_alertBox = nullptr;
    }
    m_alertKey.clear();
    if (!due)
        return;
    auto *box = new QMessageBox(QMessageBox::Critical, due->title, due->text, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < due->buttons.size(); ++i) {
        const bool last = i == due->buttons.size() - 1;
        buttons.append(box->addButton(due->buttons[i].first, last && due->buttons.size() > 1 ? QMessageBox::RejectRole
                                                                                           : QMessageBox::AcceptRole));
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    const auto actions = due->buttons;
    const auto dismiss = due->dismiss;
    connect(box, &QMessageBox::finished, this, [box, buttons, actions, dismiss] {
        const int index = int(buttons.indexOf(box->clickedButton()));
        if (index >= 0)
            actions[index].second();
        else
            dismiss();
    });
    m_alertBox = box;
    m_alertKey = due->key;
    box->open();
}

} // namespace qs
