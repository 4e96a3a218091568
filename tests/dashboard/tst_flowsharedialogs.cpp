// The share hub, share dialog and join dialog: their models driven
// directly, and the widgets checked for the controls automation finds.
#include "DashboardFakes.h"
#include "dashboard/JoinDialogModel.h"
#include "dashboard/views/DashboardView.h"
#include "dashboard/ShareDialogModel.h"
#include "dashboard/views/JoinFlowDialog.h"
#include "dashboard/views/ShareFlowDialog.h"
#include "flow/OfflineFlowShareCode.h"
#include "platform/UserDefaults.h"
#include "platform/views/Motion.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QLabel>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

struct Timers {
    QList<std::pair<int, std::function<void()>>> pending;
    JoinDialogModel::Scheduler scheduler()
    {
        return [this](int ms, QObject *context, std::function<void()> work) {
            QPointer<QObject> guard(context);
            pending.append({ms, [guard, work] {
                                if (guard)
                                    work();
                            }});
        };
    }
    void fire()
    {
        const auto due = std::exchange(pending, {});
        for (const auto &t : due)
            t.second();
    }
};

struct JoinCalls {
    QStringList online;
    QStringList offline;
    QList<JoinDialogModel::Completion> completions;
    int closes = 0;
    JoinDialogModel::Callbacks callbacks()
    {
        return {[this](const QString &code, JoinDialogModel::Completion done) {
                    online.append(code);
                    completions.append(std::move(done));
                },
                [this](const QString &code, JoinDialogModel::Completion done) {
                    offline.append(code);
                    completions.append(std::move(done));
                },
                [this] { ++closes; }};
    }
};

} // namespace

class FlowShareDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        motion::setOverride(false);
    }
    void cleanup() { m_home.reset(); }

    void joinValidation_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("line");
        const int hint = int(JoinDialogModel::Tone::hint), valid = int(JoinDialogModel::Tone::valid),
                  warning = int(JoinDialogModel::Tone::warning);
        const QString onlineHint = QStringLiteral("Ask a teammate to share their flow, then enter their 6-digit code.");
        const QString ok = QStringLiteral("That looks like a valid share code.");
        QTest::newRow("six digits") << false << "482913" << valid << ok;
        QTest::newRow("digits with blanks") << false << " 48 29 13 " << valid << ok;
        QTest::newRow("five digits") << false << "48291" << warning << "Online share codes are 6 digits, like 482913.";
        QTest::newRow("blanks only") << false << "   " << hint << onlineHint;
        QTest::newRow("empty") << false << "" << hint << onlineHint;
        QTest::newRow("offline canonical") << true << "daze-rirozer-abcde-fghjk" << valid << ok;
        QTest::newRow("offline short prefix") << true << "OFFLINE-ABCDE-FGHJK" << valid << ok;
        QTest::newRow("digits offline") << true << "482913" << warning << "Offline share codes start with “DAZE-RIROZER-”.";
        QTest::newRow("offline letter I") << true << "DAZE-RIROZER-ABCDI-FGHJK" << warning
                                          << "Offline share codes start with “DAZE-RIROZER-”.";
    }
    void joinValidation()
    {
        QFETCH(bool, offline);
        QFETCH(QString, typed);
        QFETCH(int, tone);
        QFETCH(QString, line);
        JoinCalls calls;
        JoinDialogModel model(offline ? FlowShareConnectionMode::offline : FlowShareConnectionMode::online, calls.callbacks());
        model.setCode(typed);
        QCOMPARE(int(model.validationLine().tone), tone);
        QCOMPARE(model.validationLine().text, line);
        QCOMPARE(model.canSubmit(), tone == int(JoinDialogModel::Tone::valid));
    }

    void joinSubmitFailSucceedAndClose()
    {
        JoinCalls calls;
        Timers timers;
        JoinDialogModel model(FlowShareConnectionMode::offline, calls.callbacks(), timers.scheduler());
        int shakes = 0;
        connect(&model, &JoinDialogModel::shakeRequested, [&] { ++shakes; });
        model.setCode(QStringLiteral("  daze-rirozer-abcde fghjk "));
        model.submit();
        // Sent in canonical form; busy until it answers.
        QCOMPARE(calls.offline, QStringList{QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK")});
        QVERIFY(model.isBusy());
        model.submit();
        QCOMPARE(calls.offline.size(), 1);
        calls.completions.last()(false, std::nullopt);
        QCOMPARE(model.validationLine().text, QStringLiteral("That code didn't work. Double-check it and try again."));
        QCOMPARE(model.code(), QStringLiteral("  daze-rirozer-abcde fghjk ")); // kept to correct
        QCOMPARE(shakes, 1);
        // Resubmit at once; the message comes back word for word; a second shake.
        model.submit();
        calls.completions.last()(false, QStringLiteral("Nope."));
        QCOMPARE(model.validationLine().text, QStringLiteral("Nope."));
        QCOMPARE(shakes, 2);
        model.setCode(model.code() + u' ');
        QCOMPARE(model.phase(), JoinDialogModel::Phase::idle);

        model.submit();
        calls.completions.last()(true, std::nullopt);
        QCOMPARE(model.title(), QStringLiteral("You're in!"));
        QVERIFY(!model.canCancel());
        model.requestClose(); // Cancel is disabled: the widget never calls it, but a stray call is harmless
        timers.fire();
        QCOMPARE(calls.closes, 1);
    }

    void joinThatNeverAnswersCanBeCancelled()
    {
        JoinCalls calls;
        Timers timers;
        auto model = std::make_unique<JoinDialogModel>(FlowShareConnectionMode::online, calls.callbacks(), timers.scheduler());
        model->setCode(QStringLiteral("482913"));
        model->submit();
        QVERIFY(model->canCancel());
        model->requestClose();
        QCOMPARE(calls.closes, 1);
        // The late answer does nothing: no success state, no second close.
        calls.completions.last()(true, std::nullopt);
        timers.fire();
        QCOMPARE(model->phase(), JoinDialogModel::Phase::joining);
        QCOMPARE(calls.closes, 1);
        // Even after the dialog is gone.
        model->setParent(nullptr);
        model.reset();
        calls.completions.last()(false, QStringLiteral("late"));
    }

    void joinPasteBoundsAndModeSwitch()
    {
        JoinCalls calls;
        JoinDialogModel model(FlowShareConnectionMode::online, calls.callbacks());
        model.paste(QStringLiteral("  48 29 13\n"));
        QCOMPARE(model.code(), QStringLiteral("482913"));
        model.setCode(QString(1100, u'7'));
        QCOMPARE(model.code().size(), 1024);
        // A paste that does not normalise stays as cut text.
        model.paste(QString(1030, u'!'));
        QCOMPARE(model.code(), QString(1024, u'!'));
        model.switchMode(FlowShareConnectionMode::offline);
        QCOMPARE(model.code(), QString());
        model.setCode(QString(70, u'A'));
        QCOMPARE(model.code().size(), 64);
        model.paste(QStringLiteral(" offline-abcde-fghjk "));
        QCOMPARE(model.code(), QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK"));
        model.switchMode(FlowShareConnectionMode::offline); // the selected one also clears
        QCOMPARE(model.code(), QString());
        // Busy: the picker ignores clicks.
        model.setCode(QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK"));
        model.submit();
        model.switchMode(FlowShareConnectionMode::online);
        QCOMPARE(model.mode(), FlowShareConnectionMode::offline);
        // The Bluetooth-only switch writes the nearby preference at once.
        model.setBluetoothOnly(true);
        QVERIFY(UserDefaults::standard().boolValue(QStringLiteral("nearbyBluetoothOnly")));
    }

    void shareDialogPanesAndCopy()
    {
        QString code;
        bool generating = false;
        QStringList clipboard;
        int generates = 0;
        std::optional<QString> nearbyCode;
        SavedFlow flow;
        flow.name = QStringLiteral("Octas");
        ShareDialogModel::Source source;
        source.flow = flow;
        source.shareCode = [&] { return code; };
        source.isGenerating = [&] { return generating; };
        source.offlineShareCode = [&] { return nearbyCode; };
        source.offlineSessionIsWorking = [] { return false; };
        source.onGenerate = [&] { ++generates; };
        source.copyToClipboard = [&](const QString &text) { clipboard.append(text); };
        Timers timers;
        ShareDialogModel model(source, FlowShareConnectionMode::offline, timers.scheduler());
        QCOMPARE(model.content(), ShareDialogModel::Content::offline);
        QCOMPARE(model.title(), QStringLiteral("Offline RovozErad"));
        nearbyCode = QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK"); // hosted elsewhere still counts
        QCOMPARE(model.title(), QStringLiteral("Code ready"));
        model.selectMode(FlowShareConnectionMode::online);
        QCOMPARE(model.content(), ShareDialogModel::Content::generate);
        model.generate();
        QCOMPARE(generates, 1);
        generating = true;
        model.generate();
        QCOMPARE(generates, 1);
        generating = false;
        code = QStringLiteral("7");
        QCOMPARE(model.content(), ShareDialogModel::Content::codeReady);
        // Two copies 1 s apart: each schedules its own reset.
        model.copyCode();
        model.copyCode();
        QCOMPARE(clipboard, (QStringList{QStringLiteral("7"), QStringLiteral("7")}));
        QVERIFY(model.copied());
        QCOMPARE(timers.pending.size(), 2);
        QCOMPARE(timers.pending.first().first, 1800);
        timers.pending.first().second();
        QVERIFY(!model.copied());

        ShareDialogModel::Source missing = source;
        missing.flow.reset();
        ShareDialogModel lost(missing, FlowShareConnectionMode::online);
        QCOMPARE(lost.content(), ShareDialogModel::Content::error);
        QVERIFY(!lost.showsPicker());
        QCOMPARE(lost.subtitle(), QStringLiteral("Invite others to collaborate"));
    }

    void offlinePaneFollowsTheSession_data()
    {
        using S = ShareDialogModel::NearbySession;
        using V = ShareDialogModel::OfflineView;
        QTest::addColumn<bool>("context");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("role");
        QTest::addColumn<bool>("invitation");
        QTest::addColumn<bool>("code");
        QTest::addColumn<int>("view");
        QTest::newRow("dashboard: open the flow") << false << true << int(S::Phase::connected) << true << true << true << int(V::openFlow);
        QTest::newRow("another owner's connected session") << true << false << int(S::Phase::connected) << true << false << true << int(V::startForm);
        QTest::newRow("connected wins over an invitation") << true << true << int(S::Phase::connected) << true << true << false << int(V::connected);
        QTest::newRow("verifying with a code") << true << true << int(S::Phase::verifying) << true << false << true << int(V::verification);
        QTest::newRow("verifying without a code, invited") << true << true << int(S::Phase::verifying) << true << true << false << int(V::invitation);
        QTest::newRow("verifying without a code") << true << true << int(S::Phase::verifying) << true << false << false << int(V::waiting);
        QTest::newRow("advertising") << true << true << int(S::Phase::advertising) << true << false << false << int(V::waiting);
        QTest::newRow("refused start: no role") << true << true << int(S::Phase::failed) << false << false << false << int(V::startForm);
    }
    void offlinePaneFollowsTheSession()
    {
        QFETCH(bool, context);
        QFETCH(bool, owned);
        QFETCH(int, phase);
        QFETCH(bool, role);
        QFETCH(bool, invitation);
        QFETCH(bool, code);
        QFETCH(int, view);
        ShareDialogModel::NearbySession session;
        session.ownedByContext = owned;
        session.phase = ShareDialogModel::NearbySession::Phase(phase);
        if (role)
            session.role = ShareDialogModel::NearbySession::Role::host;
        if (invitation)
            session.invitation = ShareDialogModel::NearbySession::Invitation{QString(), QStringLiteral("guest@example.org")};
        if (code)
            session.verificationCode = QStringLiteral("123456");
        ShareDialogModel::Source source;
        source.flow = SavedFlow();
        source.nearbySession = [session] { return session; };
        if (context)
            source.offlineContext = ShareDialogModel::OfflineContext();
        ShareDialogModel model(source, FlowShareConnectionMode::offline);
        QCOMPARE(int(model.offlineView()), view);
    }

    void offlineStartFormAndPanes()
    {
        QStringList sharing, joining, copied;
        int cancels = 0, accepts = 0, confirms = 0;
        std::optional<QString> clipboard;
        ShareDialogModel::NearbySession session;
        ShareDialogModel::Source source;
        source.flow = SavedFlow();
        source.nearbySession = [&] { return session; };
        source.pasteText = [&] { return clipboard; };
        source.copyToClipboard = [&](const QString &text) { copied.append(text); };
        ShareDialogModel::OfflineContext context;
        context.onStartSharing = [&](const QString &code) { sharing.append(code); };
        context.onStartJoining = [&](const QString &code) { joining.append(code); };
        context.onCancel = [&] { ++cancels; };
        source.offlineContext = context;
        source.nearbyControls = {[&] { ++accepts; }, [] {}, [&] { ++confirms; }};
        ShareDialogModel model(source, FlowShareConnectionMode::offline);

        // Share: each press makes a new code, which also fills the field.
        QVERIFY(model.canStartOffline());
        model.startOffline();
        model.startOffline();
        QCOMPARE(sharing.size(), 2);
        QVERIFY(sharing[0] != sharing[1]);
        QVERIFY(OfflineFlowShareCode::isValid(sharing[1]));
        model.setOfflineAction(ShareDialogModel::OfflineAction::join);
        QCOMPARE(model.offlineCodeInput(), sharing[1]);
        // Join: typed text stays as typed until started.
        model.setOfflineCodeInput(QStringLiteral("daze-rirozer-abcde-fghjk"));
        QCOMPARE(model.offlineCodeInput(), QStringLiteral("daze-rirozer-abcde-fghjk"));
        QVERIFY(model.canStartOffline());
        model.startOffline();
        QCOMPARE(joining, QStringList{QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK")});
        QCOMPARE(model.offlineCodeInput(), QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK"));
        model.setOfflineCodeInput(QString(70, u'x'));
        QCOMPARE(model.offlineCodeInput().size(), 64);
        QVERIFY(!model.canStartOffline());
        model.startOffline();
        QCOMPARE(joining.size(), 1);
        clipboard = QStringLiteral(" daze") + QChar(0x2013) + QStringLiteral("rirozer-abcde-fghjk ");
        model.pasteOfflineCode();
        QCOMPARE(model.offlineCodeInput(), QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK"));

        // The host's waiting pane; a guest never shows a code.
        session.ownedByContext = true;
        session.role = ShareDialogModel::NearbySession::Role::host;
        session.offlineShareCode = QStringLiteral("DAZE-RIROZER-22222-33333");
        QVERIFY(model.showsHostCode());
        QCOMPARE(model.waitingTitle(), QStringLiteral("Waiting for the other device"));
        model.copyOfflineCode();
        QCOMPARE(copied, QStringList{QStringLiteral("DAZE-RIROZER-22222-33333")});
        QVERIFY(!model.pickerEnabled());
        session.role = ShareDialogModel::NearbySession::Role::guest;
        QVERIFY(!model.showsHostCode());
        QCOMPARE(model.waitingTitle(), QStringLiteral("Connecting to offline Ziri"));

        // The guest's self-declared name; spaces count as a name.
        session.invitation = ShareDialogModel::NearbySession::Invitation{QString(), QStringLiteral("guest@example.org")};
        QCOMPARE(model.invitationNameLine(), QStringLiteral("guest@example.org"));
        session.invitation->name = QStringLiteral("  ");
        QCOMPARE(model.invitationNameLine(), QStringLiteral("  "));
        model.acceptInvitation();
        QCOMPARE(accepts, 1);

        // Digits: "------" without a code, at most six.
        QCOMPARE(model.verificationDigits().join(QString()), QStringLiteral("------"));
        session.verificationCode = QStringLiteral("12345678");
        QCOMPARE(model.verificationDigits().size(), 6);
        model.confirmVerification();
        session.hasConfirmedVerification = true;
        model.confirmVerification();
        QCOMPARE(confirms, 1);
        model.cancelOffline();
        QCOMPARE(cancels, 1);
        session.error = QString();
        QVERIFY(!model.offlineError());
        session.error = QStringLiteral("Bluetooth is off.");
        QCOMPARE(model.offlineError(), std::optional<QString>(QStringLiteral("Bluetooth is off.")));
    }

    void hubPagesAndMonograms_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("monogram");
        QTest::newRow("pf") << "Public Forum - PF" << "PF";
        QTest::newRow("policy") << "Policy - CF" << "CX";
        QTest::newRow("ld") << "Lincoln-Douglas" << "LD";
        QTest::newRow("pf any case") << "pF" << "PF";
        QTest::newRow("public wins") << "public policy" << "PF";
        QTest::newRow("three words") << "world schools debate" << "WS";
        QTest::newRow("one word") << "Custom" << "C";
        QTest::newRow("spaces") << "   " << "FL";
    }
    void hubPagesAndMonograms()
    {
        QFETCH(QString, format);
        QFETCH(QString, monogram);
        SavedFlow f;
        f.format.setWrappedValue(format);
        QCOMPARE(ShareHubModel::flowMonogram(f), monogram);
    }

    void widgetsCarryAutomationIds()
    {
        JoinCalls calls;
        JoinFlowDialog join(new JoinDialogModel(FlowShareConnectionMode::online, calls.callbacks()));
        join.show();
        auto *field = join.findChild<QLineEdit *>(QStringLiteral("joinFlow.code"));
        auto *submit = join.findChild<QAbstractButton *>(QStringLiteral("joinFlow.submit"));
        auto *cancel = join.findChild<QAbstractButton *>(QStringLiteral("dashboard.joinFlowModal.cancel"));
        QVERIFY(field && submit && cancel);
        QVERIFY(join.findChild<QAbstractButton *>(QStringLiteral("dashboard.joinFlowModal.mode.offline")));
        QVERIFY(!submit->isEnabled());
        QTest::keyClicks(field, QStringLiteral("482913"));
        QVERIFY(submit->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(calls.online, QStringList{QStringLiteral("482913")});
        QVERIFY(cancel->isEnabled()); // a join in flight can still be left
        cancel->click();
        QCOMPARE(calls.closes, 1);

        QList<SavedFlow> flows(2);
        flows[0].name = QStringLiteral("Quarters");
        int shares = 0;
        ShareHubDialog hub(new ShareHubModel(flows, true, [&](const SavedFlow &) { ++shares; }, [] {}), [] {});
        hub.show();
        hub.findChild<QAbstractButton *>(QStringLiteral("dashboard.shareHub.share"))->click();
        QCOMPARE(hub.model().page(), ShareHubModel::Page::chooseFlow);
        hub.findChild<QAbstractButton *>(QStringLiteral("dashboard.shareHub.flow.")
                                         + flows[0].id.toString(QUuid::WithoutBraces).toUpper())->click();
        QCOMPARE(shares, 1);
        QCOMPARE(hub.model().page(), ShareHubModel::Page::chooseFlow);

        SavedFlow shared;
        shared.name = QStringLiteral("Octas vs Harrison");
        ShareDialogModel::Source source;
        source.flow = shared;
        source.shareCode = [] { return QStringLiteral("FLOW-0123-ABCD"); };
        ShareFlowDialog share(new ShareDialogModel(source, FlowShareConnectionMode::online), [] {});
        share.show();
        auto *copy = share.findChild<QAbstractButton *>(QStringLiteral("dashboard.shareModal.copy"));
        QVERIFY(copy && copy->isVisible());
    }

    void dashboardPresentsHubShareAndJoin()
    {
        // GIVEN a dashboard with one private flow
        FakeFlowBackend backend;
        QList<DashboardModel::FlowListCompletion> fetches;
        DashboardModel::Services services;
        services.fetchFlows = [&](bool, DashboardModel::FlowListCompletion done) { fetches.append(std::move(done)); };
        services.pendingSyncIds = [] { return QSet<QUuid>(); };
        services.schedule = [](int, QObject *context, std::function<void()> work) {
            QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
        };
        services.userId = [] { return std::optional<QString>(QStringLiteral("user-1")); };
        services.profile = [] { return std::optional<UserProfile>(); };
        services.background = [](std::function<void()> work) { work(); };
        services.flowOps = backend.services();
        DashboardView view([](const SavedFlow &) {}, [](const QString &) {}, [](const SavedFlow &) {},
                           new DashboardModel(std::move(services)));
        view.resize(1200, 800);
        view.show();
        settle();
        SavedFlow mine;
        mine.name = QStringLiteral("Round 3");
        fetches.first()(QList<SavedFlow>{mine}, std::nullopt);
        settle();

        // WHEN the hub's share row and the flow are picked
        view.presentShareHub();
        QVERIFY(view.shareHub());
        view.shareHub()->findChild<QAbstractButton *>(QStringLiteral("dashboard.shareHub.share"))->click();
        view.shareHub()->findChild<QAbstractButton *>(QStringLiteral("dashboard.shareHub.flow.")
                                                      + mine.id.toString(QUuid::WithoutBraces).toUpper())->click();
        // THEN the hub closes and the share dialog opens for that flow
        QVERIFY(waitUntil([&] { return view.shareDialog() && !view.shareHub(); }));
        view.shareDialog()->findChild<QAbstractButton *>(QStringLiteral("dashboard.shareModal.generate"))->click();
        QCOMPARE(backend.shareRequests, QStringList{mine.id.toString(QUuid::WithoutBraces).toUpper()});
        backend.shareDone.last()(QStringLiteral("FLOW-XYZ"), std::nullopt);
        settle();
        auto *code = view.shareDialog()->findChild<QLabel *>(QStringLiteral("dashboard.shareModal.code"));
        QCOMPARE(code->text(), QStringLiteral("FLOW-XYZ"));
        view.shareDialog()->findChild<QAbstractButton *>(QStringLiteral("dashboard.shareModal.close"))->click();
        QVERIFY(waitUntil([&] { return !view.shareDialog(); }));

        // The join dialog opens over the dashboard and Cancel closes it.
        view.presentJoinFlow();
        QVERIFY(view.joinDialog());
        QVERIFY(view.model().showJoinFlowModal());
        view.joinDialog()->findChild<QAbstractButton *>(QStringLiteral("dashboard.joinFlowModal.cancel"))->click();
        QVERIFY(waitUntil([&] { return !view.joinDialog(); }));
        QVERIFY(!view.model().showJoinFlowModal());
    }
};

QTEST_MAIN(FlowShareDialogsTest)
#include "tst_flowsharedialogs.moc"
