// The flow list's query: stars as stored per account, scopes, search over
// names and cell text, the sort orders, and the numbered index builds.
#include "DashboardFakes.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/FlowListQuery.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <random>

using namespace qs;
using namespace qs::test;
using namespace qs::flowquery;

namespace {

SavedFlow flow(const QString &name, int minutesAgo = 0, const QString &format = QStringLiteral("Policy"))
{
    SavedFlow f;
    f.name = name;
    f.format = format;
    f.owner = QStringLiteral("owner-1");
    f.lastModified = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return f;
}

QStringList names(const QList<SavedFlow> &flows)
{
    QStringList out;
    for (const SavedFlow &f : flows)
        out << f.name;
    return out;
}

QByteArray starsJson(const QStringList &entries)
{
    return QJsonDocument(QJsonArray::fromStringList(entries)).toJson();
}

const QString kIdA = QStringLiteral("11111111-1111-1111-1111-111111111111");
const QString kIdB = QStringLiteral("22222222-2222-2222-2222-222222222222");
const QString kIdC = QStringLiteral("33333333-3333-3333-3333-333333333333");
const QString kIdD = QStringLiteral("44444444-4444-4444-4444-444444444444");

} // namespace

class FlowListQueryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QList<DashboardModel::FlowListCompletion> m_fetches;
    QList<std::function<void()>> m_backgroundWork;
    FakeFlowBackend m_backend;

    std::unique_ptr<DashboardModel> makeModel()
    {
        DashboardModel::Services services;
        services.fetchFlows = [this](bool, DashboardModel::FlowListCompletion done) { m_fetches.append(std::move(done)); };
        services.pendingSyncIds = [] { return QSet<QUuid>(); };
        services.schedule = [](int, QObject *, std::function<void()> work) { work(); };
        services.userId = [] { return std::optional<QString>(QStringLiteral("user-1")); };
        services.profile = [] { return std::optional<UserProfile>(); };
        services.background = [this](std::function<void()> work) { m_backgroundWork.append(std::move(work)); };
        services.flowOps = m_backend.services();
        return std::make_unique<DashboardModel>(std::move(services));
    }

    void answer(const QList<SavedFlow> &flows)
    {
        m_fetches.takeFirst()(flows, std::nullopt);
        settle();
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fetches.clear();
        m_backgroundWork.clear();
    }
    void cleanup() { m_home.reset(); }

    void storedStarsAreValidated_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("stars");
        QTest::newRow("only the first three of five")
            << starsJson({kIdA, kIdB, kIdC, kIdD, kIdA}) << QStringList{kIdA, kIdB, kIdC};
        QTest::newRow("a bad first entry is dropped, the fourth never read")
            << starsJson({QStringLiteral("nope"), kIdB, kIdC, kIdD}) << QStringList{kIdB, kIdC};
        QTest::newRow("65 bytes is too long") << starsJson({kIdA + QString(29, u'x'), kIdB}) << QStringList{kIdB};
        QTest::newRow("lower case is kept") << starsJson({kIdA.toLower()}) << QStringList{kIdA.toLower()};
        QTest::newRow("not an array") << QByteArray("{\"a\":1}") << QStringList();
        QTest::newRow("not strings") << QByteArray("[1,2]") << QStringList();
        QTest::newRow("over 4096 bytes") << (QByteArray("[\"") + QByteArray(5000, 'a') + "\"]") << QStringList();
        QTest::newRow("empty") << QByteArray() << QStringList();
    }
    void storedStarsAreValidated()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, stars);
        QCOMPARE(decodeStars(stored), stars);
    }

    void starringPerAccountWithMigrationAndLimit()
    {
        // GIVEN stars under the legacy shared key from an older version
        UserDefaults &defaults = UserDefaults::standard();
        (void)defaults.set(kLegacyPinnedKey, encodeStars({kIdA}));
        auto model = makeModel();
        model->appear();
        // THEN they move to the account's own key once
        QCOMPARE(model->pinnedFlowIds(), QStringList{kIdA});
        QVERIFY(!defaults.contains(kLegacyPinnedKey));
        QCOMPARE(defaults.data(QStringLiteral("pinnedFlowIds.user-1")).value_or(QByteArray()), encodeStars({kIdA}));

        SavedFlow a = flow(QStringLiteral("A")), b = flow(QStringLiteral("B")), c = flow(QStringLiteral("C")),
                  d = flow(QStringLiteral("D"));
        a.id = QUuid::fromString(kIdA);
        answer({a, b, c, d});
        QSignalSpy errors(model.get(), &DashboardModel::errorRaised);
        model->togglePin(b);
        model->togglePin(c);
        QCOMPARE(model->starredFlowsCount(), 3);
        // A fourth is refused and nothing changes.
        model->togglePin(d);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.last().first().toString(),
                 QStringLiteral("You can star up to 3 flows. Unstar one before adding another."));
        QCOMPARE(model->pinnedFlowIds().size(), 3);
        // Unstarring is never refused; then the fourth fits.
        model->togglePin(a);
        model->togglePin(d);
        QCOMPARE(model->pinnedFlowIds(), (QStringList{starKey(b.id), starKey(c.id), starKey(d.id)}));

        // A star of a flow that left the list does not block a new one.
        model->loadRecentFlows(); // d is gone
        answer({b, c, a});
        model->togglePin(a);
        QCOMPARE(model->pinnedFlowIds(), (QStringList{starKey(b.id), starKey(c.id), starKey(a.id)}));

        // A present but empty per-account value stops any migration.
        (void)defaults.set(QStringLiteral("pinnedFlowIds.user-1"), QByteArray());
        (void)defaults.set(kLegacyPinnedKey, encodeStars({kIdD}));
        model->loadPinnedFlowIds();
        QVERIFY(model->pinnedFlowIds().isEmpty());
        QVERIFY(defaults.contains(kLegacyPinnedKey));
    }

    void scopesAndSharing()
    {
        SavedFlow mine = flow(QStringLiteral("mine"), 1);
        SavedFlow sharedByMe = flow(QStringLiteral("by me"), 2);
        sharedByMe.sharedWith = QStringList{QStringLiteral("x")};
        SavedFlow sharedWithMe = flow(QStringLiteral("with me"), 3);
        sharedWithMe.accessType = QStringLiteral("shared");
        sharedWithMe.isShared = true; // still "with you", never both
        const QList<SavedFlow> all{mine, sharedByMe, sharedWithMe};
        QCOMPARE(sharedCount(all), 2);
        QCOMPARE(sharedByYouCount(all), 1);
        QCOMPARE(sharedWithYouCount(all), 1);

        Query q;
        q.stars = {starKey(mine.id)};
        const auto scoped = [&](const QString &tab, const QString &scope) {
            q.activeTab = tab;
            q.yourFlowsScope = scope;
            return names(scopedFlows(all, q));
        };
        QCOMPARE(scoped(QStringLiteral("Home"), QStringLiteral("Starred")), names(all));
        QCOMPARE(scoped(QStringLiteral("Starred"), QStringLiteral("All")), QStringList{QStringLiteral("mine")});
        QCOMPARE(scoped(QStringLiteral("Shared"), QStringLiteral("All")), (QStringList{QStringLiteral("by me"), QStringLiteral("with me")}));
        QCOMPARE(scoped(QStringLiteral("YourFlows"), QStringLiteral("Starred")), QStringList{QStringLiteral("mine")});
        QCOMPARE(scoped(QStringLiteral("YourFlows"), QStringLiteral("Shared")).size(), 2);
        // "YourFlows" with the starred chip: its own empty texts, the plain title.
        QCOMPARE(sectionTitle(QStringLiteral("YourFlows")), QStringLiteral("Flows"));
        QCOMPARE(emptyStateFor(QStringLiteral("YourFlows"), QStringLiteral("Starred"))->title, QStringLiteral("No starred flows"));
        QVERIFY(!isSharedScopeActive(QStringLiteral("YourFlows"), QStringLiteral("Starred")));
        QVERIFY(isSharedScopeActive(QStringLiteral("YourFlows"), QStringLiteral("Shared")));
        QVERIFY(!emptyStateFor(QStringLiteral("Home"), QStringLiteral("Shared")));
    }

    void searchUsesTheIndexOnlyOnceBuilt()
    {
        auto model = makeModel();
        SavedFlow rich = flow(QStringLiteral("Round 1"));
        rich.flowData = {{QStringLiteral("{\\rtf1\\ansi Nuclear {\\b deterrence} fails}"), QStringLiteral("plain")}};
        SavedFlow other = flow(QStringLiteral("Round 2"), 5);
        model->loadRecentFlows();
        answer({rich, other});
        model->setSearchText(QStringLiteral("deterrence"));
        // Before the index is built only names, formats and owners match.
        QVERIFY(model->filteredFlows().isEmpty());
        QCOMPARE(m_backgroundWork.size(), 1);
        m_backgroundWork.takeFirst()();
        settle();
        QCOMPARE(names(model->filteredFlows()), QStringList{QStringLiteral("Round 1")});
        // The text is one piece, spaces included, and is not trimmed.
        model->setSearchText(QStringLiteral("deterrence "));
        QCOMPARE(names(model->filteredFlows()), QStringList{QStringLiteral("Round 1")});
        model->setSearchText(QStringLiteral("nuclear fails"));
        QVERIFY(model->filteredFlows().isEmpty());
        model->setSearchText(QStringLiteral("OWNER-1"));
        QCOMPARE(model->filteredFlows().size(), 2);
    }

    void onlyTheNewestIndexBuildApplies()
    {
        // GIVEN two builds whose work finishes in the opposite order
        QList<std::function<void()>> held;
        SearchIndexBuilder builder(nullptr, [&](std::function<void()> work) { held.append(std::move(work)); });
        QSignalSpy built(&builder, &SearchIndexBuilder::indexBuilt);
        SavedFlow old = flow(QStringLiteral("previous account"));
        old.flowData = {{QStringLiteral("stale")}};
        SavedFlow fresh = flow(QStringLiteral("current"));
        fresh.flowData = {{QStringLiteral("fresh")}};
        builder.rebuild({old});
        builder.rebuild({fresh});
        held[1]();
        settle();
        held[0]();
        settle();
        // THEN the older build's late result never replaces the newer one
        QCOMPARE(built.count(), 1);
        const auto index = built.last().first().value<SearchIndex>();
        QCOMPARE(index.value(fresh.id), QStringLiteral("fresh"));
        QVERIFY(!index.contains(old.id));
    }

    void sortOrders()
    {
        // Formats that differ only in case sort together, newest first; the
        // result does not depend on the input order.
        QList<SavedFlow> flows{flow(QStringLiteral("p1"), 30, QStringLiteral("policy custom")),
                               flow(QStringLiteral("LD"), 5, QStringLiteral("Lincoln-Douglas")),
                               flow(QStringLiteral("p2"), 10, QStringLiteral("Policy Custom")),
                               flow(QStringLiteral("p3"), 20, QStringLiteral("policy custom")),
                               flow(QStringLiteral("PF"), 1, QStringLiteral("Public Forum - PF"))};
        const QStringList expected{QStringLiteral("LD"), QStringLiteral("p2"), QStringLiteral("p3"),
                                   QStringLiteral("p1"), QStringLiteral("PF")};
        std::mt19937 shuffle(7);
        for (int round = 0; round < 20; ++round) {
            std::shuffle(flows.begin(), flows.end(), shuffle);
            QCOMPARE(names(flowquery::sortFlows(flows, SortOption::format)), expected);
        }
        // Names ignore case; equal names keep their input order.
        const QList<SavedFlow> named{flow(QStringLiteral("beta"), 1), flow(QStringLiteral("Alpha"), 2),
                                     flow(QStringLiteral("alpha"), 3)};
        QCOMPARE(names(flowquery::sortFlows(named, SortOption::name)),
                 (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta")}));
        QCOMPARE(names(flowquery::sortFlows(named, SortOption::lastModified)),
                 (QStringList{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("alpha")}));
    }
};

QTEST_GUILESS_MAIN(FlowListQueryTest)
#include "tst_flowlistquery.moc"
