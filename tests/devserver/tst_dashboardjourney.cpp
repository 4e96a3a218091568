// A signed-in dashboard against the development backend: it lists the
// flows saved on the server, and a forced reload after another save shows
// the new one.
#include "DevServerFixture.h"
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

const QString kPassword = QStringLiteral("correct horse battery");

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

    QString registerAndSignIn(AuthManager &manager, const QString &email)
    {
        VeruRazaraz &client = VeruRazaraz::shared();
        auto [challenge, message] = awaitTask(client.requestRegistration(email));
        if (!challenge)
            return {};
        const QString code = m_server.code(email, QStringLiteral("registration"));
        Result<QString> registered = awaitTask(client.verifyRegistration(email, kPassword, *challenge, code, true));
        if (!registered)
            return {};
        Result<QString> token = awaitTask(client.login(email, kPassword, true));
        if (!token)
            return {};
        QCoro::waitFor(manager.establishSessionFromLogin(*token));
        return manager.authState().isAuthenticated() ? manager.authState().userId : QString();
    }

    bool save(const SavedFlow &flow, const QString &uid)
    {
        Collected<bool, std::optional<QString>> saved;
        VeruRazaraz::shared().saveFlow(flow, uid, false, saved.callback());
        return saved.wait(20000) && std::get<0>(saved.last());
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
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
        QVERIFY2(m_server.start(m_home->path() + QStringLiteral("/devserver")), qPrintable(m_server.output()));
        useBackend(m_server.origin());
        SyncManager::shared().setFallbackProbeURLs({QUrl(m_server.origin())});
        SyncManager::shared().setOnline(true);
    }

    void cleanup()
    {
        VeruRazaraz::resetSharedForTesting();
        m_server.stop();
        m_home.reset();
    }

    void listsSavedFlowsAndRefreshShowsANewOne()
    {
        // GIVEN a signed-in user with two flows on the server
        AuthManager manager;
        const QString uid = registerAndSignIn(manager, QStringLiteral("dash@example.org"));
        QVERIFY(!uid.isEmpty());
        QVERIFY(save(newFlow(QStringLiteral("Round 1 vs Lincoln")), uid));
        QVERIFY(save(newFlow(QStringLiteral("Round 2 vs Harrison")), uid));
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
        QVERIFY(save(newFlow(QStringLiteral("Quarterfinal")), uid));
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
