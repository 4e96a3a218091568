// Per-account custom templates: the account switch loads the account's own
// file, and the account wipe removes only that file.

#include "core/LocalCacheManager.h"
#include "formats/CustomTemplateStore.h"
#include "platform/Files.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qs;

class TestCustomTemplateStore : public QObject {
    Q_OBJECT

private slots:
    void switchLoadsTheAccountsOwnFile();
    void wipeRemovesOnlyThatAccountsFile();
    void wipeRefusesWhatIsNotARegularFile();

private:
    static QString fileOf(const QString &uid)
    {
        return *CustomTemplateStore::templateURL(*LocalCacheManager::accountsDirectory(), uid);
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

void TestCustomTemplateStore::switchLoadsTheAccountsOwnFile()
{
    test::TestHome home;
    write(fileOf("alice"), R"([{"name":"Alice LD"}])");
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral(" alice "), std::nullopt);
    QCOMPARE(store.templates().size(), 1u);
    store.activateUser(QStringLiteral("bob"), QStringLiteral("alice"));
    QVERIFY(store.templates().empty());
    QVERIFY(QFileInfo(QFileInfo(fileOf("bob")).absolutePath()).isDir());
}

void TestCustomTemplateStore::wipeRemovesOnlyThatAccountsFile()
{
    test::TestHome home;
    write(fileOf("alice"), "[]");
    write(fileOf("bob"), "[]");
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    QVERIFY(QCoro::waitFor(store.wipeLocalData(QStringLiteral("alice"))));
    QVERIFY(!QFileInfo::exists(fileOf("alice")));
    QVERIFY(QFileInfo::exists(fileOf("bob")));
    // Nothing left to remove still counts as removed.
    QVERIFY(QCoro::waitFor(store.wipeLocalData(QStringLiteral("alice"))));
}

void TestCustomTemplateStore::wipeRefusesWhatIsNotARegularFile()
{
    test::TestHome home;
    const QString target = home.path() + "/elsewhere.json";
    write(target, "[]");
    QDir().mkpath(QFileInfo(fileOf("alice")).absolutePath());
    QVERIFY(QFile::link(target, fileOf("alice")));
    QTest::ignoreMessage(QtWarningMsg, "❌ Custom-template account wipe failed: not a regular file");
    QVERIFY(!QCoro::waitFor(CustomTemplateStore::shared().wipeLocalData(QStringLiteral("alice"))));
    QVERIFY(QFileInfo::exists(target));
}

QTEST_GUILESS_MAIN(TestCustomTemplateStore)
#include "tst_customtemplatestore.moc"
