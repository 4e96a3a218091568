#include "app/ContentViewState.h"
#include "app/FlowOpenCoordinator.h"
#include "app/RootPrompts.h"
#include "app/RootRouting.h"
#include "core/Constants.h"
#include "formats/DebateFormats.h"
#include "platform/NotificationCenter.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

using namespace qs;

Q_DECLARE_METATYPE(qs::RootScreen)

namespace {

// The flow service as the root view sees it, answering when the test says.
struct HeldFlowService {
    QList<RootFlowService::FlowCompletion> fetches;
    QList<QPair<SavedFlow, RootFlowService::SaveCompletion>> saves;
    QList<std::function<void(Result<SavedFlow>)>> hydrations;
    QList<std::function<void(std::optional<QList<SavedFlow>>)>> lists;
    QHash<QUuid, RootFlowService::FlowCompletion> polls;
    QList<QUuid> stopped;
    Result<SavedFlow> imported;

    RootFlowService service()
    {
        RootFlowService s;
        s.fetchFlow = [this](const SavedFlow &, RootFlowService::FlowCompletion c) { fetches.append(c); };
        s.fetchFlowByID = [this](const QUuid &, const std::optional<QString> &, RootFlowService::FlowCompletion c) {
            fetches.append(c);
        };
        s.importFlow = [this](const QString &) { return imported; };
        s.saveFlow = [this](const SavedFlow &flow, RootFlowService::SaveCompletion c) { saves.append({flow, c}); };
        s.hydrate = [this](const SavedFlow &, const QString &, std::function<void(Result<SavedFlow>)> c) {
            hydrations.append(c);
        };
        s.fetchAllFlows = [this](std::function<void(std::optional<QList<SavedFlow>>)> c) { lists.append(c); };
        s.listenToFlowPoll = [this](const QUuid &id, double, RootFlowService::FlowCompletion c) { polls.insert(id, c); };
        s.stopListening = [this](const QUuid &id) {
            stopped.append(id);
            polls.remove(id);
        };
        s.userIdFromKeychain = [] { return std::optional<QString>(); };
        return s;
    }
};

// Records the account services' calls in order.
struct RecordingAccountServices : RootAccountServices {
    QStringList calls;
    bool connected = true;
    bool active = true;
    void stopMessagesNotifier() override { calls << QStringLiteral("messagesNotifier.stop"); }
    void deactivateMessages() override { calls << QStringLiteral("messages.deactivate"); }
    void stopTeamNotifier() override { calls << QStringLiteral("teamNotifier.stop"); }
    void startTeamNotifier() override { calls << QStringLiteral("teamNotifier.start"); }
    void switchTeamCalendar(const std::optional<QString> &uid) override
    {
        calls << QStringLiteral("teamCalendar.switch:") + uid.value_or(QStringLiteral("-"));
    }
    void reloadTeamCalendar() override { calls << QStringLiteral("teamCalendar.reload"); }
    void closePersonalCalendar() override { calls << QStringLiteral("personalCalendar.close"); }
    void switchMessages(const QString &uid) override { calls << QStringLiteral("messages.switch:") + uid; }
    void startMessagesNotifier() override { calls << QStringLiteral("messagesNotifier.start"); }
    void resetScout() override { calls << QStringLiteral("scout.reset"); }
    void activateScout(const QString &uid) override { calls << QStringLiteral("scout.activate:") + uid; }
    void startScout(const QString &uid) override { calls << QStringLiteral("scout.start:") + uid; }
    void stopScout() override { calls << QStringLiteral("scout.stop"); }
    bool tabroomConnected() const override { return connected; }
    bool windowActive() const override { return active; }
};

SavedFlow flowNamed(const QString &name)
{
    SavedFlow flow;
    flow.name = name;
    flow.flowData = {{QStringLiteral("a"), QStringLiteral("b")}};
    return flow;
}

void settle()
{
    // Completions hop to the main thread; let them land.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class TestRootView : public QObject {
    Q_OBJECT
private slots:
    void init() { FlowOpenCoordinator::shared().resetForTesting(); }

    void routesByStateProfileAndFlags_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("verified"); // -1 absent profile, 0 false, 1 true, 2 flag absent
        QTest::addColumn<bool>("coach");
        QTest::addColumn<bool>("consoleMode");
        QTest::addColumn<bool>("loadingFlow");
        QTest::addColumn<bool>("flowOpen");
        QTest::addColumn<bool>("fontLoaded");
        QTest::addColumn<RootScreen>("screen");
        const int signedIn = int(AuthState::Kind::Authenticated);
        QTest::newRow("checking") << int(AuthState::Kind::Checking) << -1 << false << true << false << false << true
                                  << RootScreen::CheckingSession;
        QTest::newRow("no profile yet") << signedIn << -1 << false << true << false << false << true
                                        << RootScreen::Dashboard;
        QTest::newRow("verification flag absent") << signedIn << 2 << false << true << false << false << true
                                                  << RootScreen::Dashboard;
        QTest::newRow("unverified") << signedIn << 0 << false << true << true << true << true << RootScreen::VerifyEmail;
        QTest::newRow("coach lands in the hub") << signedIn << 1 << true << true << false << false << true
                                                << RootScreen::CoachTeamHub;
        QTest::newRow("coach without console mode") << signedIn << 1 << true << false << false << false << true
                                                    << RootScreen::Dashboard;
        QTest::newRow("open flow hides the hub") << signedIn << 1 << true << true << false << true << true
                                                 << RootScreen::FlowEditor;
        QTest::newRow("loading hides everything") << signedIn << 1 << true << true << true << true << true
                                                  << RootScreen::LoadingFlow;
        QTest::newRow("signed out before appearing") << int(AuthState::Kind::Unauthenticated) << -1 << false << true
                                                     << false << false << false << RootScreen::StartingUp;
        QTest::newRow("signed out") << int(AuthState::Kind::Unauthenticated) << -1 << false << true << false << false
                                    << true << RootScreen::Welcome;
        QTest::newRow("offline") << int(AuthState::Kind::Offline) << -1 << false << true << false << false << true
                                 << RootScreen::Offline;
        QTest::newRow("error") << int(AuthState::Kind::Error) << -1 << false << true << false << false << true
                               << RootScreen::Error;
    }

