#include "ai/EvidenceCardHistoryStore.h"
#include "ai/EvidenceCardJobCenter.h"
#include "ai/QuillstoneAIChatStore.h"
#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "platform/UserDefaults.h"
#include "support/TestFiles.h"
#include "support/RunTask.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

// The AI chat store, the card history and the card job centre as account
// activation, switching and deletion use them: where each keeps an account's
// data, what a wipe removes and what it leaves to other accounts.
class AIAccountStoresTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanup()
    {
        QuillstoneAIChatStore::shared().activateUser(QStringLiteral("nobody"), std::nullopt);
        EvidenceCardHistoryStore::shared().activateUser(std::nullopt);
        m_home.reset();
    }

    void chatCacheLocations_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::newRow("plain id") << "alice";
        QTest::newRow("id with path characters") << "../a/b";
        QTest::newRow("padded id shares the trimmed account") << "  alice \n";
    }
    void chatCacheLocations()
    {
        QFETCH(QString, uid);
        const QString component = LocalCacheManager::accountDirectoryComponent(uid);
        const auto file = QuillstoneAIChatStore::cacheFile(uid);
        QVERIFY(file.ok());
        QCOMPARE(*file, files::supportRoot() + QStringLiteral("/AIChats/") + component + QStringLiteral(".json"));
        QCOMPARE(QuillstoneAIChatStore::lastActiveChatKey(uid),
                 QStringLiteral("quillstone.ai.lastActiveChat.") + component);
        const auto history = EvidenceCardHistoryStore::historyFolder(uid);
        QVERIFY(history.ok());
        QCOMPARE(*history, files::supportRoot() + QStringLiteral("/CardCutterHistory/") + component);
        QVERIFY(!component.contains(QLatin1Char('/')));
    }

    void chatStoreActivationAndWipe()
    {
        auto &store = QuillstoneAIChatStore::shared();
        auto &defaults = UserDefaults::standard();
        QVERIFY(writeTestFile(*QuillstoneAIChatStore::cacheFile("alice"), R"({"chats":[{"id":"a1"}]})"));
        QVERIFY(writeTestFile(*QuillstoneAIChatStore::cacheFile("bob"), R"({"chats":[{"id":"b1"}]})"));
        defaults.set(QuillstoneAIChatStore::lastActiveChatKey("alice"), QStringLiteral("a1"));
        defaults.set(QuillstoneAIChatStore::lastActiveChatKey("bob"), QStringLiteral("b1"));

        QSignalSpy changed(&store, &QuillstoneAIChatStore::conversationsChanged);
        store.activateUser("alice", std::nullopt);
        QCOMPARE(store.activeUserID(), std::optional<QString>("alice"));
        QCOMPARE(store.lastActiveChatId(), std::optional<QString>("a1"));
        QVERIFY(store.conversations().is_object());

        // Switching leaves nothing of alice in memory.
        store.activateUser("bob", QStringLiteral("alice"));
        QCOMPARE(store.lastActiveChatId(), std::optional<QString>("b1"));
        QCOMPARE(boost::json::serialize(store.conversations()), std::string(R"({"chats":[{"id":"b1"}]})"));

        // An account without a cache starts empty.
        store.activateUser("carol", std::nullopt);
        QVERIFY(!store.lastActiveChatId());
        QVERIFY(store.conversations().is_null());

        // Wiping an inactive account touches neither memory nor other accounts.
        store.activateUser("bob", std::nullopt);
        QCOMPARE(runTask(store.wipeLocalData("alice")), std::optional<bool>(true));
        QVERIFY(!QFileInfo::exists(*QuillstoneAIChatStore::cacheFile("alice")));
        QVERIFY(!defaults.contains(QuillstoneAIChatStore::lastActiveChatKey("alice")));
        QCOMPARE(store.lastActiveChatId(), std::optional<QString>("b1"));
        QVERIFY(QFileInfo::exists(*QuillstoneAIChatStore::cacheFile("bob")));

        // Wiping the active account clears memory too; a second wipe finds
        // nothing and still succeeds.
        changed.clear();
        QCOMPARE(runTask(store.wipeLocalData("bob")), std::optional<bool>(true));
        QVERIFY(changed.size() >= 1);
        QVERIFY(!store.lastActiveChatId());
        QVERIFY(store.conversations().is_null());
        QVERIFY(!QFileInfo::exists(*QuillstoneAIChatStore::cacheFile("bob")));
        QVERIFY(!defaults.contains(QuillstoneAIChatStore::lastActiveChatKey("bob")));
        QCOMPARE(runTask(store.wipeLocalData("bob")), std::optional<bool>(true));
    }

    void unreadableChatCacheLoadsNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{chats");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableChatCacheLoadsNothing()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(writeTestFile(*QuillstoneAIChatStore::cacheFile("alice"), bytes));
        auto &store = QuillstoneAIChatStore::shared();
        store.activateUser("alice", std::nullopt);
        QVERIFY(store.conversations().is_null());
        // The unreadable file is left for the store to deal with, not deleted.
        QVERIFY(QFileInfo::exists(*QuillstoneAIChatStore::cacheFile("alice")));
    }

    void cardHistoryWipe()
    {
        auto &store = EvidenceCardHistoryStore::shared();
        const QString alice = *EvidenceCardHistoryStore::historyFolder("alice");
        const QString bob = *EvidenceCardHistoryStore::historyFolder("bob");
        QVERIFY(writeTestFile(alice + QStringLiteral("/cards/1.json"), "{}"));
        QVERIFY(writeTestFile(bob + QStringLiteral("/cards/1.json"), "{}"));

        store.activateUser(QStringLiteral("alice"));
        QCOMPARE(store.activeUserID(), std::optional<QString>("alice"));
        QCOMPARE(runTask(store.wipeLocalData("alice")), std::optional<bool>(true));
        QVERIFY(!QFileInfo::exists(alice));
        QVERIFY(QFileInfo::exists(bob + QStringLiteral("/cards/1.json")));
        QVERIFY(!store.persistenceError());
        // Nothing left to remove is a success too.
        QCOMPARE(runTask(store.wipeLocalData("alice")), std::optional<bool>(true));

        store.activateUser(std::nullopt);
        QVERIFY(!store.activeUserID());
    }

    void jobCentreForgetsTheRunningJob()
    {
        auto &centre = EvidenceCardJobCenter::shared();
        centre.beginJob(QStringLiteral("job-1"));
        QCOMPARE(centre.jobID(), std::optional<QString>("job-1"));
        QVERIFY(centre.startedAt().has_value());
        QSignalSpy changed(&centre, &EvidenceCardJobCenter::jobStateChanged);
        centre.resetForAccountChange();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!centre.jobID());
        QVERIFY(!centre.startedAt());
        QVERIFY(!centre.resultCard());
        QCOMPARE(centre.progress(), 0.0);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(AIAccountStoresTest)
#include "tst_aiaccountstores.moc"
