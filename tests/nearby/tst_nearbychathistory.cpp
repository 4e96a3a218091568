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
        QTest::newRow("plain") << "alice" << "YWxpY2U";
        QTest::newRow("trimmed") << " alice\n" << "YWxpY2U";
        QTest::newRow("path characters encoded") << "../x" << "Li4veA";
        QTest::newRow("blank") << "  " << "";
        QTest::newRow("over 256 bytes") << QString(257, QLatin1Char('a')) << "";
    }
    void storageNames()
    {
        QFETCH(QString, uid);
        QFETCH(QString, component);
        const auto name = NearbyChatHistoryStore::accountDirectoryComponent(uid);
        QCOMPARE(name.value_or(QString()), component);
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

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(NearbyChatHistoryTest)
#include "tst_nearbychathistory.moc"
