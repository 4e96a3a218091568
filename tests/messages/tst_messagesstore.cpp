#include "core/AuthTestFixture.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "messages/MessagesStore.h"
#include "platform/Files.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(std::optional<QString>)

using namespace qs;
using namespace qs::test;

// The messages store as account switching and deletion drive it: which
// account it activates and which snapshot a deletion removes.
class MessagesStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
        VeruRazaraz::resetSharedForTesting();
    }

    void cleanup()
    {
        MessagesStore::shared().switchAccount(std::nullopt);
        VeruRazaraz::resetSharedForTesting();
        m_home.reset();
    }

    void snapshotLocation()
    {
        const auto file = MessagesStore::snapshotFile(QStringLiteral("a/b"));
        QVERIFY(file.ok());
        QCOMPARE(*file, files::supportRoot() + QStringLiteral("/Messages/")
                            + LocalCacheManager::accountDirectoryComponent(QStringLiteral("a/b")) + QStringLiteral(".json"));
    }

    void activatesOnlyTheSessionsAccount_data()
    {
        QTest::addColumn<QString>("sessionUser"); // empty: no session
        QTest::addColumn<std::optional<QString>>("requested");
        QTest::addColumn<bool>("active");
        QTest::newRow("session of that user") << "alice" << std::optional<QString>("alice") << true;
        QTest::newRow("session of another user") << "bob" << std::optional<QString>("alice") << false;
        QTest::newRow("no session") << "" << std::optional<QString>("alice") << false;
        QTest::newRow("no account") << "alice" << std::optional<QString>() << false;
    }
    void activatesOnlyTheSessionsAccount()
    {
        QFETCH(QString, sessionUser);
        QFETCH(std::optional<QString>, requested);
        QFETCH(bool, active);
        if (!sessionUser.isEmpty())
            storeSessionToken(tokenFor(sessionUser));
        auto &store = MessagesStore::shared();
        QSignalSpy changed(&store, &MessagesStore::accountChanged);
        store.switchAccount(requested);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.activeUserID(), active ? requested : std::nullopt);
    }

    void deletionRemovesThatAccountsSnapshot()
    {
        storeSessionToken(tokenFor(QStringLiteral("alice")));
        auto &store = MessagesStore::shared();
        store.switchAccount(QStringLiteral("alice"));
        QCOMPARE(store.activeUserID(), std::optional<QString>("alice"));
        for (const QString &uid : {QStringLiteral("alice"), QStringLiteral("bob")}) {
            const QString path = *MessagesStore::snapshotFile(uid);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }

        std::optional<bool> deleted, deletedAgain;
        auto run = [&]() -> QCoro::Task<void> {
            deleted = co_await store.deleteData(QStringLiteral("alice"));
            deletedAgain = co_await store.deleteData(QStringLiteral("alice"));
        };
        auto task = run();
        QVERIFY(waitUntil([&] { return deletedAgain.has_value(); }, 20000));
        QVERIFY(*deleted);
        QVERIFY(*deletedAgain); // nothing left is still a success
        // Deactivated: nothing further is written for alice.
        QVERIFY(!store.activeUserID());
        QVERIFY(!QFileInfo::exists(*MessagesStore::snapshotFile(QStringLiteral("alice"))));
        QVERIFY(QFileInfo::exists(*MessagesStore::snapshotFile(QStringLiteral("bob"))));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(MessagesStoreTest)
#include "tst_messagesstore.moc"
