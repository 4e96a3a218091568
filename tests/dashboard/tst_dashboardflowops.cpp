// The dashboard's flow operations over a recorded flow service: every reply
// is held until the test gives it, and timers fire when the test says so.
#include "DashboardFakes.h"
#include "dashboard/DashboardFlowOps.h"
#include "dashboard/DashboardModel.h"
#include "flow/FlowFileTransfer.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow flow(const QString &name, int minutesAgo = 0)
{
    SavedFlow f;
    f.name = name;
    f.format = QStringLiteral("Policy");
    f.owner = QStringLiteral("user-1");
    f.flowData = {{QStringLiteral("a"), QStringLiteral("b")}};
    f.lastModified = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    return f;
}

QStringList names(const QList<SavedFlow> &flows)
{
    QStringList out;
    for (const SavedFlow &f : flows)
        out << f.name;
    return out;
}

FlowJoinReceipt receipt(const QUuid &id, const QString &owner)
{
    FlowJoinReceipt r;
    r.flowID = id;
    r.ownerID = owner;
    r.flowPath = QStringLiteral("flow_users/") + owner + QStringLiteral("/flows/") + id.toString(QUuid::WithoutBraces).toUpper();
    r.status = QStringLiteral("Successfully joined flow ") + id.toString(QUuid::WithoutBraces).toUpper();
    return r;
}

struct Outcome {
    int calls = 0;
    bool success = false;
    std::optional<QString> message;
    DashboardFlowOps::Done done()
    {
        return [this](bool ok, std::optional<QString> text) {
            ++calls;
            success = ok;
            message = text;
        };
    }
};

} // namespace

class DashboardFlowOpsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    FakeFlowBackend m_backend;
    QList<DashboardModel::FlowListCompletion> m_fetches;
    QList<bool> m_forced;
    QList<std::function<void(std::optional<QList<SavedFlow>>)>> m_cachedLoads;
    QList<std::pair<int, std::function<void()>>> m_timers;
    std::optional<QString> m_uid = QStringLiteral("user-1");
    std::optional<UserProfile> m_profile;

    std::unique_ptr<DashboardModel> makeModel(bool withCache = false)
    {
        DashboardModel::Services s;
        s.fetchFlows = [this](bool force, DashboardModel::FlowListCompletion done) {
            m_forced.append(force);
            m_fetches.append(std::move(done));
        };
        s.pendingSyncIds = [] { return QSet<QUuid>(); };
        s.schedule = [this](int ms, QObject *context, std::function<void()> work) {
            QPointer<QObject> guard(context);
            m_timers.append({ms, [guard, work] {
                                 if (guard)
                                     work();
                             }});
        };
        s.userId = [this] { return m_uid; };
        s.profile = [this] { return m_profile; };
        s.background = [](std::function<void()> work) { work(); };
        if (withCache)
            s.loadCachedFlows = [this](std::function<void(std::optional<QList<SavedFlow>>)> done) {
                m_cachedLoads.append(std::move(done));
            };
        s.flowOps = m_backend.services();
        return std::make_unique<DashboardModel>(std::move(s));
    }

    void answerLoad(int index, const std::optional<QList<SavedFlow>> &flows)
    {
        m_fetches[index](flows, std::nullopt);
        settle();
    }

    // Runs the timers due now (not those they schedule).
    void fireTimers()
    {
        const auto due = std::exchange(m_timers, {});
        for (const auto &timer : due)
            timer.second();
        settle();
    }

    std::unique_ptr<DashboardModel> modelWith(const QList<SavedFlow> &flows)
    {
        auto model = makeModel();
        model->loadRecentFlows();
        answerLoad(int(m_fetches.size()) - 1, flows);
        return model;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_backend = FakeFlowBackend();
        m_fetches.clear();
        m_forced.clear();
        m_cachedLoads.clear();
        m_timers.clear();
        m_uid = QStringLiteral("user-1");
        m_profile.reset();
        DashboardFlowOps::forgetCoachInfoChecksForTesting();
    }
    void cleanup() { m_home.reset(); }

    void loadsRunOneAtATimeAndShowTheCacheFirst()
    {
        auto model = makeModel(true);
        model->loadRecentFlows();
        model->loadRecentFlows();
        model->loadRecentFlows();
        model->loadRecentFlows();
        QCOMPARE(m_fetches.size(), 1);
        QVERIFY(model->queuedFlowRefresh());
        // With an empty dashboard the cached list shows while the server is slow.
        QCOMPARE(m_cachedLoads.size(), 1);
        m_cachedLoads.first()(QList<SavedFlow>{flow(QStringLiteral("cached"))});
        settle();
        QCOMPARE(names(model->recentFlows()), QStringList{QStringLiteral("cached")});
        answerLoad(0, QList<SavedFlow>{flow(QStringLiteral("server"))});
        QCOMPARE(names(model->recentFlows()), QStringList{QStringLiteral("server")});
        // Exactly one further load for the three requests, and no cache step
        // now that the list has flows.
        QCOMPARE(m_fetches.size(), 2);
        QCOMPARE(m_cachedLoads.size(), 1);
        answerLoad(1, std::nullopt); // no list: the old one stays
        QCOMPARE(names(model->recentFlows()), QStringList{QStringLiteral("server")});
        QCOMPARE(m_fetches.size(), 2);
        QVERIFY(!model->isLoadingFlows());

        // A forced reload overtaken by an ordinary load changes nothing but returns.
        bool returned = false;
        model->refreshFlows([&] { returned = true; });
        model->loadRecentFlows();
        answerLoad(3, QList<SavedFlow>{flow(QStringLiteral("load"))});
        answerLoad(2, QList<SavedFlow>{flow(QStringLiteral("forced"))});
        QVERIFY(returned);
        QCOMPARE(names(model->recentFlows()), QStringList{QStringLiteral("load")});
    }

    void manualSyncRunsOnceAndSkipsUploadOffline()
    {
        auto model = modelWith({flow(QStringLiteral("A"))});
        DashboardFlowOps &ops = model->flowOps();
        int finished = 0;
        ops.syncAndRefreshFlows([&] { ++finished; });
        ops.syncAndRefreshFlows([&] { ++finished; }); // second press: returns at once
        QCOMPARE(finished, 1);
        QVERIFY(ops.headerSyncDisabled());
        QCOMPARE(m_backend.syncDone.size(), 1);
        m_backend.syncDone.first()();
        settle();
        QCOMPARE(m_forced.last(), true);
        answerLoad(int(m_fetches.size()) - 1, QList<SavedFlow>{flow(QStringLiteral("B"))});
        QCOMPARE(finished, 2);
        QVERIFY(!ops.isManualSyncRunning());
        QVERIFY(!ops.headerSyncDisabled());
        m_backend.syncing = true;
        QVERIFY(ops.headerSyncDisabled());
        m_backend.syncing = false;

        m_backend.canUpload = false;
        ops.syncAndRefreshFlows();
        QCOMPARE(m_backend.syncDone.size(), 1); // no upload, only the reload
        answerLoad(int(m_fetches.size()) - 1, QList<SavedFlow>{});
        QVERIFY(!ops.isManualSyncRunning());
    }

    void newFlowFromSetup_data()
    {
        QTest::addColumn<DebateConfiguration>("config");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QVariant>("prep");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("startsFirst");

        DebateConfiguration ld;
        ld.baseFormat = BaseDebateFormat::lincolnDouglas;
        ld.side = DebateSide::neg;
        ld.speaker = SpeakerOrder::second;
        ld.topic = QStringLiteral("   ");
        QTest::newRow("built-in keeps a blank topic as typed")
            << ld << QStringLiteral("   ") << QStringLiteral("Lincoln-Douglas") << QStringList() << 17 << QVariant()
            << QStringLiteral("Negative") << QStringLiteral("False");

        DebateConfiguration custom;
        custom.customTemplateName = QStringLiteral("  Worlds  ");
        custom.customColumns = QStringList{QStringLiteral("Prop\nOpening"), QStringLiteral("  "), QStringLiteral("Opp")};
        custom.customRows = 3;
        custom.customPrepSeconds = 4000;
        QTest::newRow("custom: trimmed name, numbered blank header, clamps")
            << custom << QStringLiteral("Untitled Ziri") << QStringLiteral("Worlds")
            << QStringList{QStringLiteral("Prop Opening"), QStringLiteral("Column 2"), QStringLiteral("Opp")} << 5
            << QVariant(qint64(1800)) << QString() << QString();

        DebateConfiguration blankName = custom;
        blankName.customTemplateName = QStringLiteral("   ");
        blankName.customRows = 80;
        blankName.customPrepSeconds = -10;
        QTest::newRow("custom: blank name is Custom")
            << blankName << QStringLiteral("Untitled Ziri") << QStringLiteral("Custom")
            << QStringList{QStringLiteral("Prop Opening"), QStringLiteral("Column 2"), QStringLiteral("Opp")} << 50
            << QVariant(qint64(0)) << QString() << QString();
    }
    void newFlowFromSetup()
    {
        QFETCH(DebateConfiguration, config);
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QStringList, segments);
        QFETCH(int, rows);
        QFETCH(QVariant, prep);
        QFETCH(QString, side);
        QFETCH(QString, startsFirst);
        const SavedFlow made = DashboardFlowOps::flowFromSetup(config, QStringLiteral("user-1"), std::nullopt,
                                                                QDateTime::currentDateTimeUtc());
        QCOMPARE(made.name, name);
        QCOMPARE(made.format.wrappedValue(), format);
        QCOMPARE(made.customSegments.value_or(QStringList()), segments);
        QCOMPARE(made.flowData.size(), rows);
        QVERIFY(made.flowData.first().size() > 0);
        QCOMPARE(made.customPrepSeconds.has_value(), prep.isValid());
        if (prep.isValid())
            QCOMPARE(*made.customPrepSeconds, prep.value<qint64>());
        QCOMPARE(made.side.value_or(QString()), side);
        QCOMPARE(made.startsFirst.value_or(QString()), startsFirst);
        QCOMPARE(made.ownerDisplayName, std::optional<QString>(QStringLiteral("User")));
        QCOMPARE(made.status, QStringLiteral("Draft"));
    }

    void creatingIsFencedAndConfirmed()
    {
        auto model = modelWith({});
        DashboardFlowOps &ops = model->flowOps();
        QSignalSpy created(model.get(), &DashboardModel::newFlowCreated);
        QSignalSpy errors(model.get(), &DashboardModel::errorRaised);

        // No visible account: nothing is created under "unknown".
        m_backend.account.clear();
        QVERIFY(!ops.createNewFlowFromSetup(DebateConfiguration()));
        QCOMPARE(m_backend.saved.size(), 0);
        QCOMPARE(errors.count(), 1);
        m_backend.account = QStringLiteral("user-1");

        // A double Start makes one flow, saved for the captured account.
        QVERIFY(ops.createNewFlowFromSetup(DebateConfiguration()));
        QVERIFY(!ops.createNewFlowFromSetup(DebateConfiguration()));
        QCOMPARE(m_backend.saved.size(), 1);
        QCOMPARE(m_backend.savedFor.first(), std::optional<QString>(QStringLiteral("user-1")));
        QVERIFY(model->isCreatingFlow());

        // Not found three times: opened from the local copy, no reload.
        m_backend.saveDone.first()(true, std::nullopt);
        settle();
        for (int attempt = 0; attempt < 3; ++attempt) {
            QCOMPARE(m_backend.fetchDone.size(), attempt + 1);
            m_backend.fetchDone.last()(std::nullopt, QStringLiteral("not found"));
            settle();
            QCOMPARE(m_timers.size(), 1);
            QCOMPARE(m_timers.first().first, 1000);
            fireTimers();
        }
        QCOMPARE(created.count(), 1);
        QCOMPARE(created.first().first().value<SavedFlow>().id, m_backend.saved.first().id);
        QVERIFY(!model->isCreatingFlow());
        const int loads = int(m_fetches.size());

        // Confirmed on the first try: the fetched copy opens and the list reloads.
        QVERIFY(ops.createNewFlowFromSetup(DebateConfiguration()));
        m_backend.saveDone.last()(true, std::nullopt);
        settle();
        SavedFlow confirmed = m_backend.saved.last();
        confirmed.rev = 4;
        m_backend.fetchDone.last()(confirmed, std::nullopt);
        settle();
        QCOMPARE(created.count(), 2);
        QCOMPARE(created.last().first().value<SavedFlow>().rev, std::optional<qint64>(4));
        QVERIFY(m_fetches.size() > loads);

        // The account changes before the confirmation: nothing opens.
        QVERIFY(ops.createNewFlowFromSetup(DebateConfiguration()));
        m_backend.saveDone.last()(true, std::nullopt);
        settle();
        m_backend.account = QStringLiteral("user-2");
        m_backend.fetchDone.last()(m_backend.saved.last(), std::nullopt);
        settle();
        QCOMPARE(created.count(), 2);
        QVERIFY(!model->isCreatingFlow());

        // A refused save shows the default text.
        m_backend.account = QStringLiteral("user-1");
        QVERIFY(ops.createNewFlowFromSetup(DebateConfiguration()));
        m_backend.saveDone.last()(false, std::nullopt);
        settle();
        QCOMPARE(errors.last().first().toString(), QStringLiteral("Failed to create flow"));
        QVERIFY(!model->isCreatingFlow());
    }

    void joiningOnline()
    {
        const QString other = QStringLiteral("owner-2");
        SavedFlow listed = flow(QStringLiteral("Mine"));
        SavedFlow sameOwnerCopy = flow(QStringLiteral("Their flow, cached"));
        sameOwnerCopy.owner = other;
        auto model = modelWith({listed, sameOwnerCopy});
        model->setActiveTab(QStringLiteral("Calendar"));
        model->setYourFlowsScope(QStringLiteral("Starred"));
        model->setSearchText(QStringLiteral("x"));
        DashboardFlowOps &ops = model->flowOps();

        // A code the rules reject never reaches the backend.
        Outcome typo;
        ops.performJoinFlow(QStringLiteral("12345"), typo.done());
        QCOMPARE(typo.calls, 1);
        QCOMPARE(typo.message, std::optional<QString>(QStringLiteral("Enter the complete share code exactly as the owner sent it.")));
        QVERIFY(m_backend.joinRequests.isEmpty());

        // A new flow: a placeholder at the front, then the flow list page.
        Outcome joined;
        ops.performJoinFlow(QStringLiteral(" 482 913 "), joined.done());
        QCOMPARE(m_backend.joinRequests, QStringList{QStringLiteral("482913")});
        const QUuid fresh = QUuid::createUuid();
        m_backend.joinDone.last()(receipt(fresh, other));
        settle();
        QVERIFY(joined.success);
        const SavedFlow placeholder = model->recentFlows().first();
        QCOMPARE(placeholder.id, fresh);
        QCOMPARE(placeholder.name, QStringLiteral("Shared Ziri"));
        QCOMPARE(placeholder.accessType, std::optional<QString>(QStringLiteral("shared")));
        QVERIFY(placeholder.contentOmitted);
        QCOMPARE(model->activeTab(), QStringLiteral("YourFlows"));
        QCOMPARE(model->yourFlowsScope(), QStringLiteral("All"));
        QCOMPARE(model->searchText(), QString());
        // A follow-up that is still a summary leaves the placeholder; a full one replaces it.
        QCOMPARE(m_backend.fetchedById.last(), (std::pair<QUuid, QString>(fresh, other)));
        SavedFlow summary = placeholder;
        summary.name = QStringLiteral("Real name");
        m_backend.fetchByIdDone.last()(summary, std::nullopt);
        settle();
        QCOMPARE(model->recentFlows().first().name, QStringLiteral("Shared Ziri"));
        ops.installJoinedFlow(receipt(fresh, other));
        summary.contentOmitted = false;
        m_backend.fetchByIdDone.last()(summary, std::nullopt);
        settle();
        QCOMPARE(model->recentFlows().first().name, QStringLiteral("Real name"));

        // Already listed under the same owner: only the sharing fields change.
        Outcome again;
        ops.performJoinFlow(QStringLiteral("482913"), again.done());
        m_backend.joinDone.last()(receipt(sameOwnerCopy.id, other));
        settle();
        QVERIFY(again.success);
        const auto entry = std::find_if(model->recentFlows().begin(), model->recentFlows().end(),
                                        [&](const SavedFlow &f) { return f.id == sameOwnerCopy.id; });
        QCOMPARE(entry->name, QStringLiteral("Their flow, cached"));
        QCOMPARE(entry->flowData, sameOwnerCopy.flowData);
        QVERIFY(entry->isShared);

        // Another owner's flow under the joined id: a failure, the local flow stays.
        const int fetchesBefore = int(m_backend.fetchedById.size());
        Outcome collision;
        ops.performJoinFlow(QStringLiteral("482913"), collision.done());
        m_backend.joinDone.last()(receipt(listed.id, other));
        settle();
        QVERIFY(!collision.success);
        QVERIFY(collision.message && !collision.message->isEmpty());
        const auto kept = std::find_if(model->recentFlows().begin(), model->recentFlows().end(),
                                       [&](const SavedFlow &f) { return f.id == listed.id; });
        QCOMPARE(kept->name, QStringLiteral("Mine"));
        QVERIFY(!kept->isShared);
        QCOMPARE(int(m_backend.fetchedById.size()), fetchesBefore);

        // Joining one's own flow marks it "owned".
        const QUuid own = QUuid::createUuid();
        ops.installJoinedFlow(receipt(own, QStringLiteral("user-1")));
        QCOMPARE(model->recentFlows().first().accessType, std::optional<QString>(QStringLiteral("owned")));

        // The backend's refusal reads friendly.
        Outcome full;
        ops.performJoinFlow(QStringLiteral("482913"), full.done());
        m_backend.joinDone.last()(Error(QStringLiteral("HTTPError"), 403, QStringLiteral("collab_limit_exceeded")));
        settle();
        QCOMPARE(full.message, std::optional<QString>(QStringLiteral("This flow is full. Ask the owner to free up a collaborator spot.")));
    }

    void friendlyJoinErrors_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("limit") << "unique_collaborator_limit_exceeded"
                               << "The owner has reached their limit of different collaborators. Ask them to free up a spot.";
        QTest::newRow("verification") << "email_verification_required"
                                      << "Your account's email isn't verified yet, so joining is locked. Check your inbox "
                                         "for the Quillstone verification code, then try again.";
        QTest::newRow("case differs") << "Collab_limit_exceeded" << "Collab_limit_exceeded";
        QTest::newRow("spaces around") << " collab_limit_exceeded" << " collab_limit_exceeded";
        QTest::newRow("empty") << "" << "";
    }
    void friendlyJoinErrors()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(DashboardFlowOps::friendlyJoinError(raw), std::optional<QString>(shown));
    }

    void shareCodesAreFencedByFlowAndRequest()
    {
        SavedFlow a = flow(QStringLiteral("A"));
        a.ownerId = QStringLiteral("");
        SavedFlow b = flow(QStringLiteral("B"));
        auto model = modelWith({a, b});
        DashboardFlowOps &ops = model->flowOps();
        QSignalSpy shareErrors(&ops, &DashboardFlowOps::shareErrorRaised);

        // No flow in the dialog: nothing is asked.
        ops.generateShareCode();
        QVERIFY(m_backend.shareRequests.isEmpty());
        QVERIFY(!ops.isGeneratingShareCode());

        ops.openShareFromHub(a);
        fireTimers();
        QVERIFY(ops.showShareModal());
        ops.generateShareCode();
        QVERIFY(ops.isGeneratingShareCode());
        // The user closes A's dialog and opens B's before A's code arrives.
        ops.setShowShareModal(false);
        ops.openShareFromHub(b);
        fireTimers();
        QVERIFY(!ops.isGeneratingShareCode());
        m_backend.shareDone.first()(QStringLiteral("FLOW-A"), std::nullopt);
        settle();
        QCOMPARE(ops.shareCode(), QString());
        QCOMPARE(ops.flowToShare()->id, b.id);
        QVERIFY(!model->recentFlows().first().isShared);

        // B's own code fills B's dialog and marks B shared locally.
        ops.generateShareCode();
        QCOMPARE(m_backend.shareRequests.last(), b.id.toString(QUuid::WithoutBraces).toUpper());
        m_backend.shareDone.last()(QStringLiteral("FLOW-B"), std::nullopt);
        settle();
        QCOMPARE(ops.shareCode(), QStringLiteral("FLOW-B"));
        const SavedFlow markedB = model->recentFlows().at(1);
        QVERIFY(markedB.isShared);
        QCOMPARE(markedB.accessType, std::optional<QString>(QStringLiteral("owned")));
        QCOMPARE(markedB.ownerId, std::optional<QString>(QStringLiteral("user-1")));
        QCOMPARE(markedB.flowPath, std::optional<QString>(QStringLiteral("flow_users/user-1/flows/")
                                                          + b.id.toString(QUuid::WithoutBraces).toUpper()));

        // Two requests for the same flow: only the newest reply applies.
        ops.generateShareCode();
        ops.generateShareCode();
        const qsizetype sent = m_backend.shareDone.size();
        m_backend.shareDone[sent - 2](QStringLiteral("FLOW-OLD"), std::nullopt);
        settle();
        QCOMPARE(ops.shareCode(), QStringLiteral("FLOW-B"));
        QVERIFY(ops.isGeneratingShareCode());
        m_backend.shareDone[sent - 1](QStringLiteral("FLOW-NEW"), std::nullopt);
        settle();
        QCOMPARE(ops.shareCode(), QStringLiteral("FLOW-NEW"));
        QVERIFY(!ops.isGeneratingShareCode());

        // A failure closes the dialog, then the share error follows.
        ops.generateShareCode();
        m_backend.shareDone.last()(std::nullopt, std::nullopt);
        settle();
        QVERIFY(!ops.showShareModal());
        QCOMPARE(shareErrors.count(), 0);
        fireTimers();
        QCOMPARE(shareErrors.count(), 1);
        QCOMPARE(shareErrors.last().first().toString(), QStringLiteral("Failed to generate share code"));

        // Shareable flows leave out other users' flows, newest first.
        SavedFlow theirs = flow(QStringLiteral("theirs"), -5);
        theirs.accessType = QStringLiteral("shared");
        SavedFlow older = flow(QStringLiteral("older"), 50);
        auto listModel = modelWith({older, theirs, a});
        QCOMPARE(names(listModel->flowOps().shareableFlows()), (QStringList{QStringLiteral("A"), QStringLiteral("older")}));
    }

    void offlineSharingAndJoining()
    {
        SavedFlow privateFlow = flow(QStringLiteral("Private, newest"));
        SavedFlow shared = flow(QStringLiteral("Shared"));
        shared.sharedWith = QStringList{QStringLiteral("x")};
        auto model = modelWith({privateFlow, shared});
        DashboardFlowOps &ops = model->flowOps();
        QSignalSpy opened(model.get(), &DashboardModel::openFlowRequested);
        QSignalSpy created(model.get(), &DashboardModel::newFlowCreated);
        QSignalSpy shareErrors(&ops, &DashboardFlowOps::shareErrorRaised);

        // A flow with collaborators cannot be shared offline.
        ops.openShareFromHub(shared);
        fireTimers();
        ops.openFlowForOfflineSharing();
        fireTimers();
        QCOMPARE(shareErrors.last().first().toString(), QStringLiteral("Offline sharing is available for private local flows."));
        // A private one is handed to its editor.
        ops.openShareFromHub(privateFlow);
        fireTimers();
        ops.openFlowForOfflineSharing();
        fireTimers();
        QCOMPARE(m_backend.offlineActions.last(), (std::pair<QUuid, std::optional<QString>>(privateFlow.id, std::nullopt)));
        QCOMPARE(opened.last().first().value<SavedFlow>().id, privateFlow.id);

        // Joining offline never writes into an existing flow: a shell is made.
        Outcome bad;
        ops.performOfflineJoinFlow(QStringLiteral("DAZE-RIROZER-ABCDE"), bad.done());
        QCOMPARE(bad.message, std::optional<QString>(QStringLiteral("Enter the complete DAZE-RIROZER share code.")));
        Outcome joined;
        ops.performOfflineJoinFlow(QStringLiteral("  offline-abcde fghjk "), joined.done());
        QCOMPARE(m_backend.saved.size(), 1);
        const SavedFlow shell = m_backend.saved.first();
        QVERIFY(shell.id != privateFlow.id);
        QCOMPARE(shell.name, QStringLiteral("Nearby Ziri"));
        QCOMPARE(shell.flowData.size(), 17);
        QCOMPARE(m_backend.savedFor.first(), std::optional<QString>(QStringLiteral("user-1")));
        QCOMPARE(joined.calls, 0);
        m_backend.saveDone.first()(true, std::nullopt);
        settle();
        QVERIFY(joined.success);
        QCOMPARE(m_backend.offlineActions.last(),
                 (std::pair<QUuid, std::optional<QString>>(shell.id, QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK"))));
        QCOMPARE(m_timers.last().first, 1200);
        fireTimers();
        m_backend.fetchDone.last()(shell, std::nullopt);
        settle();
        QCOMPARE(created.last().first().value<SavedFlow>().id, shell.id);

        // A shell confirmed while a round-setup creation runs leaves that busy state alone.
        QVERIFY(ops.createNewFlowFromSetup(DebateConfiguration()));
        Outcome second;
        ops.performOfflineJoinFlow(QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK"), second.done());
        m_backend.saveDone.last()(true, std::nullopt);
        settle();
        fireTimers();
        m_backend.fetchDone.last()(m_backend.saved.last(), std::nullopt);
        settle();
        QCOMPARE(created.last().first().value<SavedFlow>().id, m_backend.saved.last().id);
        QVERIFY(model->isCreatingFlow());

        // Signed out: refused before anything is saved.
        const qsizetype savesBefore = m_backend.saved.size();
        m_backend.account.clear();
        Outcome signedOut;
        ops.performOfflineJoinFlow(QStringLiteral("DAZE-RIROZER-ABCDE-FGHJK"), signedOut.done());
        QCOMPARE(signedOut.message,
                 std::optional<QString>(QStringLiteral("Your session ended. Sign in again before joining an offline flow.")));
        QCOMPARE(m_backend.saved.size(), savesBefore);
    }

    void selectingAndDeleting()
    {
        SavedFlow a = flow(QStringLiteral("Alpha")), b = flow(QStringLiteral("Beta")), c = flow(QStringLiteral("Gamma"));
        auto model = modelWith({a, b, c});
        DashboardFlowOps &ops = model->flowOps();
        QSignalSpy errors(model.get(), &DashboardModel::errorRaised);
        ops.toggleMultiSelectMode();
        ops.toggleFlowSelection(a);
        ops.toggleSelectAllVisible();
        QCOMPARE(ops.selectedFlowIds().size(), 3);
        ops.toggleSelectAllVisible();
        QVERIFY(ops.selectedFlowIds().isEmpty());
        ops.toggleSelectAllVisible();
        ops.toggleFlowSelection(c);
        QCOMPARE(ops.confirmDeleteSelectedFlows(), 2);
        QCOMPARE(DashboardFlowOps::bulkDeleteTitle(2), QStringLiteral("Delete 2 flows?"));
        QCOMPARE(DashboardFlowOps::bulkDeleteTitle(1), QStringLiteral("Delete 1 flow?"));

        ops.performBulkDelete();
        QVERIFY(ops.isBulkDeleting());
        QCOMPARE(m_backend.deleted.size(), 2);
        m_backend.deleteDone[1](false, QStringLiteral("offline"));
        m_backend.deleteDone[0](true, std::nullopt);
        settle();
        QCOMPARE(names(model->recentFlows()), (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        QVERIFY(!ops.isBulkDeleting());
        QVERIFY(!model->isMultiSelectMode());
        QVERIFY(ops.selectedFlowIds().isEmpty());
        QCOMPARE(errors.last().first().toString(), QStringLiteral("Couldn't delete 1 flow: Beta"));

        // Single delete: a failure without text keeps the flow.
        ops.deleteFlow(c);
        m_backend.deleteDone.last()(false, std::nullopt);
        settle();
        QCOMPARE(errors.last().first().toString(), QStringLiteral("Failed to delete flow"));
        QCOMPARE(model->recentFlows().size(), 2);
        ops.deleteFlow(c);
        m_backend.deleteDone.last()(true, std::nullopt);
        settle();
        QCOMPARE(names(model->recentFlows()), QStringList{QStringLiteral("Beta")});
    }

    void importAsksWhenTheIdMayExist()
    {
        QTemporaryDir dir;
        SavedFlow inFile = flow(QStringLiteral("Finals"));
        inFile.sharedWith = QStringList{QStringLiteral("someone")};
        const QString path = dir.filePath(QStringLiteral("finals.flow"));
        QVERIFY(FlowFileTransfer::exportFlow(inFile, path));
        auto model = modelWith({});
        DashboardFlowOps &ops = model->flowOps();
        QSignalSpy conflicts(&ops, &DashboardFlowOps::importConflictRaised);
        QSignalSpy created(model.get(), &DashboardModel::newFlowCreated);
        QSignalSpy importErrors(&ops, &DashboardFlowOps::importErrorRaised);

        // Only the local cache has it and the list cannot be had: still asked.
        m_backend.cached.insert(inFile.id);
        ops.importFlowFile(path);
        settle();
        QCOMPARE(conflicts.count(), 1);
        QCOMPARE(conflicts.last().first().toString(),
                 QStringLiteral("A flow named 'Finals' already exists. Would you like to replace it or import as a copy?"));
        ops.importAsCopy();
        QCOMPARE(m_backend.saved.last().name, QStringLiteral("Finals (Copy)"));
        QVERIFY(m_backend.saved.last().id != inFile.id);
        QVERIFY(!m_backend.saved.last().sharedWith);
        m_backend.saveDone.last()(true, std::nullopt);
        settle();
        QCOMPARE(created.count(), 1);
        QVERIFY(!ops.importedFlow());

        // Unknown existence (no list, nothing cached): imported under a new id.
        m_backend.cached.clear();
        ops.importFlowFile(path);
        m_backend.listHoldsDone.last()(std::nullopt);
        settle();
        QCOMPARE(m_backend.saved.last().name, QStringLiteral("Finals"));
        QVERIFY(m_backend.saved.last().id != inFile.id);

        // Known new: imported as it is.
        ops.importFlowFile(path);
        m_backend.listHoldsDone.last()(false);
        settle();
        QCOMPARE(m_backend.saved.last().id, inFile.id);
        m_backend.saveDone.last()(false, std::nullopt);
        settle();
        QCOMPARE(importErrors.last().first().toString(), QStringLiteral("Failed to save imported flow"));

        // A file that is not a flow: the reader's message.
        QFile junk(dir.filePath(QStringLiteral("junk.flow")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("{not json");
        junk.close();
        ops.importFlowFile(junk.fileName());
        settle();
        QCOMPARE(importErrors.last().first().toString(), QStringLiteral("Failed to decode flow file"));
    }

    void duplicating()
    {
        SavedFlow summary = flow(QStringLiteral("Semis"));
        summary.contentOmitted = true;
        summary.accessType = QStringLiteral("shared");
        summary.owner = QStringLiteral("owner-2");
        auto model = modelWith({summary});
        DashboardFlowOps &ops = model->flowOps();
        QSignalSpy errors(model.get(), &DashboardModel::errorRaised);
        ops.duplicateFlow(summary);
        SavedFlow full = summary;
        full.contentOmitted = false;
        full.isShared = true;
        m_backend.hydrateDone.last()(full);
        settle();
        const SavedFlow copy = m_backend.saved.last();
        QCOMPARE(copy.name, QStringLiteral("Semis Copy"));
        QCOMPARE(copy.owner, QStringLiteral("user-1"));
        QVERIFY(!copy.isShared && !copy.accessType && !copy.ownerId && !copy.flowPath);
        QCOMPARE(copy.flowData, summary.flowData);
        ops.duplicateFlow(summary);
        m_backend.hydrateDone.last()(summary);
        settle();
        QCOMPARE(errors.last().first().toString(), QStringLiteral("The full flow content could not be loaded."));
    }

    void exportClaimsFreshNames()
    {
        QTemporaryDir dir;
        // Sanitised, "/" kept readable, never an existing file.
        QFile existing(dir.filePath(QStringLiteral("Finals.flow")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        Result<QString> second = DashboardFlowOps::claimExportPath(dir.path(), QStringLiteral("Finals"));
        QCOMPARE(QFileInfo(*second).fileName(), QStringLiteral("Finals 2.flow"));
        Result<QString> third = DashboardFlowOps::claimExportPath(dir.path(), QStringLiteral("Finals"));
        QCOMPARE(QFileInfo(*third).fileName(), QStringLiteral("Finals 3.flow"));
        Result<QString> slashed = DashboardFlowOps::claimExportPath(dir.path(), QStringLiteral("Aff/Neg\x01"));
        QCOMPARE(QFileInfo(*slashed).fileName(), QStringLiteral("Aff-Neg.flow"));
        Result<QString> dots = DashboardFlowOps::claimExportPath(dir.path(), QStringLiteral(".."));
        QVERIFY(dots);
        QCOMPARE(QFileInfo(*dots).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        Result<QString> longName = DashboardFlowOps::claimExportPath(dir.path(), QString(300, u'é'));
        QVERIFY(longName);
        QVERIFY(QFileInfo(*longName).fileName().toUtf8().size() <= 255);
        QVERIFY(DashboardFlowOps::claimExportPath(dir.path(), QString(300, u'é')));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("keep"));
    }

    void exportingSelectedFlows()
    {
        QTemporaryDir dir;
        SavedFlow a = flow(QStringLiteral("Finals")), b = flow(QStringLiteral("Finals")), c = flow(QStringLiteral("Broken"));
        auto model = modelWith({a, b, c});
        DashboardFlowOps &ops = model->flowOps();
        QSignalSpy errors(model.get(), &DashboardModel::errorRaised);
        QVERIFY(!ops.beginExport()); // nothing selected
        ops.toggleMultiSelectMode();
        ops.toggleSelectAllVisible();
        QVERIFY(ops.beginExport());
        ops.exportSelectedFlows(dir.path());
        QVERIFY(ops.isBulkExporting());
        // One flow at a time, in list order.
        QCOMPARE(m_backend.hydrated.size(), 1);
        m_backend.hydrateDone.last()(a);
        settle();
        QCOMPARE(m_backend.hydrated.size(), 2);
        m_backend.hydrateDone.last()(b);
        settle();
        m_backend.hydrateDone.last()(Error(QStringLiteral("NSURLErrorDomain"), -999, QStringLiteral("Request belonged to a previous sign-in session")));
        settle();
        QVERIFY(!ops.isBulkExporting());
        QVERIFY(!model->isMultiSelectMode());
        QVERIFY(ops.selectedFlowIds().isEmpty());
        QCOMPARE(errors.last().first().toString(), QStringLiteral("Couldn't export 1 flow: Broken"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Finals.flow"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Finals 2.flow"))));

        // 101 selected flows are refused before any folder is asked for.
        QList<SavedFlow> many;
        for (int i = 0; i < 101; ++i)
            many.append(flow(QStringLiteral("f%1").arg(i)));
        auto big = modelWith(many);
        QSignalSpy bigErrors(big.get(), &DashboardModel::errorRaised);
        big->flowOps().toggleMultiSelectMode();
        big->flowOps().toggleSelectAllVisible();
        QVERIFY(!big->flowOps().beginExport());
        QCOMPARE(bigErrors.last().first().toString(), QStringLiteral("Export at most 100 flows at a time."));
        QCOMPARE(big->flowOps().selectedFlowIds().size(), 101);
        big->flowOps().toggleFlowSelection(many.first());
        QVERIFY(big->flowOps().beginExport());
    }

    void aModelWithoutFlowServicesAnswersPlainly()
    {
        DashboardModel::Services bare;
        bare.fetchFlows = [](bool, DashboardModel::FlowListCompletion done) { done(QList<SavedFlow>{}, std::nullopt); };
        bare.schedule = [](int, QObject *, std::function<void()>) {};
        DashboardModel model(std::move(bare));
        QSignalSpy errors(&model, &DashboardModel::errorRaised);
        QVERIFY(model.presentNewFlow());
        model.finishDebateSetup(true, model.pendingDebateConfig());
        QCOMPARE(errors.count(), 1);
        QVERIFY(!model.isCreatingFlow());
        Outcome join;
        model.flowOps().performJoinFlow(QStringLiteral("482913"), join.done());
        settle();
        QCOMPARE(join.calls, 1);
        QVERIFY(!join.success);
    }

    void coachNoticeForStudentsOnce()
    {
        const auto post = [](const QString &id, std::optional<qint64> at) {
            TeamPost p;
            p.id = id;
            if (at)
                p.createdAt = QDateTime::fromSecsSinceEpoch(*at, Qt::UTC);
            return p;
        };
        auto model = makeModel();
        DashboardFlowOps &ops = model->flowOps();
        QSignalSpy popups(&ops, &DashboardFlowOps::coachInfoPopupRequested);
        // A coach, and an account on no team, never ask.
        m_profile = UserProfile();
        m_profile->teamId = QStringLiteral("team-1");
        m_profile->isCoach = true;
        ops.checkForNewCoachInfo();
        m_profile->isCoach.reset();
        m_profile->teamId.reset();
        ops.checkForNewCoachInfo();
        QVERIFY(m_backend.postsDone.isEmpty());

        // A student: asked once per account and run.
        m_profile->teamId = QStringLiteral("team-1");
        (void)UserDefaults::standard().set(DashboardFlowOps::coachInfoSeenKey(QStringLiteral("user-1")), 1000.0);
        ops.checkForNewCoachInfo();
        ops.checkForNewCoachInfo();
        QCOMPARE(m_backend.postsDone.size(), 1);
        m_backend.postsDone.first()(QList<TeamPost>{post(QStringLiteral("old"), 900), post(QStringLiteral("seen"), 1000)});
        settle();
        QCOMPARE(popups.count(), 0); // equal to the marker: already seen

        // Another account: its own fetch; a newer post shows.
        m_uid = QStringLiteral("user-2");
        ops.checkForNewCoachInfo();
        QCOMPARE(m_backend.postsDone.size(), 2);
        m_backend.postsDone.last()(QList<TeamPost>{post(QStringLiteral("a"), 5), post(QStringLiteral("b"), 7), post(QStringLiteral("c"), std::nullopt)});
        settle();
        QCOMPARE(popups.count(), 1);
        QCOMPARE(ops.coachInfoPopupPost()->id, QStringLiteral("b"));
        QVERIFY(ops.showCoachInfoPopup());
        // "Not now": seen and hidden; the post stays for the popup's exit.
        ops.dismissCoachInfoPopup();
        QVERIFY(!ops.showCoachInfoPopup());
        QCOMPARE(ops.coachInfoPopupPost()->id, QStringLiteral("b"));
        QCOMPARE(UserDefaults::standard().real(DashboardFlowOps::coachInfoSeenKey(QStringLiteral("user-2"))), 7.0);
        // The marker never moves back for an older post marked later.
        (void)UserDefaults::standard().set(DashboardFlowOps::coachInfoSeenKey(QStringLiteral("user-2")), 50.0);
        ops.markCoachInfoSeen();
        QCOMPARE(UserDefaults::standard().real(DashboardFlowOps::coachInfoSeenKey(QStringLiteral("user-2"))), 50.0);

        // Equal newest times: the first listed wins.
        m_uid = QStringLiteral("user-5");
        ops.checkForNewCoachInfo();
        m_backend.postsDone.last()(QList<TeamPost>{post(QStringLiteral("old"), 100), post(QStringLiteral("first"), 200),
                                                   post(QStringLiteral("second"), 200)});
        settle();
        QCOMPARE(ops.coachInfoPopupPost()->id, QStringLiteral("first"));
        QVERIFY(ops.showCoachInfoPopup());

        // Posts that arrive after the account changed are dropped.
        m_uid = QStringLiteral("user-3");
        ops.checkForNewCoachInfo();
        m_uid = QStringLiteral("user-4");
        m_backend.postsDone.last()(QList<TeamPost>{post(QStringLiteral("for user 3"), 99999)});
        settle();
        QCOMPARE(popups.count(), 2);
        QCOMPARE(ops.coachInfoPopupPost()->id, QStringLiteral("first"));

        // "View": seen, hidden, then the team page.
        m_uid = QStringLiteral("user-5");
        ops.viewCoachInfo();
        QVERIFY(!ops.showCoachInfoPopup());
        QCOMPARE(UserDefaults::standard().real(DashboardFlowOps::coachInfoSeenKey(QStringLiteral("user-5"))), 200.0);
        QCOMPARE(model->activeTab(), QStringLiteral("Team"));
    }
};

QTEST_GUILESS_MAIN(DashboardFlowOpsTest)
#include "tst_dashboardflowops.moc"
