// The home page's coach posts: reading "/team/posts" from a real loopback
// backend, hidden posts per user and team, answers fenced to the account
// they were asked for, and the one-time check for a new coach post.
#include "core/BackendTestFixture.h"

#include "dashboard/TeamHomeInfo.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include <QTest>

using namespace qs;
using namespace qs::dashboard;
using qs::test::LoopbackHttpServer;
using qs::test::Reply;

namespace {

TeamPost post(const QString &id, std::optional<double> createdAt = std::nullopt)
{
    TeamPost p;
    p.id = id;
    if (createdAt)
        p.createdAt = QDateTime::fromMSecsSinceEpoch(qint64(*createdAt * 1000), Qt::UTC);
    return p;
}

// Fetches answered by the test, in the order they were asked.
struct HeldFetches {
    QList<TeamPostsCompletion> pending;
    std::function<void(TeamPostsCompletion)> service()
    {
        return [this](TeamPostsCompletion done) { pending.append(std::move(done)); };
    }
    void answer(int index, std::optional<QList<TeamPost>> posts)
    {
        pending[index](std::move(posts), std::nullopt);
    }
};

} // namespace

class TeamHomeInfoTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qs::test::TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;

private slots:
    void init()
    {
        QVERIFY(qs::test::startClientBackend(m_home, m_server));
    }
    void cleanup() { qs::test::tearDownClient(m_server, m_home); }

    void fetchReadsPostsFromTheBackend_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<int>("count");
        QTest::newRow("posts") << 200
                               << QByteArray(R"({"posts":[{"id":"p1","title":"Regionals","createdAt":1765000000,)"
                                             R"("createdByName":"Coach"},{"id":"p2","pinned":true}]})")
                               << true << 2;
        QTest::newRow("no post list") << 200 << QByteArray(R"({"items":[]})") << true << 0;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << true << 0;
        QTest::newRow("one bad post") << 200 << QByteArray(R"({"posts":[{"id":"p1"},{"title":"no id"}]})") << true
                                      << 0;
        QTest::newRow("refused") << 403 << QByteArray(R"({"error":"not_in_team"})") << false << 0;
    }
    void fetchReadsPostsFromTheBackend()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QByteArray payload = QByteArray(R"({"sub":"u1"})").toBase64(QByteArray::Base64UrlEncoding
                                                                         | QByteArray::OmitTrailingEquals);
        QVERIFY(Keychain::write(Keychain::Service, QStringLiteral("authToken"), "e30." + payload + ".sig").ok());
        m_server->route("GET", "/team/posts", Reply{.status = status, .body = body});

        std::optional<std::pair<std::optional<QList<TeamPost>>, std::optional<QString>>> outcome;
        fetchTeamPosts(VeruRazaraz::shared(), 0, [&outcome](std::optional<QList<TeamPost>> posts,
                                                            std::optional<QString> message) {
            dispatch::toMain([&outcome, posts, message] { outcome.emplace(posts, message); });
        });
        QVERIFY(qs::test::waitUntil([&] { return outcome.has_value(); }));
        QTEST(outcome->first.has_value(), "delivered");
        if (outcome->first) {
            QTEST(int(outcome->first->size()), "count");
            QVERIFY(!outcome->second);
        } else {
            QVERIFY(outcome->second.has_value());
        }
        QCOMPARE(m_server->requestCount("/team/posts"), 1);
    }

    void hiddenKeyNamesUserAndTeam_data()
    {
        QTest::addColumn<std::optional<QString>>("user");
        QTest::addColumn<std::optional<QString>>("team");
        QTest::addColumn<QString>("key");
        QTest::newRow("both") << std::optional<QString>("u42") << std::optional<QString>("t7")
                              << "quillstone.home.hiddenTournamentInfo.u42.t7";
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>()
                                 << "quillstone.home.hiddenTournamentInfo.me.no-team";
    }
    void hiddenKeyNamesUserAndTeam()
    {
        QFETCH(std::optional<QString>, user);
        QFETCH(std::optional<QString>, team);
        QTEST(hiddenPostsKey(user, team), "key");
    }

    void storedHiddenIdsAreBounded()
    {
        QVERIFY(readHiddenPosts(QVariant(QStringLiteral("p1"))).isEmpty());
        QVERIFY(readHiddenPosts(QVariantList{QStringLiteral("p1"), 7}).isEmpty());
        const QString tooLong(257, u'x');
        QCOMPARE(readHiddenPosts(QStringList{QStringLiteral("p1"), tooLong, QString()}),
                 (QSet<QString>{QStringLiteral("p1"), QString()}));
        QStringList many;
        for (int i = 0; i < kMaxHiddenPosts + 5; ++i)
            many << QStringLiteral("id%1").arg(i, 5, 10, QChar(u'0'));
        QCOMPARE(readHiddenPosts(many).size(), kMaxHiddenPosts);
        QVERIFY(!readHiddenPosts(many).contains(many.last())); // only the first 4096 are read

        // Writing keeps the ids that sort last.
        QSet<QString> full(many.begin(), many.begin() + kMaxHiddenPosts);
        full.insert(QStringLiteral("zz"));
        full.insert(tooLong);
        const QStringList kept = normalisedHiddenPosts(full);
        QCOMPARE(kept.size(), kMaxHiddenPosts);
        QCOMPARE(kept.first(), many.at(1));
        QCOMPARE(kept.last(), QStringLiteral("zz"));
    }

    void hidingIsRememberedPerUserAndTeam()
    {
        HeldFetches fetches;
        QString team = QStringLiteral("t7");
        TeamHomeInfoState state({fetches.service(), [] { return std::optional<QString>("u42"); },
                                 [&team] { return std::optional<QString>(team); }});
        state.appear();
        QVERIFY(state.loading());
        fetches.answer(0, QList<TeamPost>{post("p1"), post("p2")});
        QTRY_VERIFY(!state.loading());
        state.hide(post("p1"));
        QCOMPARE(state.visiblePosts().size(), 1);
        QCOMPARE(UserDefaults::standard().stringList(QStringLiteral("quillstone.home.hiddenTournamentInfo.u42.t7")),
                 std::optional<QStringList>(QStringList{QStringLiteral("p1")}));

        // A post id too long to keep cannot stay hidden.
        const TeamPost longId = post(QString(300, u'q'));
        state.hide(longId);
        QVERIFY(!state.hiddenPostIds().contains(longId.id));

        // Another team starts with nothing hidden and fetches its own posts.
        team = QStringLiteral("t8");
        state.accountChanged();
        QVERIFY(state.posts().isEmpty());
        QVERIFY(state.hiddenPostIds().isEmpty());
        QCOMPARE(fetches.pending.size(), 2);
    }

    void answersApplyOnlyToTheirAccountAndRequest()
    {
        HeldFetches fetches;
        QString user = QStringLiteral("u1");
        TeamHomeInfoState state({fetches.service(), [&user] { return std::optional<QString>(user); },
                                 [] { return std::optional<QString>("t1"); }});
        state.appear();
        state.reload(); // overlapping reload
        fetches.answer(1, QList<TeamPost>{post("newer")});
        fetches.answer(0, QList<TeamPost>{post("older")});
        QTRY_VERIFY(!state.loading());
        QTest::qWait(20);
        QCOMPARE(state.posts().size(), 1);
        QCOMPARE(state.posts().first().id, QStringLiteral("newer"));

        // The previous account's answer lands after a switch: dropped.
        state.reload();
        user = QStringLiteral("u2");
        state.accountChanged();
        fetches.answer(2, QList<TeamPost>{post("u1 post")});
        QTest::qWait(20);
        QVERIFY(state.posts().isEmpty());
        QVERIFY(state.loading());
        // A failure keeps what is known and ends loading.
        fetches.answer(3, std::nullopt);
        QTRY_VERIFY(!state.loading());
        QVERIFY(state.posts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TeamHomeInfoTest)
#include "tst_teamhomeinfo.moc"
