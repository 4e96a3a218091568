// Sharing and joining from the dashboard against the development backend:
// the owner's dashboard asks for a code, a second user's dashboard joins
// with it, sees the placeholder replaced by the real flow, and duplicates,
// exports and deletes through the same operations.
#include "DevServerSession.h"
#include "core/AuthManager.h"
#include "core/FlowDocument.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "dashboard/DashboardFlowOps.h"
#include "dashboard/DashboardModel.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow newFlow(const QString &name)
{
    SavedFlow flow;
    flow.name = name;
    flow.format = QStringLiteral("Policy");
    flow.flowData = {{QStringLiteral("1AC: harms"), QStringLiteral("1NC: T")}, {QStringLiteral("solvency"), QString()}};
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    flow.lastModified = flow.dateCreated;
    return flow;
}

const SavedFlow *find(const QList<SavedFlow> &flows, const std::function<bool(const SavedFlow &)> &match)
{
    for (const SavedFlow &f : flows) {
        if (match(f))
            return &f;
    }
    return nullptr;
}

struct JoinOutcome {
    bool done = false;
    bool success = false;
    std::optional<QString> message;
};

} // namespace

class DashboardSharingJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    DevServerProcess m_server;

    static bool loaded(DashboardModel &model)
    {
        return waitUntil([&] { return !model.isLoadingFlows() && model.flowLoadGeneration() > 0; }, 20000);
    }

    static JoinOutcome join(DashboardModel &model, const QString &code)
    {
        JoinOutcome outcome;
        model.flowOps().performJoinFlow(code, [&](bool ok, std::optional<QString> message) {
            outcome.done = true;
            outcome.success = ok;
            outcome.message = message;
        });
        waitUntil([&] { return outcome.done; }, 20000);
        return outcome;
    }

