// The dashboard model driven through hand-run services: list loads and
// forced reloads held until the test answers them, a scheduler the test
// fires, notifications posted on the default centre.
#include "DashboardFakes.h"
#include "dashboard/DashboardModel.h"

#include "core/Constants.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

struct HeldFetch {
    bool force = false;
    DashboardModel::FlowListCompletion completion;
};

struct Scheduled {
    int ms = 0;
    QPointer<QObject> context;
    std::function<void()> work;
};

SavedFlow flow(const QString &name, int minutesAgo = 0)
{
    SavedFlow f;
    f.name = name;
    f.format = QStringLiteral("Policy");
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

} // namespace

class DashboardModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QList<HeldFetch> m_fetches;
    QList<Scheduled> m_scheduled;
    FakeFlowBackend m_backend;
    std::optional<QString> m_uid = QStringLiteral("user-1");

    std::unique_ptr<DashboardModel> makeModel()
    {
        DashboardModel::Services services;
        services.fetchFlows = [this](bool force, DashboardModel::FlowListCompletion done) {
            m_fetches.append({force, std::move(done)});
        };
        services.pendingSyncIds = [] { return QSet<QUuid>(); };
        services.schedule = [this](int ms, QObject *context, std::function<void()> work) {
            m_scheduled.append({ms, context, std::move(work)});
        };
        services.userId = [this] { return m_uid; };
        services.profile = [] { return std::optional<UserProfile>(); };
        services.flowOps = m_backend.services();
        return std::make_unique<DashboardModel>(std::move(services));
    }

    // Answers the held fetch at `index`, then lets the main queue run.
    void answer(int index, const QList<SavedFlow> &flows)
    {
        m_fetches[index].completion(flows, std::nullopt);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void fireScheduled()
    {
        const QList<Scheduled> due = std::exchange(m_scheduled, {});
        for (const Scheduled &s : due) {
            if (s.context)
                s.work();
        }
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fetches.clear();
        m_scheduled.clear();
        m_backend = FakeFlowBackend();
        m_uid = QStringLiteral("user-1");
        DashboardModel::forgetSessionTabState();
    }
    void cleanup() { m_home.reset(); }

    void pagesAndTheirMemory()
    {
        auto model = makeModel();
        QCOMPARE(model->activeTab(), QStringLiteral("Home"));
        model->appear();
        model->setActiveTab(QStringLiteral("no such page"));
        QCOMPARE(model->activeTab(), QStringLiteral("Home"));
        model->setActiveTab(QStringLiteral("Calendar"));
        model.reset();

        // A dashboard rebuilt for the same account returns to the last page.
        auto again = makeModel();
        QCOMPARE(again->activeTab(), QStringLiteral("Home"));
        again->appear();
        QCOMPARE(again->activeTab(), QStringLiteral("Calendar"));

        // Without any user id the memory is kept under "offline_user".
        m_uid.reset();
        QCOMPARE(again->accountKey(), QStringLiteral("offline_user"));

        // After authentication ends, nothing is restored.
        m_uid = QStringLiteral("user-1");
        DashboardModel::forgetSessionTabState();
        auto fresh = makeModel();
        fresh->appear();
        QCOMPARE(fresh->activeTab(), QStringLiteral("Home"));
    }

    void searchIsDebouncedAndClearedAtOnce()
    {
        auto model = makeModel();
        QSignalSpy debounced(model.get(), &DashboardModel::debouncedSearchTextChanged);
        model->setSearchText(QStringLiteral(" "));
        QCOMPARE(model->activeTab(), QStringLiteral("YourFlows")); // one space switches the page
        model->setSearchText(QStringLiteral(" a"));
        model->setSearchText(QStringLiteral(" ab"));
        QCOMPARE(m_scheduled.size(), 3);
        QCOMPARE(m_scheduled.first().ms, 200);
        fireScheduled();
        // Only the last keystroke's debounce applies.
        QCOMPARE(debounced.count(), 1);
        QCOMPARE(model->debouncedSearchText(), QStringLiteral(" ab"));

        model->setSearchText(QStringLiteral(" abc"));
        model->setSearchText(QString());
        QCOMPARE(model->debouncedSearchText(), QString()); // at once
        fireScheduled();
        QCOMPARE(model->debouncedSearchText(), QString()); // the pending one never fires

        // Home clears both texts; another page keeps them.
        model->setSearchText(QStringLiteral("x"));
        fireScheduled();
        model->setActiveTab(QStringLiteral("Library"));
        QCOMPARE(model->searchText(), QStringLiteral("x"));
        model->setSearchText(QStringLiteral("xy"));
        model->setActiveTab(QStringLiteral("Home"));
        QCOMPARE(model->searchText(), QString());
        fireScheduled();
        QCOMPARE(model->debouncedSearchText(), QString());
    }

    void forcedReloadsAreFenced()
    {
        auto model = makeModel();
        model->loadRecentFlows();
        answer(0, {flow(QStringLiteral("A"))});
        QCOMPARE(names(model->recentFlows()), QStringList{QStringLiteral("A")});

        // Two overlapping forced reloads: the older one's late answer is dropped.
        int doneCount = 0;
        model->refreshFlows([&] { ++doneCount; });
        model->refreshFlows([&] { ++doneCount; });
        QVERIFY(m_fetches[1].force && m_fetches[2].force);
        answer(2, {flow(QStringLiteral("newest"))});
        answer(1, {flow(QStringLiteral("older"))});
        QCOMPARE(names(model->recentFlows()), QStringList{QStringLiteral("newest")});
        QCOMPARE(doneCount, 2); // both calls still return

        // A load started after a forced reload wins over it.
        model->refreshFlows();
        model->loadRecentFlows();
        answer(4, {flow(QStringLiteral("load"))});
        answer(3, {flow(QStringLiteral("forced"))});
        QCOMPARE(names(model->recentFlows()), QStringList{QStringLiteral("load")});

        // A reply after the model is gone is dropped without harm.
        model->refreshFlows([&] { ++doneCount; });
        model.reset();
        answer(5, {flow(QStringLiteral("late"))});
        QCOMPARE(doneCount, 2);
    }

    void flowChangesAndOpenById()
    {
        auto model = makeModel();
        model->loadRecentFlows();
        SavedFlow a = flow(QStringLiteral("A"));
        answer(0, {a});

        // A listed flow is replaced in place; an unknown one reloads.
        a.name = QStringLiteral("A renamed");
        NotificationCenter::defaultCenter().post(Notifications::flowsDidChange, QVariant::fromValue(a));
        QVERIFY(waitUntil([&] { return model->recentFlows().first().name == QLatin1String("A renamed"); }));
        QCOMPARE(m_fetches.size(), 1);
        NotificationCenter::defaultCenter().post(Notifications::flowsDidChange, QVariant::fromValue(flow(QStringLiteral("B"))));
        QVERIFY(waitUntil([&] { return m_fetches.size() == 2; }));
        answer(1, {a});

        QSignalSpy opened(model.get(), &DashboardModel::openFlowRequested);
        // Not a UUID: nothing changes, not even the page.
        model->handleOpenFlowById({{QStringLiteral("flowID"), QStringLiteral("not-a-uuid")}});
        model->handleOpenFlowById({{QStringLiteral("flowID"), QVariant(42)}});
        QCOMPARE(model->activeTab(), QStringLiteral("Home"));
        QCOMPARE(opened.count(), 0);
        // Listed: opened at once.
        NotificationCenter::defaultCenter().post(Notifications::qsOpenFlowByID, {},
                                                 {{QStringLiteral("flowID"), a.id.toString(QUuid::WithoutBraces)}});
        QVERIFY(waitUntil([&] { return opened.count() == 1; }));
        QCOMPARE(model->activeTab(), QStringLiteral("YourFlows"));
        // Not listed: a forced reload, then opened only if it brought the flow.
        const SavedFlow c = flow(QStringLiteral("C"));
        model->handleOpenFlowById({{QStringLiteral("flowID"), c.id.toString()}});
        QCOMPARE(m_fetches.size(), 3);
        answer(2, {a, c});
        QCOMPARE(opened.count(), 2);
        QCOMPARE(opened.last().first().value<SavedFlow>().id, c.id);
        model->handleOpenFlowById({{QStringLiteral("flowID"), QUuid::createUuid().toString()}});
        answer(3, {a, c});
        QCOMPARE(opened.count(), 2);
    }

    void newFlowIsIgnoredWhileSetupIsUp()
    {
        auto model = makeModel();
        QSignalSpy requested(model.get(), &DashboardModel::debateSetupRequested);
        (void)UserDefaults::standard().set(QStringLiteral("defaultDebateFormat"), QStringLiteral("LD"));
        QVERIFY(model->presentNewFlow());
        QCOMPARE(model->pendingDebateConfig().baseFormat, BaseDebateFormat::lincolnDouglas);
        QVERIFY(!model->presentNewFlow());
        QVERIFY(!model->presentNewFlowFromTemplate(QStringLiteral("policy")));
        QCOMPARE(requested.count(), 1);

        // Start: the flow is saved; a second request waits until that ends.
        DebateConfiguration config = model->pendingDebateConfig();
        config.topic = QStringLiteral("  Resolved: <b>bold</b>  ");
        model->finishDebateSetup(true, config);
        QVERIFY(model->isCreatingFlow());
        QVERIFY(!model->presentNewFlow());
        QCOMPARE(m_backend.saved.size(), 1);
        QCOMPARE(m_backend.saved.first().name, QStringLiteral("  Resolved: <b>bold</b>  ")); // kept as typed
        QCOMPARE(m_backend.saved.first().owner, QStringLiteral("user-1"));
        QVERIFY(!m_backend.saved.first().flowData.isEmpty());
        QSignalSpy created(model.get(), &DashboardModel::newFlowCreated);
        m_backend.saveDone.last()(true, std::nullopt);
        QVERIFY(waitUntil([&] { return m_backend.fetchDone.size() == 1; }));
        m_backend.fetchDone.last()(m_backend.saved.first(), std::nullopt);
        QVERIFY(waitUntil([&] { return created.count() == 1; }));
        QVERIFY(!model->isCreatingFlow());

        // Covered by Settings or Team, or behind the join dialog: ignored.
        model->setActiveTab(QStringLiteral("Settings"));
        QVERIFY(!model->presentNewFlow());
        model->setActiveTab(QStringLiteral("Home"));
        model->setShowJoinFlowModal(true);
        QVERIFY(!model->presentNewFlow());
        model->setShowJoinFlowModal(false);
        QVERIFY(model->presentNewFlowFromTemplate(QStringLiteral("pf")));
        QCOMPARE(model->pendingDebateConfig().baseFormat, BaseDebateFormat::publicForum);
        model->finishDebateSetup(false, model->pendingDebateConfig());
        QVERIFY(!model->showDebateSetupModal());

        // A save answer after the dashboard is gone is dropped.
        QVERIFY(model->presentNewFlow());
        model->finishDebateSetup(true, model->pendingDebateConfig());
        model.reset();
        m_backend.saveDone.last()(true, std::nullopt);
        QCoreApplication::processEvents();
    }

    void defaultFormatSettingAndPalette()
    {
        QCOMPARE(DashboardModel::baseFormat(QStringLiteral("PF")), std::optional(BaseDebateFormat::publicForum));
        QCOMPARE(DashboardModel::baseFormat(QStringLiteral("Policy")), std::optional(BaseDebateFormat::policy));
        QCOMPARE(DashboardModel::baseFormat(QStringLiteral("pf")), std::nullopt); // exact match only
        QCOMPARE(DashboardModel::baseFormat(std::nullopt), std::nullopt);
        auto model = makeModel();
        const auto actions = model->newFlowPaletteActions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions.first().id, QStringLiteral("new.blank"));
        actions.at(2).action();
        QVERIFY(model->showDebateSetupModal());
        QCOMPARE(model->pendingDebateConfig().baseFormat, BaseDebateFormat::lincolnDouglas);
        // "PF" in upper case is not a built-in template id: it behaves like "blank".
        model->finishDebateSetup(false, model->pendingDebateConfig());
        (void)UserDefaults::standard().set(QStringLiteral("defaultDebateFormat"), QStringLiteral("Policy"));
        QVERIFY(model->presentNewFlowFromTemplate(QStringLiteral("PF")));
        QCOMPARE(model->pendingDebateConfig().baseFormat, BaseDebateFormat::policy);
    }

    void menuPresses()
    {
        auto model = makeModel();
        dashboard::SidebarEntry coach;
        coach.opensCoachConsole = true;
        (void)UserDefaults::standard().set(QStringLiteral("coachConsoleMode"), false);
        model->pressMenuEntry(coach);
        QVERIFY(UserDefaults::standard().boolValue(QStringLiteral("coachConsoleMode")));
        QCOMPARE(model->activeTab(), QStringLiteral("Home"));
        dashboard::SidebarEntry library;
        library.page = QStringLiteral("Library");
        model->pressMenuEntry(library);
        QCOMPARE(model->activeTab(), QStringLiteral("Library"));
    }
};

QTEST_GUILESS_MAIN(DashboardModelTest)
#include "tst_dashboardmodel.moc"
