#include "ContentView.h"

#include "account/views/VerifyEmailView.h"
#include "account/views/WelcomeView.h"
#include "app/ContentViewState.h"
#include "app/RootPrompts.h"
#include "app/views/ErrorView.h"
#include "app/views/FlowEditorHost.h"
#include "app/views/LoadingView.h"
#include "app/views/OfflineView.h"
#include "app/views/RootPromptSheet.h"
#include "core/AuthManager.h"
#include "core/OfflineState.h"
#include "core/VeruRazaraz.h"
#include "dashboard/views/DashboardView.h"
#include "platform/ThemeManager.h"
#include "platform/UserDefaults.h"
#include "platform/views/Motion.h"
#include "research/TabroomAccount.h"
#include "research/TabroomOpponentScout.h"
#include "settings/VersionGate.h"
#include "settings/views/UpdateOverlays.h"
#include "team/views/TeamHubView.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QStackedLayout>

#include <cmath>

namespace qs {

ContentView::ContentView(AuthManager &authManager, ContentViewState &state, QWidget *parent)
    : ContentView(authManager, state, VersionGateModel::shared(), parent)
{
}

ContentView::ContentView(AuthManager &authManager, ContentViewState &state, VersionGateModel &versionGate,
                         QWidget *parent)
    : QWidget(parent)
    , m_auth(authManager)
    , m_state(state)
    , m_versionGate(versionGate)
{
    setObjectName(QStringLiteral("ContentView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemeManager::shared().palette.background);
    colours.setColor(QPalette::WindowText, ThemeManager::shared().palette.text);
    setPalette(colours);
    m_stack = new QStackedLayout(this);
    // The flow screen slides over the screen it replaces, and off it again.
    m_slide = new motion::Tween(this, motion::Curve::easeInOut(0.25), 0.0, [this](qreal x) {
        if (m_sliding)
            m_sliding->move(int(std::lround(x)), 0);
        if (!m_slideRunning || x != m_slide->target())
            return;
        // The end: the picture of the other screen goes.
        m_slideRunning = false;
        delete m_slideSnapshot;
        m_sliding = nullptr;
    });

    m_state.setCoachConsoleMode(UserDefaults::standard().boolValue(QStringLiteral("coachConsoleMode"), true));
    m_state.setOffline(OfflineState::shared().isOffline());
    m_state.setProfile(m_auth.userProfile());
    m_state.setAuthState(m_auth.authState());

    connect(&m_auth, &AuthManager::authStateChanged, this, [this](const AuthState &value) {
        m_state.setAuthState(value);
        if (!value.isAuthenticated()) {
            // The next sign-in starts on the start page.
            DashboardView::forgetSessionTabState();
        }
    });
    connect(&m_auth, &AuthManager::userProfileChanged, this, [this] { m_state.setProfile(m_auth.userProfile()); });
    connect(&m_auth, &AuthManager::wasSignedOutByAnotherDeviceChanged, this, &ContentView::refresh);
    connect(&OfflineState::shared(), &OfflineState::isOfflineChanged, this,
            [this](bool offline) { m_state.setOffline(offline); });
    connect(&m_state, &ContentViewState::changed, this, &ContentView::refresh);
    // The scout follows the window, the Tabroom connection and its switch.
    const auto syncScout = [this] {
        if (m_appeared)
            m_state.syncTabroomOpponentScout();
    };
    connect(qApp, &QGuiApplication::applicationStateChanged, this, syncScout);
    connect(&TabroomAccount::shared(), &ScopedSessionAccount::connectionChanged, this, syncScout);
    connect(&TabroomOpponentScout::shared(), &TabroomOpponentScout::isEnabledChanged, this, syncScout);
    connect(&m_versionGate, &VersionGateModel::changed, this, &ContentView::showUpdateOverlays);
    refresh();
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_state.markAppeared();
        // Asked again each time the window becomes active.
        m_watchedWindow = window();
        if (m_watchedWindow && m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
        m_versionGate.refreshIfNeeded(false);
    }
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate)
        m_versionGate.refreshIfNeeded(false);
    return QWidget::eventFilter(watched, event);
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_forcedUpdate)
        m_forcedUpdate->setGeometry(rect());
    if (m_updateBanner)
        m_updateBanner->place();
}

void ContentView::refresh()
{
    showScreen();
    showDuePrompt();
    showUpdateOverlays();
}

void ContentView::showUpdateOverlays()
{
    const auto &info = m_versionGate.info();
    const bool blocked = m_versionGate.decision() == VersionGateDecision::blocked && info;
    if (blocked && (!m_forcedUpdate || m_forcedUpdate->info() != *info)) {
        if (m_forcedUpdate)
            m_forcedUpdate->deleteLater();
        m_forcedUpdate = new ForcedUpdateView(*info, this);
        m_forcedUpdate->setGeometry(rect());
        m_forcedUpdate->show();
        motion::fade(m_forcedUpdate, 0.0, 1.0, motion::Curve::easeInOut(0.25));
    } else if (!blocked && m_forcedUpdate) {
        QPointer<ForcedUpdateView> leaving = m_forcedUpdate;
        m_forcedUpdate = nullptr;
        motion::fade(leaving, 1.0, 0.0, motion::Curve::easeInOut(0.25), [leaving] {
            if (leaving)
                leaving->deleteLater();
        });
    }

    // The banner waits while a flow is open and comes back after it closes.
    const auto notice = m_versionGate.updateNotice();
    const bool bannerDue = notice && m_state.screen() != RootScreen::FlowEditor;
    if (bannerDue && (!m_updateBanner || m_updateBanner->info() != *notice)) {
        if (m_updateBanner)
            m_updateBanner->deleteLater();
        VersionGateModel *gate = &m_versionGate;
        m_updateBanner = new UpdateAvailableBanner(*notice, [gate] { gate->dismissUpdateNotice(); }, this);
        m_updateBanner->show();
    } else if (!bannerDue && m_updateBanner) {
        QPointer<UpdateAvailableBanner> leaving = m_updateBanner;
        m_updateBanner = nullptr;
        motion::fade(leaving, 1.0, 0.0, motion::Curve::easeInOut(0.2), [leaving] {
            if (leaving)
                leaving->deleteLater();
        });
    }
    if (m_updateBanner)
        m_updateBanner->raise();
    if (m_forcedUpdate)
        m_forcedUpdate->raise();
}

QWidget *ContentView::buildScreen()
{
    ContentViewState *state = &m_state;
    AuthManager *auth = &m_auth;
    switch (m_state.screen()) {
    case RootScreen::CheckingSession:
        return new LoadingView(
            VeruRazaraz::shared().currentSessionToken().has_value(), [auth] { auth->retryAuthentication(); },
            [auth] { auth->continueOfflineFromChecking(); }, this);
    case RootScreen::LoadingFlow:
        return new LoadingView(false, {}, {}, this);
    case RootScreen::VerifyEmail: {
        const auto &profile = m_state.profile();
        return new VerifyEmailView(m_auth, profile && profile->email ? *profile->email : QString(), this);
    }
    case RootScreen::FlowEditor:
        return createFlowEditor(*m_state.selectedFlow(), [state](const SavedFlow &flow) { state->closeFlow(flow); },
                                this);
    case RootScreen::CoachTeamHub:
        return new TeamHubView(true, std::nullopt, {}, this);
    case RootScreen::Dashboard:
        return new DashboardView(
            [state](const SavedFlow &flow) { state->loadFlowFromBackend(flow); },
            [state](const QString &key) {
                qInfo().noquote() << "📝 User selected template:" << key;
                state->createFlowFromTemplate(key);
            },
            [state](const SavedFlow &flow) {
                qInfo().noquote() << "🔄 Fetching fresh flow data from backend before navigation";
                state->loadFlowFromBackend(flow);
            },
            m_auth, this);
    case RootScreen::StartingUp: {
        auto *label = new QLabel(QStringLiteral("Loading..."), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(DozoDavadodave::body());
        return label;
    }
    case RootScreen::Welcome:
        return new WelcomeView(m_auth, this);
    case RootScreen::Offline:
        return new OfflineView([auth] { auth->retryAuthentication(); }, this);
    case RootScreen::Error:
        return new ErrorView(m_state.authState().message, [auth] { auth->retryAuthentication(); }, this);
    }
    return new QWidget(this);
}

void ContentView::showScreen()
{
    // A screen is rebuilt only when what it shows changes, so its own state
    // (the loading screen's timer) survives unrelated updates.
    QString key = QString::number(int(m_state.screen()));
    if (m_state.screen() == RootScreen::FlowEditor)
        key += m_state.selectedFlow()->id.toString();
    else if (m_state.screen() == RootScreen::Error)
        key += m_state.authState().message;
    else if (m_state.screen() == RootScreen::VerifyEmail && m_state.profile())
        key += m_state.profile()->email.value_or(QString());
    if (m_screen && key == m_screenKey)
        return;
    m_screenKey = key;
    m_slide->finish();
    const bool wasFlow = m_screenIsFlow;
    m_screenIsFlow = m_state.screen() == RootScreen::FlowEditor;
    // Only a change between a flow and no flow slides; the screen going
    // away is kept as a picture for the length of the slide.
    const bool slide = m_screen && wasFlow != m_screenIsFlow && motion::enabled() && isVisible();
    QPixmap before;
    if (slide)
        before = m_screen->grab();
    QWidget *next = buildScreen();
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_screen) {
        m_stack->removeWidget(m_screen);
        m_screen->deleteLater();
    }
    m_screen = next;
    if (!slide)
        return;
    auto *snapshot = new QLabel(this);
    snapshot->setPixmap(before);
    snapshot->setGeometry(rect());
    snapshot->show();
    m_slideSnapshot = snapshot;
    if (m_screenIsFlow) {
        // Entering: the flow screen comes in over the picture.
        snapshot->stackUnder(next);
        m_sliding = next;
        m_slide->jumpTo(width());
    } else {
        // Leaving: the picture of the flow goes off over the new screen.
        snapshot->raise();
        m_sliding = snapshot;
        m_slide->jumpTo(0);
    }
    m_slideRunning = true;
    m_slide->animateTo(m_screenIsFlow ? 0 : width());
}

void ContentView::showDuePrompt()
{
    ContentViewState *state = &m_state;
    AuthManager *auth = &m_auth;
    RootPrompt prompt;
    QList<std::function<void()>> actions;
    std::function<void()> dismiss;
    if (m_auth.wasSignedOutByAnotherDevice()) {
        prompt = rootprompts::signedOutByAnotherDevice();
        dismiss = [auth] { auth->setWasSignedOutByAnotherDevice(false); };
        actions = {dismiss};
    } else if (m_state.flowFileOpenError()) {
        prompt = rootprompts::flowFileOpenError(m_state.flowFileOpenError());
        dismiss = [state] { state->dismissFlowFileOpenError(); };
        actions = {dismiss};
    } else if (m_state.flowOpenError()) {
        prompt = rootprompts::flowOpenError(m_state.flowOpenError());
        dismiss = [state] { state->dismissFlowOpenError(); };
        actions = {dismiss};
    } else if (m_state.sharedFlowOfflinePrompt()) {
        prompt = rootprompts::sharedFlowUnavailableOffline(*m_state.sharedFlowOfflinePrompt());
        dismiss = [state] { state->cancelSharedFlowOfflinePrompt(); };
        actions = {dismiss, [state] { state->duplicateFromOfflinePrompt(); }};
    } else if (m_state.showCollaborationPrompt()) {
        prompt = rootprompts::joinCollaboration();
        dismiss = [state] { state->cancelCollaborationPrompt(); };
        actions = {dismiss, [state] { state->joinCollaboration(); }};
    } else if (const auto invitation = m_state.pendingFlowInvitation()) {
        prompt = rootprompts::flowChatInvitation(invitation);
        dismiss = [state] { state->closeFlowInvitationAlert(); };
        actions = {[state] {
                       state->declineFlowInvitation();
                       state->closeFlowInvitationAlert();
                   },
                   [state] {
                       state->acceptFlowInvitation();
                       state->closeFlowInvitationAlert();
                   }};
    }
    if (m_prompt) {
        if (prompt.title == m_promptTitle)
            return;
        // What it asked about is gone (a sign-out cleared it): close it
        // without answering.
        disconnect(m_prompt, &QDialog::rejected, nullptr, nullptr);
        disconnect(m_prompt, &QDialog::finished, this, nullptr);
        m_prompt->close();
        m_prompt = nullptr;
    }
    if (prompt.title.isEmpty())
        return;
    m_promptTitle = prompt.title;
    m_prompt = new RootPromptSheet(prompt, actions, dismiss, this);
    m_prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_prompt, &QDialog::finished, this, [this] {
        m_prompt = nullptr;
        // The next prompt that is due, if any.
        QMetaObject::invokeMethod(this, &ContentView::refresh, Qt::QueuedConnection);
    });
    m_prompt->open();
}

} // namespace qs
