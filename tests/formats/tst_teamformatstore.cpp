#include "core/AuthTestFixture.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "support/RunTask.h"
#include "support/Wait.h"
#include "team/TeamFormatStore.h"

#include <QtTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

QByteArray formatsBody(int count, const QString &prefix = QStringLiteral("f"))
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        list.append(QJsonObject{{"id", prefix + QString::number(i)},
                                {"name", QStringLiteral("Format %1").arg(i)},
                                {"columns", QJsonArray{"1AC", "1NC"}}});
    }
    return QJsonDocument(QJsonObject{{"formats", list}}).toJson(QJsonDocument::Compact);
}

TeamFlowFormat format(const QString &id)
{
    return TeamFlowFormat{id, QStringLiteral("Local ") + id, {QStringLiteral("A")}, {240}, 17, 180,
                          QString(), QStringLiteral("Member"), QString()};
}

} // namespace

class TeamFormatStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QDateTime m_now = QDateTime::currentDateTimeUtc();

    TeamFormatStore &store() { return TeamFormatStore::shared(); }
    bool settled() { return waitUntil([&] { return !store().isLoading() && m_server->requestCount() > 0; }); }
    // Lets a reply that should not come show up if it does.
    static void settle() { QTest::qWait(150); }

private slots:
    void init()
    {
        QVERIFY(startHomeWithBackend(m_home, m_server, false));
        VeruRazaraz::shared().setRetryDelayForTesting(0);
        storeSessionToken(tokenFor(QStringLiteral("user-a")));
        m_now = QDateTime::currentDateTimeUtc();
        store().clear();
        store().setClockForTesting([this] { return m_now; });
    }
    void cleanup()
    {
        store().clear();
        store().setClockForTesting({});
        m_server.reset();
        m_home.reset();
    }

    void fetchIsFreshFor300Seconds()
    {
        m_server->route("GET", "/team/formats", jsonReply(formatsBody(2)));
        store().load(false);
        QVERIFY(waitUntil([&] { return store().formats().size() == 2; }));
        QCOMPARE(store().formats().at(0).id, QStringLiteral("f0"));
        QCOMPARE(store().formats().at(0).rows, 17); // repaired default
        QVERIFY(!store().isStale());

        store().load(false);
        m_now = m_now.addSecs(299);
        store().load(false);
        settle();
        QCOMPARE(m_server->requestCount(QStringLiteral("/team/formats")), 1);

        m_now = m_now.addSecs(2);
        store().load(false);
        QVERIFY(m_server->waitForRequests(2));
        settle(); // the running fetch would block the next one
        store().load(true);
        QVERIFY(m_server->waitForRequests(3));
    }

    void failureKeepsListAndLastSuccessfulLoad()
    {
        m_server->route("GET", "/team/formats", jsonReply(formatsBody(3)));
        store().load(false);
        QVERIFY(waitUntil([&] { return store().formats().size() == 3; }));

        m_server->route("GET", "/team/formats", jsonReply(R"({"error":"forbidden"})", 403));
        store().load(true);
        QVERIFY(waitUntil([&] { return store().isStale(); }));
        QCOMPARE(store().formats().size(), 3);
        QVERIFY(!store().isLoading());

        // Freshness counts from the last successful load: a failed forced
        // fetch does not make the next unforced load fetch again.
        store().load(false);
        settle();
        QCOMPARE(m_server->requestCount(QStringLiteral("/team/formats")), 2);

        // An undecodable reply is a failure too, not an empty list.
        m_server->route("GET", "/team/formats", jsonReply(R"({"formats":[{"name":"no id"}]})"));
        m_now = m_now.addSecs(301);
        store().load(false);
        QVERIFY(m_server->waitForRequests(3));
        settle();
        QCOMPARE(store().formats().size(), 3);
        QVERIFY(store().isStale());
    }

    void listIsCutTo64AndCachedPerAccount()
    {
        m_server->route("GET", "/team/formats", jsonReply(formatsBody(70)));
        store().load(false);
        QVERIFY(waitUntil([&] { return store().formats().size() == 64; }));
        QCOMPARE(store().formats().last().id, QStringLiteral("f63"));

        const auto file = TeamFormatStore::formatsFile(QStringLiteral("user-a"));
        QVERIFY(file.ok());
        const auto snapshot = json::parseObject(files::readBounded(*file, 1 << 20).value());
        QVERIFY(snapshot.ok());
        QCOMPARE(json::stringAt(*snapshot, "ownerUID"), std::optional<QString>(QStringLiteral("user-a")));
        QCOMPARE(snapshot->at("formats").as_array().size(), std::size_t(64));

        // A new format goes first and the list stays at 64; a known id is replaced in place.
        store().upsertLocally(format(QStringLiteral("new")));
        QCOMPARE(store().formats().size(), 64);
        QCOMPARE(store().formats().first().id, QStringLiteral("new"));
        QCOMPARE(store().formats().last().id, QStringLiteral("f62"));
        store().upsertLocally(format(QStringLiteral("f10")));
        QCOMPARE(store().formats().at(11).name, QStringLiteral("Local f10"));
        QCOMPARE(store().formats().size(), 64);
    }

    void accountChangeRestoresThatAccountAndDropsLateReplies()
    {
        // user-b has a cached copy from an earlier session.
        m_server->route("GET", "/team/formats", jsonReply(formatsBody(1, QStringLiteral("b"))));
        storeSessionToken(tokenFor(QStringLiteral("user-b")));
        store().load(false);
        QVERIFY(waitUntil([&] { return store().formats().size() == 1; }));

        // user-a's fetch is slow; the account changes back to user-b meanwhile.
        storeSessionToken(tokenFor(QStringLiteral("user-a")));
        Reply slow = jsonReply(formatsBody(5, QStringLiteral("a")));
        slow.delayMs = 400;
        m_server->route("GET", "/team/formats", slow);
        store().load(false);
        QVERIFY(store().formats().isEmpty());
        QVERIFY(store().isLoading());
        QVERIFY(m_server->waitForRequests(2));

        storeSessionToken(tokenFor(QStringLiteral("user-b")));
        m_server->route("GET", "/team/formats", jsonReply(formatsBody(2, QStringLiteral("b"))));
        store().load(false);
        QCOMPARE(store().formats().size(), 1); // restored from user-b's cache
        QCOMPARE(store().formats().at(0).id, QStringLiteral("b0"));
        QVERIFY(store().isStale());
        QVERIFY(waitUntil([&] { return store().formats().size() == 2 && !store().isStale(); }));
        QTest::qWait(500);
        QCOMPARE(store().formats().size(), 2); // user-a's late reply was dropped
        QCOMPARE(store().formats().at(0).id, QStringLiteral("b0"));

        // Signed out: the list empties and nothing is fetched.
        const int before = m_server->requestCount();
        Keychain::remove(Keychain::Service, QStringLiteral("authToken"));
        store().load(true);
        QVERIFY(store().formats().isEmpty());
        QVERIFY(!store().loadedUID().has_value());
        settle();
        QCOMPARE(m_server->requestCount(), before);
    }

    void deletingTheAccountKeepsItsFileGone_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::newRow("same id") << QStringLiteral("user-a");
        QTest::newRow("id with blanks: same account and folder") << QStringLiteral(" user-a ");
    }
    void deletingTheAccountKeepsItsFileGone()
    {
        QFETCH(QString, uid);
        m_server->route("GET", "/team/formats", jsonReply(formatsBody(2)));
        store().load(false);
        QVERIFY(waitUntil([&] { return store().formats().size() == 2; }));
        const QString file = TeamFormatStore::formatsFile(QStringLiteral("user-a")).value();
        QVERIFY(QFileInfo::exists(file));

        // A fetch is still out when the account's data is deleted.
        Reply slow = jsonReply(formatsBody(3));
        slow.delayMs = 300;
        m_server->route("GET", "/team/formats", slow);
        store().load(true);
        QVERIFY(m_server->waitForRequests(2));
        QCOMPARE(runTask(store().deleteData(uid)), std::optional<bool>(true));
        QVERIFY(store().formats().isEmpty());
        QVERIFY(!QFileInfo::exists(file));

        // Neither the late reply nor a published format writes it back.
        store().upsertLocally(format(QStringLiteral("late")));
        QTest::qWait(600);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(store().formats().size(), 1);
    }

    void decodingRepairsRecords()
    {
        const auto value = json::parse(R"({"id":"x","columns":["  ", "1AC", "", "2NC"],
            "durations":[10, 9000], "rows": 3, "prep_seconds": -4})").value();
        const auto f = TeamFlowFormat::fromJson(value);
        QVERIFY(f.ok());
        QCOMPARE(f->columns, (QStringList{"Speech 1", "1AC", "Speech 3", "2NC"}));
        QCOMPARE(f->durations, (QList<qint64>{15, 3600, 240, 240}));
        QCOMPARE(f->rows, 5);
        QCOMPARE(f->prepSeconds, 0);
        QCOMPARE(f->authorName, QStringLiteral("Member"));
        QCOMPARE(TeamFlowFormat::fromJson(boost::json::value(f->toJson())).value(), f.value());
        QVERIFY(!TeamFlowFormat::fromJson(json::parse(R"({"id":"x","rows":"5"})").value()).ok());
        QVERIFY(!TeamFlowFormat::fromJson(json::parse(R"({"id":"x","columns":[1]})").value()).ok());
    }
};

QTEST_GUILESS_MAIN(TeamFormatStoreTest)
#include "tst_teamformatstore.moc"
