#include "DashboardView.h"

#include "CalendarPage.h"
#include "ConnectorUnavailablePage.h"
#include "DashboardHomePage.h"
#include "DashboardOverlayLayer.h"
#include "DashboardPresenters.h"
#include "DashboardSidebar.h"
#include "core/AuthManager.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"
#include "dashboard/ResearchConnectorGate.h"
#include "dashboard/SidebarMenu.h"
#include "formats/views/CustomTemplateEditorView.h"
#include "formats/views/DebateSetupView.h"
#include "platform/ThemeManager.h"
#include "platform/views/FlowEmptyState.h"
#include "UserGuideView.h"
#include "team/views/TeamHubView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTextEdit>

namespace qs {

namespace {

// The content area's paper: a soft vertical gradient with a faint accent
// glow from the top-trailing corner.
class ContentArea : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient paper(0, 0, 0, height());
        paper.setColorAt(0, QColor(251, 250, 248));
        paper.setColorAt(1, QColor(244, 242, 237));
        p.fillRect(rect(), paper);
        QColor glow = ThemeManager::userAccent().accent;
        glow.setAlphaF(0.045);
        QRadialGradient corner(QPointF(width(), 0), 640);
        corner.setColorAt(0, glow);
        corner.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), corner);
    }
};

} // namespace

DashboardView::DashboardView(FlowAction onFileSelect, TemplateAction onTemplateSelect, FlowAction onNewFlowCreated,
                             AuthManager &authManager, QWidget *parent)
    : DashboardView(std::move(onFileSelect), std::move(onTemplateSelect), std::move(onNewFlowCreated),
                    new DashboardModel(DashboardModel::sharedServices(authManager)), parent)
{
    // Another signed-in user brings their own stars; a change of team or
    // coach role looks for the coach's notice again (once per user and run).
    QPointer<DashboardModel> model(m_model);
    connect(&authManager, &AuthManager::authStateChanged, m_model,
            [model, lastUser = authManager.authState().userId](const AuthState &state) mutable {
                if (!model || state.userId == lastUser)
                    return;
                lastUser = state.userId;
                model->loadPinnedFlowIds();
            });
    m_auth = &authManager;
    m_sheetPresenter->setAuthManager(&authManager);
    // A newly published profile may switch a research connector on or off:
    // the page swaps as soon as the switch changes.
    connect(&authManager, &AuthManager::userProfileChanged, this, [this] {
        const QString page = m_model->activeTab();
        const bool gated = qobject_cast<ConnectorUnavailablePage *>(m_transientPage) != nullptr;
        if (gated != dashboard::connectorPageFor(page, m_model->profile()).has_value())
            showPage(page);
    });
    // Another account or team: the home page's team posts and the coach
    // check follow (the check looks once per user and run).
    const auto accountChanged = [this] {
        m_home->accountChanged();
        m_model->flowOps().checkForNewCoachInfo();
    };
    connect(&authManager, &AuthManager::userProfileChanged, this, accountChanged);
    connect(&authManager, &AuthManager::authStateChanged, this, accountChanged);
}

