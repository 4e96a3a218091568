#include "AuthTestFixture.h"

#include "app/ApplicationHooks.h"
#include "core/AuthManager.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/UserDefaults.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <mutex>

Q_DECLARE_METATYPE(qs::test::Reply)
Q_DECLARE_METATYPE(qs::ProfilePhotoUpdate)
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace qs;
using namespace qs::test;

namespace {

struct ProfileReport {
    std::mutex lock;
    bool done = false;
    std::optional<UserProfile> profile;
    std::optional<QString> error;
};

QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

const QString kDisplayNameKey = QStringLiteral("userDisplayName");

} // namespace

class ProfileTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        installApplicationHooks();
        QVERIFY(startHomeWithBackend(m_home, m_server, true));
    }

    void cleanup()
    {
        tearDownClient(m_server, m_home);
    }

    // The whole body decodes or nothing does; the caller gets the reason.
    void fetchDecodesWholeBody_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("errorPrefix");

        QTest::newRow("every field")
            << jsonReply("{\"displayName\":\"Ana\",\"photoUrl\":\"https://p/a.png\","
                         "\"email\":\"ana@example.org\",\"accentID\":\"teal\",\"startupTab\":\"flows\","
                         "\"emailVerified\":true,\"teamId\":\"t1\",\"teamName\":\"Lincoln\",\"isCoach\":false,"
                         "\"tabroomEnabled\":true,\"opencaselistEnabled\":false,\"aiEnabled\":true,"
                         "\"researchEnabled\":true,\"aiSearchEnabled\":false}")
            << true << "Ana" << "";
        QTest::newRow("nulls and unknown keys") << jsonReply(R"({"displayName":null,"isCoach":null,"extra":[1]})")
                                                << true << "" << "";
        QTest::newRow("empty object") << jsonReply("{}") << true << "" << "";
        QTest::newRow("number as display name") << jsonReply(R"({"displayName":42})") << false << ""
                                                << "Failed to parse profile: ";
        QTest::newRow("string as flag") << jsonReply(R"({"displayName":"Ana","isCoach":"yes"})") << false << ""
                                        << "Failed to parse profile: ";
        QTest::newRow("array at top level") << jsonReply("[]") << false << "" << "Failed to parse profile: ";
        QTest::newRow("not JSON") << Reply{.body = "<html>ok</html>"} << false << "" << "Failed to parse profile: ";
        QTest::newRow("error reply") << jsonReply(R"({"error":"no_profile"})", 404) << false << ""
                                     << "no_profile";
    }

    void fetchDecodesWholeBody()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, decodes);
        QFETCH(QString, displayName);
        QFETCH(QString, errorPrefix);
        m_server->route("GET", "/get_profile", reply);

        auto report = std::make_shared<ProfileReport>();
        VeruRazaraz::shared().getUserProfile([report](std::optional<UserProfile> p, std::optional<QString> e) {
            std::lock_guard lock(report->lock);
            report->done = true;
            report->profile = std::move(p);
            report->error = std::move(e);
        });
        QVERIFY(waitUntil([&] {
            std::lock_guard lock(report->lock);
            return report->done;
        }));

        std::lock_guard lock(report->lock);
        QCOMPARE(report->profile.has_value(), decodes);
        QCOMPARE(report->error.has_value(), !decodes);
        if (decodes)
            QCOMPARE(report->profile->displayName.value_or(QString()), displayName);
        else
            QVERIFY2(report->error->startsWith(errorPrefix), qPrintable(*report->error));
    }

    // GIVEN a signed-in account with its cache ready
    // WHEN a profile arrives
    // THEN it is published, cached for offline starts and names the user.
    void loadAppliesProfile_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expectedName");

        QTest::newRow("name trimmed") << QByteArray("{\"displayName\":\"  Ana Diaz \\n\",\"email\":\"a@x.org\"}")
                                      << "Ana Diaz";
        QTest::newRow("blank name falls back to e-mail")
            << QByteArray(R"({"displayName":"   ","email":"ana@example.org"})") << "ana";
        QTest::newRow("empty pieces of the address skipped") << QByteArray(R"({"email":"@@bo@x"})") << "bo";
        QTest::newRow("neither keeps the stored name") << QByteArray("{\"photoUrl\":\"https://p/x.png\"}")
                                                       << "Earlier";
    }

    void loadAppliesProfile()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expectedName);
        m_server->route("GET", "/get_profile", jsonReply(body));
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        QVERIFY(QCoro::waitFor(LocalCacheManager::shared().activateUser(QStringLiteral("u1"), std::nullopt)));
        UserDefaults::standard().set(kDisplayNameKey, QStringLiteral("Earlier"));

        AuthManager manager;
        manager.loadUserProfile();
        QVERIFY(waitUntil([&] { return manager.userProfile().has_value(); }));

        const UserProfile expected = UserProfile::decode(body).value();
        QCOMPARE(*manager.userProfile(), expected);
        QCOMPARE(UserDefaults::standard().string(kDisplayNameKey).value_or(QString()), expectedName);
        const std::optional<CachedUserProfile> cached = LocalCacheManager::shared().getCachedUserProfile();
        QVERIFY(cached);
        QCOMPARE(cached->displayName, expected.displayName);
        QCOMPARE(cached->photoUrl, expected.photoUrl);
        QCOMPARE(cached->email, expected.email);
    }

    void failedLoadKeepsEarlierProfile()
    {
        m_server->route("GET", "/get_profile", jsonReply(R"({"displayName":"Ana"})"));
        AuthManager manager;
        manager.loadUserProfile();
        QVERIFY(waitUntil([&] { return manager.userProfile().has_value(); }));

        m_server->route("GET", "/get_profile", jsonReply(R"({"displayName":7})"));
        manager.loadUserProfile();
        QVERIFY(m_server->waitForRequests(2));
        QTest::qWait(100);
        QCOMPARE(manager.userProfile()->displayName, std::optional<QString>(QStringLiteral("Ana")));
        QCOMPARE(UserDefaults::standard().string(kDisplayNameKey), std::optional<QString>(QStringLiteral("Ana")));
    }

    // A load asked for "no account" must not land on an account that
    // signed in while it was on the way; with still no account it applies.
    void loadIsDroppedWhenTheAccountChanged_data()
    {
        QTest::addColumn<bool>("signInMeanwhile");
        QTest::newRow("account appeared") << true;
        QTest::newRow("still no account") << false;
    }

    void loadIsDroppedWhenTheAccountChanged()
    {
        QFETCH(bool, signInMeanwhile);
        Reply slow = jsonReply(R"({"displayName":"Late"})");
        slow.delayMs = 300;
        m_server->route("GET", "/get_profile", slow);

        AuthManager manager;
        manager.loadUserProfile();
        if (signInMeanwhile)
            storeSessionToken(tokenFor(QStringLiteral("u2")));
        QVERIFY(m_server->waitForRequests(1));
        QTest::qWait(600);

        QCOMPARE(manager.userProfile().has_value(), !signInMeanwhile);
        QCOMPARE(UserDefaults::standard().string(kDisplayNameKey).has_value(), !signInMeanwhile);
    }

    void updateSendsOnlyWhatChanges_data()
    {
        QTest::addColumn<std::optional<QString>>("displayName");
        QTest::addColumn<ProfilePhotoUpdate>("photo");
        QTest::addColumn<QByteArray>("expectedBody");

        QTest::newRow("name only") << std::optional<QString>(QStringLiteral("Ana")) << ProfilePhotoUpdate::unchanged()
                                   << QByteArray(R"({"displayName":"Ana"})");
        QTest::newRow("remove photo") << std::optional<QString>() << ProfilePhotoUpdate::remove()
                                      << QByteArray(R"({"photoUrl":null})");
        QTest::newRow("set photo and empty name")
            << std::optional<QString>(QString()) << ProfilePhotoUpdate::set(QStringLiteral("https://p/n.png"))
            << QByteArray("{\"displayName\":\"\",\"photoUrl\":\"https://p/n.png\"}");
    }

    // GIVEN a profile already shown
    // WHEN an update succeeds
    // THEN the caller hears first, then the reloaded profile is published.
    void updateSendsOnlyWhatChanges()
    {
        QFETCH(std::optional<QString>, displayName);
        QFETCH(ProfilePhotoUpdate, photo);
        QFETCH(QByteArray, expectedBody);
        m_server->route("POST", "/update_profile", jsonReply(R"({"ok":true})"));
        m_server->route("GET", "/get_profile", jsonReply(R"({"displayName":"Before"})"));

        AuthManager manager;
        manager.loadUserProfile();
        QVERIFY(waitUntil([&] { return manager.userProfile().has_value(); }));
        m_server->route("GET", "/get_profile", jsonReply(R"({"displayName":"After"})"));

        bool called = false;
        bool success = false;
        std::optional<QString> nameSeenByCompletion;
        manager.updateUserProfile(displayName, photo, [&](bool ok, std::optional<QString> error) {
            QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
            QVERIFY(!error);
            called = true;
            success = ok;
            nameSeenByCompletion = manager.userProfile()->displayName;
        });
        QVERIFY(waitUntil([&] { return called; }));
        QVERIFY(success);
        QCOMPARE(nameSeenByCompletion, std::optional<QString>(QStringLiteral("Before")));
        QVERIFY(waitUntil([&] { return manager.userProfile()->displayName == QStringLiteral("After"); }));

        const QList<RecordedRequest> requests = m_server->requests();
        const auto update = std::find_if(requests.begin(), requests.end(),
                                         [](const RecordedRequest &r) { return r.path == "/update_profile"; });
        QVERIFY(update != requests.end());
        QCOMPARE(bodyOf(*update), QJsonDocument::fromJson(expectedBody).object());
    }

    void updateWithNothingToChangeSendsNothing()
    {
        m_server->route("GET", "/get_profile", jsonReply(R"({"displayName":"Ana"})"));

        // The client answers at once, on the calling thread.
        bool clientAnswered = false;
        VeruRazaraz::shared().updateUserProfile(std::nullopt, ProfilePhotoUpdate::unchanged(),
                                                [&](bool ok, std::optional<QString> error) {
                                                    clientAnswered = ok && !error;
                                                });
        QVERIFY(clientAnswered);

        // The manager still reports on the main thread and reloads.
        AuthManager manager;
        bool called = false;
        manager.updateUserProfile(std::nullopt, ProfilePhotoUpdate::unchanged(),
                                  [&](bool ok, std::optional<QString>) { called = ok; });
        QVERIFY(!called);
        QVERIFY(waitUntil([&] { return manager.userProfile().has_value(); }));
        QVERIFY(called);
        QCOMPARE(m_server->requestCount(QStringLiteral("/update_profile")), 0);
    }

    void failedUpdateReportsAndDoesNotReload()
    {
        m_server->route("POST", "/update_profile", jsonReply(R"({"error":"name_taken"})", 409));
        AuthManager manager;
        std::optional<std::pair<bool, std::optional<QString>>> result;
        manager.updateUserProfile(QStringLiteral("Ana"), ProfilePhotoUpdate::unchanged(),
                                  [&](bool ok, std::optional<QString> error) { result = {ok, error}; });
        QVERIFY(waitUntil([&] { return result.has_value(); }));
        QCOMPARE(result->first, false);
        QCOMPARE(result->second, std::optional<QString>(QStringLiteral("name_taken")));
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(QStringLiteral("/get_profile")), 0);
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

QTEST_GUILESS_MAIN(ProfileTest)
#include "tst_profile.moc"
