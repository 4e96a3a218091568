#include "core/LocalCacheManager.h"
#include "nearby/NearbyChatHistoryStore.h"
#include "platform/Files.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

// The nearby chat history's per-account file as account deletion removes it.
class NearbyChatHistoryTest : public QObject {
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
        QTest::addColumn<QString>("component"); // empty: none
        // Ordinary ids keep the names their files always had.
        QTest::newRow("plain") << "alice" << "YWxpY2U";
        QTest::newRow("trimmed") << " alice\n" << "YWxpY2U";
        QTest::newRow("path characters encoded") << "../x" << "Li4veA";
        QTest::newRow("187 bytes fit with .json") << QString(187, QLatin1Char('a'))
                                                  << QString::fromLatin1(QByteArray(187, 'a').toBase64(
                                                         QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        QTest::newRow("blank") << "  " << "";
        QTest::newRow("name with .json too long") << QString(188, QLatin1Char('a')) << "";
        QTest::newRow("over 256 bytes") << QString(257, QLatin1Char('a')) << "";
        QTest::newRow("over 512 bytes") << QString(600, QLatin1Char('a')) << "";
        // The one per-account rule: an id that is literally a mapped name
        // is escaped, as in every other store.
        QTest::newRow("literal unassigned") << "__unassigned__" << "IF9fdW5hc3NpZ25lZF9f";
    }
    void storageNames()
    {
        QFETCH(QString, uid);
        QFETCH(QString, component);
        const auto name = NearbyChatHistoryStore::accountDirectoryComponent(uid);
        QCOMPARE(name.value_or(QString()), component);
        if (name)
            QCOMPARE(*name, *LocalCacheManager::accountFolderName(uid));
        const auto url = NearbyChatHistoryStore::storageURL(uid);
        QCOMPARE(url.has_value(), !component.isEmpty());
        if (url)
            QCOMPARE(*url, files::supportRoot() + QStringLiteral("/NearbyChat/") + component + QStringLiteral(".json"));
    }

    void deletionRemovesOnlyThatAccountsHistory()
    {
        const QString alice = *NearbyChatHistoryStore::storageURL(QStringLiteral("alice"));
        const QString bob = *NearbyChatHistoryStore::storageURL(QStringLiteral("bob"));
        for (const QString &path : {alice, bob}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[]");
        }
        std::optional<bool> deleted, deletedAgain, blank;
        auto run = [&]() -> QCoro::Task<void> {
            deleted = co_await NearbyChatHistoryStore::shared().deleteData(QStringLiteral("alice"));
            deletedAgain = co_await NearbyChatHistoryStore::shared().deleteData(QStringLiteral("alice"));
            blank = co_await NearbyChatHistoryStore::shared().deleteData(QStringLiteral(" "));
        };
        auto task = run();
        QVERIFY(waitUntil([&] { return blank.has_value(); }, 20000));
        QVERIFY(*deleted);
        QVERIFY(*deletedAgain);
        QVERIFY(*blank); // no file can exist for such an id
        QVERIFY(!QFileInfo::exists(alice));
        QVERIFY(QFileInfo::exists(bob));
    }

    // The file an id that is literally a mapped name had under the earlier
    // name goes with the account too.
    void deletionRemovesTheFileUnderItsEarlierName()
    {
        const QString uid = QStringLiteral("__unassigned__");
        const QString current = *NearbyChatHistoryStore::storageURL(uid);
        const QString earlier = QFileInfo(current).path() + QStringLiteral("/X191bmFzc2lnbmVkX18.json");
        const QString other = *NearbyChatHistoryStore::storageURL(QStringLiteral("bob"));
        QVERIFY(current != earlier);
        for (const QString &path : {current, earlier, other}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[]");
        }
        std::optional<bool> deleted;
        auto run = [&]() -> QCoro::Task<void> { deleted = co_await NearbyChatHistoryStore::shared().deleteData(uid); };
        auto task = run();
        QVERIFY(waitUntil([&] { return deleted.has_value(); }, 20000));
        QVERIFY(*deleted);
        QVERIFY(!QFileInfo::exists(current));
        QVERIFY(!QFileInfo::exists(earlier));
        QVERIFY(QFileInfo::exists(other));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(NearbyChatHistoryTest)
#include "tst_nearbychathistory.moc"