private slots:
    void init() { startDevServerSession(m_home, m_server); }
    void cleanup() { stopDevServerSession(m_home, m_server); }

    void ownerSharesPartnerJoinsDuplicatesExportsDeletes()
    {
        // GIVEN an owner with a flow on the server, and a partner's account
        const QString partnerEmail = QStringLiteral("partner@example.org");
        QVERIFY(!registerByHand(m_server, partnerEmail, kPassword).isEmpty());
        const QString ownerEmail = QStringLiteral("captain@example.org");
        const QString ownerId = registerWithClient(m_server, ownerEmail);
        QVERIFY(!ownerId.isEmpty());
        AuthManager manager;
        QVERIFY(signInWithClient(manager, ownerEmail));
        const SavedFlow flow = newFlow(QStringLiteral("Final round"));
        QVERIFY(saveToServer(flow, ownerId));

        // WHEN the owner's dashboard asks for the flow's code
        QString code;
        {
            DashboardModel owner(DashboardModel::sharedServices(manager));
            owner.appear();
            QVERIFY(loaded(owner));
            QVERIFY(find(owner.recentFlows(), [&](const SavedFlow &f) { return f.id == flow.id; }));
            DashboardFlowOps &ops = owner.flowOps();
            ops.openShareFromHub(flow);
            QVERIFY(waitUntil([&] { return ops.showShareModal(); }));
            ops.generateShareCode();
            QVERIFY(waitUntil([&] { return !ops.isGeneratingShareCode(); }, 20000));
            code = ops.shareCode();
            // THEN it names the owner and the flow, and the row shows as shared
            const std::optional<FlowShareCodeInput::Identity> identity = FlowShareCodeInput::identity(code);
            QVERIFY2(identity, qPrintable(code));
            QCOMPARE(identity->ownerID, ownerId);
            QCOMPARE(identity->flowID, flow.id);
            const SavedFlow *row = find(owner.recentFlows(), [&](const SavedFlow &f) { return f.id == flow.id; });
            QVERIFY(row && row->isShared);
            QCOMPARE(row->accessType, std::optional<QString>(QStringLiteral("owned")));

            // A code nobody issued fails with the server's reason, and nothing is added.
            const qsizetype before = owner.recentFlows().size();
            const JoinOutcome unknown = join(owner, QStringLiteral("000000"));
            QVERIFY(unknown.done && !unknown.success);
            QVERIFY(unknown.message && !unknown.message->isEmpty());
            QCOMPARE(owner.recentFlows().size(), before);
        }

        // WHEN the partner signs in and joins with the code
        manager.signOut();
        QVERIFY(waitUntil([&] { return manager.authState().kind == AuthState::Kind::Unauthenticated; }, 20000));
        QVERIFY(signInWithClient(manager, partnerEmail));
        const QString partnerId = manager.authState().userId;
        QVERIFY(waitUntil([&] { return LocalCacheManager::shared().isActiveUser(partnerId); }, 20000));
        DashboardModel partner(DashboardModel::sharedServices(manager));
        partner.appear();
        QVERIFY(loaded(partner));
        const JoinOutcome joined = join(partner, code);
        QVERIFY2(joined.success, qPrintable(joined.message.value_or(QString())));

        // THEN the flows page shows the flow, first as a placeholder, then in full
        QCOMPARE(partner.activeTab(), QStringLiteral("YourFlows"));
        QVERIFY(waitUntil(
            [&] {
                const SavedFlow *row = find(partner.recentFlows(), [&](const SavedFlow &f) { return f.id == flow.id; });
                return row && !row->contentOmitted && row->name == flow.name;
            },
            20000));
        const SavedFlow joinedFlow = *find(partner.recentFlows(), [&](const SavedFlow &f) { return f.id == flow.id; });
        QCOMPARE(joinedFlow.flowData, flow.flowData);
        QCOMPARE(joinedFlow.routingOwnerId(), std::optional<QString>(ownerId));

        // WHEN the partner duplicates it
        DashboardFlowOps &ops = partner.flowOps();
        ops.duplicateFlow(joinedFlow);
        // THEN a private copy of their own appears after the reload
        QVERIFY(waitUntil([&] {
            return find(partner.recentFlows(), [](const SavedFlow &f) { return f.name == QLatin1String("Final round Copy"); });
        }, 20000));
        const SavedFlow copy =
            *find(partner.recentFlows(), [](const SavedFlow &f) { return f.name == QLatin1String("Final round Copy"); });
        QCOMPARE(copy.owner, partnerId);
        QVERIFY(!copy.isShared);

        // WHEN both are exported
        QTemporaryDir folder;
        ops.toggleMultiSelectMode();
        ops.toggleFlowSelection(joinedFlow);
        ops.toggleFlowSelection(copy);
        QVERIFY(ops.beginExport());
        ops.exportSelectedFlows(folder.path());
        QVERIFY(waitUntil([&] { return !ops.isBulkExporting(); }, 20000));
        // THEN each is a full .flow file
        for (const QString &name : {QStringLiteral("Final round.flow"), QStringLiteral("Final round Copy.flow")}) {
            Result<SavedFlow> read = VeruRazaraz::shared().importFlow(folder.filePath(name));
            QVERIFY2(read, qPrintable(name));
            QCOMPARE(read->flowData, flow.flowData);
        }

        // WHEN the copy is deleted
        ops.deleteFlow(copy);
        // THEN it leaves the list
        QVERIFY(waitUntil([&] {
            return !find(partner.recentFlows(), [&](const SavedFlow &f) { return f.id == copy.id; });
        }, 20000));
    }

    // Without teams on this server the posts come back as no list and the
    // server's message, which the coach notice treats as nothing to show.
    void teamPostsWithoutATeamAreNoList()
    {
        const QString email = QStringLiteral("student@example.org");
        QVERIFY(!registerWithClient(m_server, email).isEmpty());
        AuthManager manager;
        QVERIFY(signInWithClient(manager, email));
        bool answered = false;
        std::optional<QList<TeamPost>> posts = QList<TeamPost>();
        std::optional<QString> message;
        DashboardFlowOps::sharedServices().fetchTeamPosts([&](std::optional<QList<TeamPost>> list, std::optional<QString> text) {
            answered = true;
            posts = list;
            message = text;
        });
        QVERIFY(waitUntil([&] { return answered; }, 20000));
        QVERIFY(!posts);
        QVERIFY(message.has_value());
        QVERIFY(m_server.output().contains(QStringLiteral("GET /team/posts 404")));

        // Publishing to team prep fails with the server's reason, shown in the error alert.
        DashboardModel model(DashboardModel::sharedServices(manager));
        QSignalSpy errors(&model, &DashboardModel::errorRaised);
        model.flowOps().addFlowToTeamPrep(newFlow(QStringLiteral("Prep")));
        QVERIFY(waitUntil([&] { return errors.count() == 1; }, 20000));
        QVERIFY(!errors.first().first().toString().isEmpty());
        QVERIFY(m_server.output().contains(QStringLiteral("POST /team/prep/flow_link 404")));
    }
};

QTEST_GUILESS_MAIN(DashboardSharingJourney)
#include "tst_dashboardsharing.moc"