    void routesByStateProfileAndFlags()
    {
        QFETCH(int, kind);
        QFETCH(int, verified);
        QFETCH(bool, coach);
        QFETCH(bool, consoleMode);
        QFETCH(bool, loadingFlow);
        QFETCH(bool, flowOpen);
        QFETCH(bool, fontLoaded);
        QFETCH(RootScreen, screen);
        RootRoutingInput input;
        input.authState.kind = AuthState::Kind(kind);
        input.authState.userId = QStringLiteral("u1");
        if (verified >= 0) {
            UserProfile profile;
            if (verified < 2)
                profile.emailVerified = verified == 1;
            profile.isCoach = coach;
            input.profile = profile;
        }
        input.coachConsoleMode = consoleMode;
        input.isLoadingFlow = loadingFlow;
        input.hasSelectedFlow = flowOpen;
        input.fontLoaded = fontLoaded;
        QCOMPARE(routeRootScreen(input), screen);
    }

    void openResultAfterSignOutNeverReachesTheNextSession()
    {
        // GIVEN a flow fetch in flight for user A
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("userA")));
        root.loadFlowFromBackend(flowNamed(QStringLiteral("A's flow")));
        QVERIFY(root.isLoadingFlow());

        // WHEN A signs out, B signs in, and A's fetch then answers
        root.setAuthState(AuthState::unauthenticated());
        root.setAuthState(AuthState::authenticated(QStringLiteral("userB")));
        backend.fetches.first()(flowNamed(QStringLiteral("A's flow")), std::nullopt);
        settle();

        // THEN B sees the dashboard, not A's flow nor its error
        QVERIFY(!root.selectedFlow());
        QVERIFY(!root.flowOpenError());
        QCOMPARE(root.screen(), RootScreen::Dashboard);
    }

    void resultsArrivingAfterTheRootViewIsGoneAreDropped()
    {
        test::TestHome home;
        HeldFlowService backend;
        auto root = std::make_unique<ContentViewState>(backend.service(), FlowOpenCoordinator::shared());
        root->setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        root->loadFlowFromBackend(flowNamed(QStringLiteral("x")));
        root.reset();
        backend.fetches.first()(flowNamed(QStringLiteral("x")), std::nullopt);
        settle();
    }

    void newerOpenRequestReplacesAnOlderOne()
    {
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        root.loadFlowFromBackend(flowNamed(QStringLiteral("first")));
        root.loadFlowFromBackend(flowNamed(QStringLiteral("second")));
        backend.fetches[1](flowNamed(QStringLiteral("second")), std::nullopt);
        settle();
        backend.fetches[0](flowNamed(QStringLiteral("first")), std::nullopt);
        settle();
        QCOMPARE(root.selectedFlow()->name, QStringLiteral("second"));
        QVERIFY(!root.isLoadingFlow());
    }

    void failedFetchShowsItsError()
    {
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        root.loadFlowFromBackend(flowNamed(QStringLiteral("x")));
        backend.fetches[0](std::nullopt, std::nullopt);
        settle();
        QCOMPARE(root.flowOpenError(), QStringLiteral("The flow couldn't be opened."));
        QVERIFY(!root.isLoadingFlow());
    }

    void sharedFlowOfflineRaisesThePromptWithoutLoading()
    {
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        root.setOffline(true);
        SavedFlow shared = flowNamed(QStringLiteral("Team flow"));
        shared.accessType = QStringLiteral("shared");
        root.loadFlowFromBackend(shared);
        QVERIFY(!root.isLoadingFlow());
        QVERIFY(backend.fetches.isEmpty());
        QCOMPARE(root.sharedFlowOfflinePrompt()->name, QStringLiteral("Team flow"));
        const RootPrompt prompt = rootprompts::sharedFlowUnavailableOffline(shared);
        QCOMPARE(prompt.title, QStringLiteral("Shared Ziri Unavailable Offline"));
        QVERIFY(prompt.message.startsWith(QStringLiteral("\u2018Team flow\u2019 is shared with collaborators")));
        QCOMPARE(prompt.buttons.last().title, QStringLiteral("Duplicate Locally"));
    }

    void duplicateLocallyFailureShowsTheOpenError()
    {
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        SavedFlow shared = flowNamed(QStringLiteral("Team flow"));
        shared.isShared = true;
        shared.customDurations = QList<qint64>{60};
        root.duplicateSharedFlowAsLocal(shared);
        backend.hydrations.first()(shared);
        settle();
        QCOMPARE(backend.saves.size(), 1);
        const SavedFlow copy = backend.saves.first().first;
        QCOMPARE(copy.name, QStringLiteral("Team flow (Local Copy)"));
        QVERIFY(!copy.isShared && !copy.customDurations && copy.id != shared.id);
        backend.saves.first().second(false, QStringLiteral("Failed to save flow locally"));
        settle();
        QVERIFY(!root.selectedFlow());
        QCOMPARE(root.flowOpenError(), QStringLiteral("Failed to save flow locally"));
    }

    void importedFlowIsAPrivateCopyOfTheSignedInUser()
    {
        test::TestHome home;
        HeldFlowService backend;
        SavedFlow file = flowNamed(QStringLiteral("From disk"));
        file.isShared = true;
        file.accessType = QStringLiteral("shared");
        file.sharedWith = QStringList{QStringLiteral("x@y.z")};
        file.rev = 41;
        file.generationId = QStringLiteral("gen");
        file.collaborators = QList<FlowCollaborator>{{QStringLiteral("c1"), QStringLiteral("C")}};
        file.ownerId = QStringLiteral("someone");
        file.flowPath = QStringLiteral("/x");
        backend.imported = file;
        QList<QVariant> posted;
        NotificationCenter::defaultCenter().addObserver(Notifications::flowsDidChange, this,
                                                        [&](const Notification &n) { posted.append(n.object); });
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        // Queued while signed out: it waits.
        FlowOpenCoordinator::shared().handle(QUrl::fromLocalFile(QStringLiteral("/tmp/x.flow")));
        QVERIFY(test::waitUntil([] { return FlowOpenCoordinator::shared().pendingFileURL().has_value(); }));
        QVERIFY(backend.saves.isEmpty());

        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        QCOMPARE(backend.saves.size(), 1);
        const SavedFlow copy = backend.saves.first().first;
        QVERIFY(copy.id != file.id);
        QCOMPARE(copy.owner, QStringLiteral("u1"));
        QCOMPARE(copy.ownerDisplayName, QStringLiteral("User"));
        QVERIFY(!copy.isShared && !copy.sharedWith && !copy.accessType && !copy.rev && !copy.generationId
                && !copy.collaborators && !copy.ownerId && !copy.flowPath);
        QVERIFY(!isCollaborative(copy));
        // Opens even when its save failed, and the list is told.
        backend.saves.first().second(false, std::nullopt);
        settle();
        QCOMPARE(root.selectedFlow()->id, copy.id);
        QCOMPARE(posted.size(), 1);
        NotificationCenter::defaultCenter().removeObservers(this);
    }

    void collaborationLinksAreCheckedWhenTakenUp_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("prompts");
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QTest::newRow("well formed") << QStringLiteral("ridororazu://collaborate/") + id << true;
        QTest::newRow("nested path") << QStringLiteral("ridororazu://collaborate/flows/") + id << true;
        QTest::newRow("other host") << QStringLiteral("ridororazu://join/") + id << false;
        QTest::newRow("not a uuid") << QStringLiteral("ridororazu://collaborate/abc") << false;
        QTest::newRow("no path") << QStringLiteral("ridororazu://collaborate") << false;
    }

    void collaborationLinksAreCheckedWhenTakenUp()
    {
        QFETCH(QString, link);
        QFETCH(bool, prompts);
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        FlowOpenCoordinator::shared().handle(QUrl(link));
        QVERIFY(test::waitUntil([&] { return !FlowOpenCoordinator::shared().pendingCollaborationURL(); }, 2000));
        QCoreApplication::processEvents();
        QCOMPARE(root.showCollaborationPrompt(), prompts);
        QCOMPARE(root.collaborationFlowId().has_value(), prompts);
    }

    void otherSchemesAreNotQueued()
    {
        FlowOpenCoordinator::shared().handle(QUrl(QStringLiteral("https://example.com/x")));
        QCoreApplication::processEvents();
        QVERIFY(!FlowOpenCoordinator::shared().pendingCollaborationURL());
        QVERIFY(!FlowOpenCoordinator::shared().pendingFileURL());
    }

    void joinPollStopsWhenTheSessionEnds()
    {
        // GIVEN a join whose flow is not yet listed, so a poll runs
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("userA")));
        const QUuid id = QUuid::createUuid();
        FlowOpenCoordinator::shared().handle(QUrl(QStringLiteral("ridororazu://collaborate/") + id.toString(QUuid::WithoutBraces)));
        QVERIFY(test::waitUntil([&] { return root.showCollaborationPrompt(); }));
        root.joinCollaboration();
        QVERIFY(!root.showCollaborationPrompt());
        backend.lists.first()(QList<SavedFlow>{});
        settle();
        QVERIFY(backend.polls.contains(id));
        const auto poll = backend.polls.value(id);

        // WHEN the user signs out, and the poll later finds the flow
        root.setAuthState(AuthState::unauthenticated());
        QVERIFY(backend.stopped.contains(id));
        root.setAuthState(AuthState::authenticated(QStringLiteral("userB")));
        SavedFlow found = flowNamed(QStringLiteral("A's shared flow"));
        found.id = id;
        poll(found, std::nullopt);
        settle();

        // THEN nothing opens for the next user
        QVERIFY(!root.selectedFlow());
    }

    void joinPollOpensTheFlowOrEndsOnATerminalError()
    {
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        const QUuid id = QUuid::createUuid();
        FlowOpenCoordinator::shared().handle(QUrl(QStringLiteral("ridororazu://collaborate/") + id.toString(QUuid::WithoutBraces)));
        QVERIFY(test::waitUntil([&] { return root.showCollaborationPrompt(); }));
        root.joinCollaboration();
        backend.lists.first()(std::nullopt);
        settle();
        const auto poll = backend.polls.value(id);
        poll(std::nullopt, QStringLiteral("Network hiccup"));
        settle();
        QVERIFY(!root.flowOpenError());
        poll(std::nullopt, QStringLiteral("You No Longer Have Access to this flow"));
        settle();
        QCOMPARE(root.flowOpenError(), QStringLiteral("You No Longer Have Access to this flow"));
        QVERIFY(backend.stopped.contains(id));
    }

    void templateFlowsHaveSeventeenEmptyRowsOfTheFormatsWidth_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("format");
        QTest::newRow("pf") << "pf" << "Public Forum";
        QTest::newRow("ld") << "ld" << "Lincoln-Douglas";
        QTest::newRow("unknown key") << "nonsense" << "Policy";
    }

    void templateFlowsHaveSeventeenEmptyRowsOfTheFormatsWidth()
    {
        QFETCH(QString, key);
        QFETCH(QString, format);
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        root.createFlowFromTemplate(key);
        const SavedFlow flow = *root.selectedFlow();
        QCOMPARE(flow.name, QStringLiteral("Untitled Ziri"));
        QCOMPARE(flow.flowData.size(), 17);
        const auto width = builtInFlowSegments(CanonicalFlowFormat(format), QStringLiteral("Affirmative")).size();
        QVERIFY(width > 0);
        QCOMPARE(flow.flowData.first().size(), width);
        QCOMPARE(flow.side, QStringLiteral("Affirmative"));
        // Not saved here: the editor saves it.
        QVERIFY(backend.saves.isEmpty());
    }

    void leavingTheSessionClearsOpenFlowAndPrompts()
    {
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        root.createFlowFromTemplate(QStringLiteral("pf"));
        root.loadFlowFromBackend(flowNamed(QStringLiteral("x")));
        backend.fetches[0](std::nullopt, QStringLiteral("boom"));
        settle();
        QVERIFY(root.flowOpenError());
        root.setAuthState(AuthState::error(QStringLiteral("Server said no")));
        QVERIFY(!root.selectedFlow() && !root.flowOpenError() && !root.isLoadingFlow());
        QCOMPARE(root.screen(), RootScreen::Error);
    }

    // The invitation alert: each invitation once, closed ones stay closed
    // only while they are listed, and an accepted one that opens a
    // conversation refreshes the flow list.
    void flowChatInvitationsAreOfferedOnce()
    {
        test::TestHome home;
        HeldFlowService backend;
        MessagesStore messages;
        QList<std::pair<QString, bool>> answers;
        messages.setInvitationResponder([&answers](FlowChatInvitation invitation, bool accept)
                                            -> QCoro::Task<std::optional<std::optional<MessageConversation>>> {
            answers.append({invitation.id, accept});
            co_return std::optional<std::optional<MessageConversation>>(
                accept ? std::optional<MessageConversation>(MessageConversation{QStringLiteral("c1")}) : std::nullopt);
        });
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        root.setMessagesStore(messages);
        QVERIFY(!root.pendingFlowInvitation());
        QCOMPARE(rootprompts::flowChatInvitation(std::nullopt).buttons.size(), 0);

        const FlowChatInvitation first{QStringLiteral("i1"), QStringLiteral("Ada"), QStringLiteral("Policy R2")};
        const FlowChatInvitation second{QStringLiteral("i2"), QStringLiteral("Bo"), QStringLiteral("LD Finals")};
        messages.setFlowInvitations({first, second});
        QCOMPARE(root.pendingFlowInvitation(), std::optional(first));
        const RootPrompt prompt = rootprompts::flowChatInvitation(root.pendingFlowInvitation());
        QCOMPARE(prompt.title, QStringLiteral("Chat & RovozErad invitation"));
        QCOMPARE(prompt.message,
                 QStringLiteral("Ada invited you to chat and join \u201CPolicy R2\u201D as a RovozErad collaborator."));
        QCOMPARE(prompt.buttons.size(), 2);

        // Closed without an answer: the next one is offered.
        root.closeFlowInvitationAlert();
        QCOMPARE(root.pendingFlowInvitation(), std::optional(second));

        int refreshes = 0;
        QObject context;
        NotificationCenter::defaultCenter().addObserver(Notifications::flowsDidChange, &context,
                                                        [&refreshes](const Notification &) { ++refreshes; });
        root.acceptFlowInvitation();
        root.closeFlowInvitationAlert();
        QTRY_COMPARE(refreshes, 1);
        QCOMPARE(answers, (QList<std::pair<QString, bool>>{{QStringLiteral("i2"), true}}));
        // Answered: gone from the list; the first stays closed while listed.
        QCOMPARE(messages.flowInvitations(), QList<FlowChatInvitation>{first});
        QVERIFY(!root.pendingFlowInvitation());
        QCOMPARE(root.dismissedInvitationIDs(), QSet<QString>{QStringLiteral("i1")});

        // Leaving the list and coming back offers it again.
        messages.setFlowInvitations({});
        QVERIFY(root.dismissedInvitationIDs().isEmpty());
        messages.setFlowInvitations({first});
        QCOMPARE(root.pendingFlowInvitation(), std::optional(first));
        root.declineFlowInvitation();
        root.closeFlowInvitationAlert();
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.last(), (std::pair<QString, bool>{QStringLiteral("i1"), false}));
        QCOMPARE(refreshes, 1);
    }

    // The account services follow the session in the documented order; the
    // scout runs only when every condition holds.
    void accountServicesFollowTheSession()
    {
        test::TestHome home;
        HeldFlowService backend;
        ContentViewState root(backend.service(), FlowOpenCoordinator::shared());
        auto services = std::make_shared<RecordingAccountServices>();
        root.setAccountServices(services);
        root.setAuthState(AuthState::authenticated(QStringLiteral("u1")));
        QVERIFY(services->calls.isEmpty()); // nothing before the window appears
        root.markAppeared();
        QCOMPARE(services->calls,
                 (QStringList{"messages.switch:u1", "messagesNotifier.start", "teamCalendar.switch:u1",
                              "teamCalendar.reload", "teamNotifier.start", "scout.activate:u1", "scout.start:u1"}));

        // A coach has no team notifier; Tabroom turned off stops the scout.
        services->calls.clear();
        UserProfile coach;
        coach.isCoach = true;
        coach.tabroomEnabled = false;
        root.setProfile(coach);
        QVERIFY(services->calls.contains(QStringLiteral("teamNotifier.stop")));
        QCOMPARE(services->calls.last(), QStringLiteral("scout.stop"));

        // Offline, or the window inactive, or Tabroom disconnected: stopped.
        root.setProfile(std::nullopt);
        services->calls.clear();
        root.setOffline(true);
        QCOMPARE(services->calls, (QStringList{"scout.activate:u1", "scout.stop"}));
        root.setOffline(false);
        services->connected = false;
        services->calls.clear();
        root.syncTabroomOpponentScout();
        QCOMPARE(services->calls.last(), QStringLiteral("scout.stop"));

        // Signed out: everything stops and the personal calendar closes;
        // while the session is checked the calendar stays open.
        services->calls.clear();
        root.setAuthState(AuthState::unauthenticated());
        QCOMPARE(services->calls,
                 (QStringList{"messagesNotifier.stop", "messages.deactivate", "teamNotifier.stop",
                              "teamCalendar.switch:-", "personalCalendar.close", "scout.reset"}));
        services->calls.clear();
        root.setAuthState(AuthState::checking());
        QVERIFY(!services->calls.contains(QStringLiteral("personalCalendar.close")));
    }

    void directRequestsGetDistinctValues()
    {
        const QUuid flow = QUuid::createUuid();
        int changes = 0;
        QObject context;
        connect(&FlowOpenCoordinator::shared(), &FlowOpenCoordinator::pendingDirectFlowRequestChanged, &context,
                [&] { ++changes; });
        FlowOpenCoordinator::shared().openDirect(flow, std::nullopt);
        QVERIFY(test::waitUntil([&] { return changes == 1; }));
        const auto first = FlowOpenCoordinator::shared().pendingDirectFlowRequest();
        FlowOpenCoordinator::shared().openDirect(flow, std::nullopt);
        QVERIFY(test::waitUntil([&] { return changes == 2; }));
        QVERIFY(first != FlowOpenCoordinator::shared().pendingDirectFlowRequest());
        QCOMPARE(FlowOpenCoordinator::shared().pendingDirectFlowRequest()->flowID, flow);
    }
};

QTEST_GUILESS_MAIN(TestRootView)
#include "tst_rootview.moc"
