#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "support/TestHome.h"
#include "support/Wait.h"
#include "team/TeamHubStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

// The team hub's per-account cache file as account deletion removes it.
class TeamHubStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanup() { m_home.reset(); }

    void deletionRemovesOnlyThatAccountsCache()
    {
        const auto alice = TeamHubStore::cacheFile(QStringLiteral("alice"));
        QVERIFY(alice.ok());
        QCOMPARE(*alice, files::supportRoot() + QStringLiteral("/accounts/")
                             + LocalCacheManager::accountDirectoryComponent(QStringLiteral("alice"))
                             + QStringLiteral("/team_hub_cache.json"));
        const QString bob = *TeamHubStore::cacheFile(QStringLiteral("bob"));
        for (const QString &path : {*alice, bob}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
        // The flow cache beside it is not the team hub's to remove.
        const QString flowCache = QFileInfo(*alice).path() + QStringLiteral("/flow_cache/cache_metadata.json");
        QVERIFY(QDir().mkpath(QFileInfo(flowCache).path()));
        QFile(flowCache).open(QIODevice::WriteOnly);

        std::optional<bool> deleted, deletedAgain;
        auto run = [&]() -> QCoro::Task<void> {
            deleted = co_await TeamHubStore::shared().deleteData(QStringLiteral("alice"));
            deletedAgain = co_await TeamHubStore::shared().deleteData(QStringLiteral("alice"));
        };
        auto task = run();
        QVERIFY(waitUntil([&] { return deletedAgain.has_value(); }, 20000));
        QVERIFY(*deleted);
        QVERIFY(*deletedAgain); // a missing file counts as deleted
        QVERIFY(!QFileInfo::exists(*alice));
        QVERIFY(QFileInfo::exists(bob));
        QVERIFY(QFileInfo::exists(flowCache));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(TeamHubStoreTest)
#include "tst_teamhubstore.moc"
