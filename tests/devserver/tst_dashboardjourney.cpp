// A signed-in dashboard against the development backend: it lists the
// flows saved on the server, and a forced reload after another save shows
// the new one.
#include "DevServerSession.h"
#include "core/AuthManager.h"
#include "core/FlowServiceFixture.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "dashboard/DashboardModel.h"
#include "support/TestHome.h"

#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow newFlow(const QString &name)
{
    SavedFlow flow;
    flow.name = name;
    flow.format = QStringLiteral("Policy");
    flow.flowData = {{QStringLiteral("1AC"), QStringLiteral("1NC")}};
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    flow.lastModified = flow.dateCreated;
    return flow;
}

QStringList names(const QList<SavedFlow> &flows)
{
    QStringList out;
    for (const SavedFlow &flow : flows)
        out << flow.name;
    out.sort();
    return out;
}

} // namespace

class DashboardJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    DevServerProcess m_server;

    // The signed-in user's id, or empty.
    QString registerAndSignIn(AuthManager &manager, const QString &email)
    {
        if (registerWithClient(m_server, email).isEmpty() || !signInWithClient(manager, email))
            return {};
        return manager.authState().userId;
    }

    // Waits until the server itself lists `count` flows, so the dashboard's
    // reload reads what was uploaded rather than racing the upload.
    bool serverLists(int count)
    {
        return waitUntil(
            [&] {
                Collected<std::optional<QList<SavedFlow>>, std::optional<QString>> listed;
                VeruRazaraz::shared().fetchFlows(QStringLiteral("Policy"), listed.callback());
                if (!listed.wait(20000))
                    return false;
                const auto flows = std::get<0>(listed.last());
                return flows && flows->size() == count;
            },
            20000);
    }

private slots:
    void init() { startDevServerSession(m_home, m_server); }
    void cleanup() { stopDevServerSession(m_home, m_server); }

    void listsSavedFlowsAndRefreshShowsANewOne()
    {
        // GIVEN a signed-in user with two flows on the server
        AuthManager manager;
        const QString uid = registerAndSignIn(manager, QStringLiteral("dash@example.org"));
        QVERIFY(!uid.isEmpty());
        QVERIFY(saveToServer(newFlow(QStringLiteral("Round 1 vs Lincoln")), uid));
        QVERIFY(saveToServer(newFlow(QStringLiteral("Round 2 vs Harrison")), uid));
        QVERIFY(serverLists(2));

        // WHEN the dashboard comes on screen
        DashboardModel model(DashboardModel::sharedServices(manager));
        QCOMPARE(model.accountKey(), uid);
        model.appear();

        // THEN it lists both
        QVERIFY(waitUntil([&] { return !model.isLoadingFlows() && model.recentFlows().size() == 2; }, 20000));
        QCOMPARE(names(model.recentFlows()),
                 (QStringList{QStringLiteral("Round 1 vs Lincoln"), QStringLiteral("Round 2 vs Harrison")}));

        // WHEN another flow is saved and the list is reloaded
        QVERIFY(saveToServer(newFlow(QStringLiteral("Quarterfinal")), uid));
        QVERIFY(serverLists(3));
        bool done = false;
        model.refreshFlows([&] { done = true; });

        // THEN the new one is listed
        QVERIFY(waitUntil([&] { return done; }, 20000));
        QCOMPARE(model.recentFlows().size(), 3);
        QVERIFY(names(model.recentFlows()).contains(QStringLiteral("Quarterfinal")));
    }
};

QTEST_GUILESS_MAIN(DashboardJourney)
#include "tst_dashboardjourney.moc"