DashboardView::DashboardView(FlowAction onFileSelect, TemplateAction onTemplateSelect, FlowAction onNewFlowCreated,
                             DashboardModel *model, QWidget *parent)
    : QWidget(parent)
    , m_onFileSelect(std::move(onFileSelect))
    , m_onTemplateSelect(std::move(onTemplateSelect))
    , m_onNewFlowCreated(std::move(onNewFlowCreated))
    , m_model(model)
{
    // The model lives exactly as long as the dashboard; every completion it
    // starts is bound to it.
    m_model->setParent(this);
    setObjectName(QStringLiteral("DashboardView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, DashboardPalette::background());
    setPalette(colours);
    build();

    connect(m_model, &DashboardModel::activeTabChanged, this, &DashboardView::showPage);
    // A full-window page built after the overlays must not cover them.
    connect(m_model, &DashboardModel::activeTabChanged, m_overlays, [this] {
        if (m_overlays->isVisible())
            m_overlays->raise();
    });
    connect(m_model, &DashboardModel::openFlowRequested, this, [this](const SavedFlow &flow) {
        if (m_onFileSelect)
            m_onFileSelect(flow);
    });
    connect(m_model, &DashboardModel::newFlowCreated, this, [this](const SavedFlow &flow) {
        if (m_onNewFlowCreated)
            m_onNewFlowCreated(flow);
    });
    connect(m_model, &DashboardModel::debateSetupRequested, this, &DashboardView::openDebateSetup);
    connect(m_home, &DashboardHomePage::openFlow, this, [this](const SavedFlow &flow) {
        if (m_onFileSelect)
            m_onFileSelect(flow);
    });

    connect(m_home, &DashboardHomePage::openTeamHubRequested, this, [this] {
        // A coach goes to the coach console; anyone else to the team's tournament info.
        const std::optional<UserProfile> profile = m_model->profile();
        if (!(profile && profile->isCoach.value_or(false)))
            m_model->flowOps().openTeamTournamentInfo();
        else
            m_model->setActiveTab(QStringLiteral("Team"));
    });

    auto *newFlow = new QShortcut(QKeySequence::New, this);
    newFlow->setContext(Qt::WidgetWithChildrenShortcut);
    connect(newFlow, &QShortcut::activated, m_model, [this] { m_model->presentNewFlow(); });
    auto *palette = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    palette->setContext(Qt::WidgetWithChildrenShortcut);
    connect(palette, &QShortcut::activated, m_model, [this] { m_model->toggleCommandPalette(); });
    auto *open = new QShortcut(QKeySequence(Qt::Key_Return), this);
    open->setContext(Qt::WidgetWithChildrenShortcut);
    connect(open, &QShortcut::activated, this, &DashboardView::returnPressed);
    auto *openEnter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    openEnter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(openEnter, &QShortcut::activated, this, &DashboardView::returnPressed);

    // The palette's Import and the action bar's Export ask for a file or folder first.
    connect(m_model, &DashboardModel::importFlowRequested, this, &DashboardView::importFlowFile);
    connect(m_model, &DashboardModel::exportSelectedRequested, this, &DashboardView::exportSelectedFlows);
    showPage(m_model->activeTab());
}

void DashboardView::build()
{
    m_root = new QStackedLayout(this);
    m_root->setStackingMode(QStackedLayout::StackOne);
    m_base = new QWidget(this);
    auto *row = new QHBoxLayout(m_base);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new DashboardSidebar(*m_model, m_base);
    row->addWidget(m_sidebar);
    m_content = new ContentArea(m_base);
    row->addWidget(m_content, 1);
    m_home = new DashboardHomePage(*m_model, m_content);
    m_content->addWidget(m_home);
    // The AI and card cutter pages are kept for the dashboard's whole life.
    m_aiPage = buildPlaceholderPage(QStringLiteral("AI"));
    m_content->addWidget(m_aiPage);
    m_cardCutterPage = buildPlaceholderPage(QStringLiteral("EvidenceCard"));
    m_content->addWidget(m_cardCutterPage);
    m_root->addWidget(m_base);

    // Over everything: the overlays, then the sheets and alerts as window-modal dialogs.
    m_overlays = new DashboardOverlayLayer(*m_model, this);
    m_alertPresenter = new DashboardAlertPresenter(*m_model, this);
    m_sheetPresenter = new DashboardSheetPresenter(*m_model, m_auth, this);
}

QWidget *DashboardView::buildPlaceholderPage(const QString &page)
{
    dashboard::SidebarMenuInputs inputs;
    inputs.profile = UserProfile{};
    inputs.profile->teamId = QStringLiteral("team");
    QString title = page;
    QString icon = QStringLiteral("square.grid.2x2");
    QString description;
    for (const dashboard::SidebarGroup &group : dashboard::menuItems(inputs)) {
        for (const dashboard::SidebarEntry &entry : group.entries) {
            if (entry.page == page) {
                title = entry.title;
                icon = entry.icon;
                description = entry.tooltip;
            }
        }
    }
    if (page == QLatin1String("Settings")) {
        title = QStringLiteral("Settings");
        icon = QStringLiteral("gearshape");
    }
    auto *placeholder = new FlowEmptyState(icon, title, description, {}, {}, m_content);
    placeholder->setObjectName(QStringLiteral("DashboardPage_") + page);
    return placeholder;
}

QWidget *DashboardView::currentPage() const
{
    if (m_fullWindowPage)
        return m_fullWindowPage;
    return m_content->currentWidget();
}

void DashboardView::showPage(const QString &page)
{
    // Every page but the kept-alive two is built when chosen and dropped
    // when another is; the change is immediate.
    if (m_fullWindowPage) {
        m_root->removeWidget(m_fullWindowPage);
        m_fullWindowPage->deleteLater();
        m_fullWindowPage = nullptr;
    }
    if (m_transientPage) {
        m_content->removeWidget(m_transientPage);
        m_transientPage->deleteLater();
        m_transientPage = nullptr;
    }
    QPointer<DashboardModel> model(m_model);
    const auto backHome = [model] {
        if (model)
            model->setActiveTab(QStringLiteral("Home"));
    };
    if (page == QLatin1String("Team")) {
        m_fullWindowPage = new TeamHubView(false, std::nullopt, backHome, this);
    } else if (page == QLatin1String("Settings")) {
        auto *settings = new FlowEmptyState(QStringLiteral("gearshape"), QStringLiteral("Settings"), QString(),
                                            QStringLiteral("Done"), backHome, this);
        settings->setObjectName(QStringLiteral("DashboardPage_Settings"));
        m_fullWindowPage = settings;
    }
    if (m_fullWindowPage) {
        // The base layer stays underneath with its state, hidden from input.
        m_root->addWidget(m_fullWindowPage);
        m_root->setCurrentWidget(m_fullWindowPage);
        return;
    }
    m_root->setCurrentWidget(m_base);
    if (QWidget *gated = buildGatedPage(page)) {
        m_transientPage = gated;
        m_content->addWidget(m_transientPage);
        m_content->setCurrentWidget(m_transientPage);
    } else if (page == QLatin1String("Calendar")) {
        m_transientPage = new CalendarPage(
            [model] {
                if (model)
                    model->setActiveTab(QStringLiteral("Tabroom"));
            },
            m_content);
        m_content->addWidget(m_transientPage);
        m_content->setCurrentWidget(m_transientPage);
    } else if (page == QLatin1String("Guide")) {
        m_transientPage = new UserGuideView(
            [model] {
                if (model)
                    model->setShowWelcomeTour(true);
            },
            m_content);
        m_content->addWidget(m_transientPage);
        m_content->setCurrentWidget(m_transientPage);
    } else if (page == QLatin1String("Home") || page == QLatin1String("YourFlows")) {
        m_content->setCurrentWidget(m_home);
    } else if (page == QLatin1String("AI")) {
        m_content->setCurrentWidget(m_aiPage);
    } else if (page == QLatin1String("EvidenceCard")) {
        m_content->setCurrentWidget(m_cardCutterPage);
    } else {
        m_transientPage = buildPlaceholderPage(page);
        m_content->addWidget(m_transientPage);
        m_content->setCurrentWidget(m_transientPage);
    }
}

QWidget *DashboardView::buildGatedPage(const QString &page)
{
    // The profile is read each time the page is drawn; nothing is cached.
    std::optional<ConnectorPageContent> content = dashboard::connectorPageFor(page, m_model->profile());
    if (!content)
        return nullptr;
    QPointer<AuthManager> auth(m_auth);
    auto *connector = new ConnectorUnavailablePage(std::move(*content), [auth] {
        if (auth)
            auth->loadUserProfile();
    }, m_content);
    connector->setObjectName(QStringLiteral("ConnectorUnavailablePage_") + page);
    return connector;
}

void DashboardView::openDebateSetup()
{
    QPointer<DashboardModel> model(m_model);
    m_setup = qs::openDebateSetup(this, m_model->pendingDebateConfig(), [model](const DebateSetupOutcome &outcome) {
        if (model)
            model->finishDebateSetup(outcome.started, outcome.config);
    });
    // Round setup is the lowest overlay; the busy indicator and the rest stay above it.
    m_overlays->sync();
}

void DashboardView::returnPressed()
{
    // Return opens the most recent flow only from the dashboard itself: not
    // while typing, and not while a dialog or menu is up.
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    if (!m_model->heroReturnKeyActive())
        return;
    if (m_fullWindowPage || m_content->currentWidget() != m_home)
        return;
    const std::optional<SavedFlow> flow = m_model->continueFlow();
    if (flow && m_onFileSelect)
        m_onFileSelect(*flow);
}

bool DashboardView::isSidebarCompact() const
{
    return dashboard::sidebarWidth(width()) == 230;
}

void DashboardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_sidebar->setCompact(isSidebarCompact());
}

void DashboardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_model->appear();
    }
}

void DashboardView::forgetSessionTabState()
{
    DashboardModel::forgetSessionTabState();
}

} // namespace qs
