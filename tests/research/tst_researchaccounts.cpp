#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "research/OpenCaselistAccount.h"
#include "research/RoundScheduleModel.h"
#include "research/SafeKeyComponent.h"
#include "research/TabroomAccount.h"
#include "research/TabroomCredentialStore.h"
#include "research/TabroomOpponentScout.h"
#include "research/TabroomPageModel.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

void storeSecret(const QString &account, const QByteArray &bytes = "secret")
{
    QVERIFY(Keychain::write(Keychain::Service, account, bytes).ok());
}

bool stored(const QString &account)
{
    auto item = Keychain::read(Keychain::Service, account);
    return item && item->has_value();
}

} // namespace

// The research connectors' account-scoped sessions, remembered login and
// scout settings, as account switching and deletion use them.
class ResearchAccountsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanup() { m_home.reset(); }

    void storageNames_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "alice-1_x" << "alice-1_x";
        QTest::newRow("separators replaced") << "a.b/c d@e" << "a_b_c_d_e";
        QTest::newRow("letters of any script kept") << QStringLiteral("zoë日本") << QStringLiteral("zoë日本");
        QTest::newRow("empty") << "" << "unknown";
    }
    void storageNames()
    {
        QFETCH(QString, uid);
        QFETCH(QString, key);
        QCOMPARE(safeKeyComponent(uid), key);
        QCOMPARE(TabroomAccount::storageAccount(uid), QStringLiteral("tabroomSession.") + key);
        QCOMPARE(OpenCaselistAccount::storageAccount(uid), QStringLiteral("openCaselistSession.") + key);
        if (!uid.isEmpty())
            QCOMPARE(TabroomCredentialStore::account(uid), QStringLiteral("tabroomRememberedLogin.") + key);
    }

    void rememberedLoginIsPerAccount()
    {
        QCOMPARE(TabroomCredentialStore::account(std::nullopt), QStringLiteral("tabroomRememberedLogin"));
        QCOMPARE(TabroomCredentialStore::account(QString()), QStringLiteral("tabroomRememberedLogin"));
        storeSecret(TabroomCredentialStore::account(QStringLiteral("alice")), "alice-login");
        storeSecret(TabroomCredentialStore::account(QStringLiteral("bob")), "bob-login");
        QCOMPARE(TabroomCredentialStore::load(QStringLiteral("alice")), std::optional<QByteArray>("alice-login"));

        QVERIFY(TabroomCredentialStore::deleteData(TabroomCredentialStore::account(QStringLiteral("alice"))));
        QVERIFY(!TabroomCredentialStore::load(QStringLiteral("alice")));
        QCOMPARE(TabroomCredentialStore::load(QStringLiteral("bob")), std::optional<QByteArray>("bob-login"));
    }

    void sessionsFollowTheApplicationAccount()
    {
        auto &tabroom = TabroomAccount::shared();
        auto &caselist = OpenCaselistAccount::shared();
        storeSecret(TabroomAccount::storageAccount("alice"));
        storeSecret(OpenCaselistAccount::storageAccount("alice"));

        tabroom.activateUser("alice", std::nullopt);
        caselist.activateUser("alice", std::nullopt);
        QVERIFY(tabroom.isConnected());
        QVERIFY(caselist.isConnected());
        QCOMPARE(tabroom.activeUserID(), std::optional<QString>("alice"));

        // Another account never sees alice's session.
        tabroom.activateUser("bob", QStringLiteral("alice"));
        caselist.activateUser("bob", QStringLiteral("alice"));
        QVERIFY(!tabroom.isConnected());
        QVERIFY(!caselist.isConnected());
        QVERIFY(stored(TabroomAccount::storageAccount("alice")));

        // Signing out deletes only the active account's session and marks it.
        tabroom.activateUser("alice", std::nullopt);
        caselist.activateUser("alice", std::nullopt);
        storeSecret(TabroomAccount::storageAccount("bob"));
        QSignalSpy pageReset(&TabroomPageModel::shared(), &TabroomPageModel::stateReset);
        QSignalSpy scoutReset(&TabroomOpponentScout::shared(), &TabroomOpponentScout::stateReset);
        QSignalSpy scheduleReset(&RoundScheduleModel::shared(), &RoundScheduleModel::stateReset);
        tabroom.signOut();
        caselist.signOut();
        QVERIFY(!tabroom.isConnected());
        QVERIFY(!caselist.isConnected());
        QVERIFY(!stored(TabroomAccount::storageAccount("alice")));
        QVERIFY(!stored(OpenCaselistAccount::storageAccount("alice")));
        QVERIFY(stored(TabroomAccount::storageAccount("bob")));
        QVERIFY(UserDefaults::standard().boolValue(TabroomAccount::explicitSignOutKey("alice")));
        QVERIFY(UserDefaults::standard().boolValue(OpenCaselistAccount::explicitSignOutKey("alice")));
        QCOMPARE(pageReset.size(), 1);
        QCOMPARE(scoutReset.size(), 1);
        QCOMPARE(scheduleReset.size(), 1);
    }

    void opponentScoutWipeRemovesOnlyThatAccount()
    {
        auto &defaults = UserDefaults::standard();
        for (const QString &uid : {QStringLiteral("alice"), QStringLiteral("bob")}) {
            defaults.set(TabroomOpponentScout::enabledKey(uid), true);
            defaults.set(TabroomOpponentScout::seenKey(uid), QStringLiteral("r1"));
            defaults.set(TabroomOpponentScout::cacheKey(uid), QByteArray("brief"));
        }
        QVERIFY(TabroomOpponentScout::enabledKey("alice").startsWith("quillstone.tabroom.opponentScout.enabled."));
        QVERIFY(TabroomOpponentScout::seenKey("alice").startsWith("quillstone.tabroom.opponentScout.seen."));
        QVERIFY(!TabroomOpponentScout::enabledKey("alice").contains("alice"));

        QSignalSpy reset(&TabroomOpponentScout::shared(), &TabroomOpponentScout::stateReset);
        TabroomOpponentScout::shared().wipeLocalData("alice");
        QCOMPARE(reset.size(), 1);
        QVERIFY(!defaults.contains(TabroomOpponentScout::enabledKey("alice")));
        QVERIFY(!defaults.contains(TabroomOpponentScout::seenKey("alice")));
        QVERIFY(!defaults.contains(TabroomOpponentScout::cacheKey("alice")));
        QVERIFY(defaults.contains(TabroomOpponentScout::enabledKey("bob")));
        QVERIFY(defaults.contains(TabroomOpponentScout::cacheKey("bob")));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(ResearchAccountsTest)
#include "tst_researchaccounts.moc"
