#include "core/LocalCacheManager.h"
#include "library/CaseLibraryStore.h"
#include "library/CaseLibraryWorkspace.h"
#include "library/CloudDocAccount.h"
#include "library/PrepIndex.h"
#include "platform/Files.h"
#include "platform/Keychain.h"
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

// The library store's account folders, the cloud-document accounts' stored
// tokens and the resets an account change runs on the workspace and index.
class LibraryAccountStoresTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanup() { m_home.reset(); }

    void libraryFolders_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "alice" << true;
        QTest::newRow("path characters stay inside") << "../../etc" << true;
        QTest::newRow("long id within a file name") << QString(180, QLatin1Char('a')) << true;
        // Its folder name would pass the file-name limit; cutting it could
        // make two accounts share a folder.
        QTest::newRow("512 bytes") << QString(512, QLatin1Char('a')) << false;
        QTest::newRow("513 bytes") << QString(513, QLatin1Char('a')) << false;
        QTest::newRow("empty") << "" << false;
    }
    void libraryFolders()
    {
        QFETCH(QString, uid);
        QFETCH(bool, valid);
        const auto root = CaseLibraryStore::supportRootDirectory();
        QVERIFY(root.ok());
        QCOMPARE(*root, files::supportRoot());
        const auto dir = CaseLibraryStore::userDirectory(uid);
        QCOMPARE(dir.ok(), valid);
        if (valid)
            QCOMPARE(*dir, *root + QStringLiteral("/users/") + LocalCacheManager::accountDirectoryComponent(uid)
                               + QStringLiteral("/case_library"));
        // Activation refuses what has no folder and creates what has one.
        auto &store = CaseLibraryStore::shared();
        QCOMPARE(runTask(store.activateUser(uid, std::nullopt)), std::optional<bool>(valid));
        if (valid) {
            QVERIFY(QFileInfo(*dir).isDir());
            QCOMPARE(store.activeUserID(), std::optional<QString>(uid));
        }
    }

    void newerActivationWins()
    {
        auto &store = CaseLibraryStore::shared();
        std::optional<bool> first, second;
        auto start = [](std::optional<bool> &slot, QCoro::Task<bool> task) -> QCoro::Task<void> {
            slot = co_await task;
        };
        auto a = start(first, store.activateUser("alice", std::nullopt));
        auto b = start(second, store.activateUser("bob", std::nullopt));
        QVERIFY(waitUntil([&] { return first.has_value() && second.has_value(); }, 20000));
        QVERIFY(!*first);
        QVERIFY(*second);
        QCOMPARE(store.activeUserID(), std::optional<QString>("bob"));
    }

    void libraryWipeRemovesOnlyThatAccount()
    {
        auto &store = CaseLibraryStore::shared();
        const QString alice = *CaseLibraryStore::userDirectory("alice");
        const QString bob = *CaseLibraryStore::userDirectory("bob");
        QVERIFY(writeTestFile(alice + QStringLiteral("/docs/index.plist")));
        QVERIFY(writeTestFile(bob + QStringLiteral("/docs/index.plist")));
        QCOMPARE(runTask(store.wipeLocalData("alice")), std::optional<bool>(true));
        QVERIFY(!QFileInfo::exists(alice));
        QVERIFY(QFileInfo::exists(bob + QStringLiteral("/docs/index.plist")));
        QCOMPARE(runTask(store.wipeLocalData("alice")), std::optional<bool>(true));
    }

    void cloudAccountsKeepOneTokenPerUser_data()
    {
        QTest::addColumn<bool>("google");
        QTest::newRow("google") << true;
        QTest::newRow("microsoft") << false;
    }
    void cloudAccountsKeepOneTokenPerUser()
    {
        QFETCH(bool, google);
        CloudDocAccount &account = google ? CloudDocAccount::google() : CloudDocAccount::microsoft();
        QCOMPARE(account.keychainAccount(),
                 google ? QStringLiteral("googleDocsOAuth") : QStringLiteral("microsoftOneDriveOAuth"));
        QCOMPARE(account.storageAccount("alice"), account.keychainAccount() + QStringLiteral(".alice"));
        QVERIFY(Keychain::write(Keychain::Service, account.storageAccount("alice"), R"({"access_token":"t"})").ok());
        QVERIFY(Keychain::write(Keychain::Service, account.storageAccount("bob"), R"({"access_token":"u"})").ok());
        QVERIFY(Keychain::write(Keychain::Service, account.storageAccount("carol"), R"({"access_token":""})").ok());

        account.activateUser("alice", std::nullopt);
        QVERIFY(account.isConnected());
        account.activateUser("carol", QStringLiteral("alice")); // no usable token
        QVERIFY(!account.isConnected());
        account.activateUser("dave", std::nullopt); // none stored
        QVERIFY(!account.isConnected());

        account.activateUser("alice", std::nullopt);
        QSignalSpy changed(&account, &CloudDocAccount::connectionChanged);
        account.signOut();
        QVERIFY(!account.isConnected());
        QCOMPARE(changed.size(), 1);
        auto aliceToken = Keychain::read(Keychain::Service, account.storageAccount("alice"));
        QVERIFY(aliceToken && !aliceToken->has_value());
        auto bobToken = Keychain::read(Keychain::Service, account.storageAccount("bob"));
        QVERIFY(bobToken && bobToken->has_value());
        account.activateUser("alice", std::nullopt);
        QVERIFY(!account.isConnected());
    }

    void accountChangeEmptiesWorkspaceAndIndex()
    {
        auto &workspace = CaseLibraryWorkspace::shared();
        workspace.registerSession(QStringLiteral("doc-1"));
        workspace.registerSession(QStringLiteral("doc-1"));
        QCOMPARE(workspace.openSessionIDs(), QStringList{QStringLiteral("doc-1")});
        bool done = false;
        auto reset = [&]() -> QCoro::Task<void> {
            co_await workspace.resetForAccountChange();
            done = true;
        };
        auto running = reset();
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(workspace.openSessionIDs().isEmpty());

        auto &index = PrepIndex::shared();
        const auto generation = index.executor().sync([&] {
            index.blocks = {QStringLiteral("block")};
            PrepIndex::RefreshTask refresh;
            index.refreshTask = refresh;
            const quint64 before = index.accountGeneration;
            index.discardIndexState();
            return index.accountGeneration - before;
        });
        QVERIFY(generation.ok());
        QCOMPARE(*generation, quint64(1));
        const auto emptied = index.executor().sync([&] { return index.blocks.isEmpty(); });
        QVERIFY(emptied.ok() && *emptied);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(LibraryAccountStoresTest)
#include "tst_libraryaccountstores.moc"
