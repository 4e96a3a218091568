// The scout's per-account cache in the settings: every account switch prunes
// it, and deleting an account removes that account's blob and row.

#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "research/VizizoVoraScout.h"
#include "support/TestHome.h"

#include <QTest>

using namespace qs;
using Entry = VizizoVoraScout::IndexEntry;

class TestVizizoVoraScout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unreadableIndexIsRemoved_data();
    void unreadableIndexIsRemoved();
    void pruneKeepsOnlyFreshRowsWithTheirBlobs();
    void pruneKeepsTheEightMostRecentlyUsed();
    void removeCacheDropsOneAccount();

private:
    static QString scope(const char *id) { return VizizoVoraScout::safeKey(QString::fromLatin1(id)); }
    static void storeBlob(const QString &scope, qsizetype bytes)
    {
        UserDefaults::standard().set(VizizoVoraScout::cacheKey(scope), QByteArray(bytes, 'b'));
    }

    std::unique_ptr<test::TestHome> m_home;
};

void TestVizizoVoraScout::init()
{
    m_home = std::make_unique<test::TestHome>();
    UserDefaults::standard().reload(UserDefaults::standardFilePath());
    for (const QString &key : UserDefaults::standard().keys())
        UserDefaults::standard().remove(key);
}

void TestVizizoVoraScout::cleanup()
{
    m_home.reset();
}

void TestVizizoVoraScout::unreadableIndexIsRemoved_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{");
    QTest::newRow("row missing a field") << QByteArray(R"({"entries":[{"scope":"x","byteCount":1,"savedAt":1}]})");
    QByteArray big = R"({"entries":[]})";
    big.append(QByteArray(VizizoVoraScout::kMaxIndexBytes + 1 - big.size(), ' '));
    QTest::newRow("over 32768 bytes") << big;
}

void TestVizizoVoraScout::unreadableIndexIsRemoved()
{
    QFETCH(QByteArray, bytes);
    UserDefaults::standard().set(VizizoVoraScout::kIndexKey, bytes);
    QVERIFY(VizizoVoraScout::readIndex().isEmpty());
    QVERIFY(!UserDefaults::standard().contains(VizizoVoraScout::kIndexKey));
}

void TestVizizoVoraScout::pruneKeepsOnlyFreshRowsWithTheirBlobs()
{
    const double now = json::referenceSecondsNow();
    storeBlob(scope("fresh"), 100);
    storeBlob(scope("old"), 100);
    storeBlob(scope("future"), 100);
    storeBlob(scope("big"), VizizoVoraScout::kMaxBlobBytes + 1);
    const QList<Entry> rows = {
        {scope("fresh"), 5, now - 10, now - 1},
        {scope("fresh"), 5, now - 10, now - 2}, // duplicate: dropped, blob kept
        {scope("old"), 100, now - 86400, now - 3},
        {scope("future"), 100, now + 60, now - 4},
        {scope("big"), 100, now - 10, now - 5},
        {scope("noblob"), 100, now - 10, now - 6},
        {QStringLiteral("short"), 100, now - 10, now - 7},
    };
    VizizoVoraScout::writeIndex(VizizoVoraScout::pruneIndex(rows));

    const QList<Entry> kept = VizizoVoraScout::readIndex();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].scope, scope("fresh"));
    QCOMPARE(kept[0].byteCount, 100); // the blob's real size
    auto &defaults = UserDefaults::standard();
    QVERIFY(defaults.contains(VizizoVoraScout::cacheKey(scope("fresh"))));
    for (const char *dropped : {"old", "future", "big"})
        QVERIFY2(!defaults.contains(VizizoVoraScout::cacheKey(scope(dropped))), dropped);
}

void TestVizizoVoraScout::pruneKeepsTheEightMostRecentlyUsed()
{
    const double now = json::referenceSecondsNow();
    QList<Entry> rows;
    for (int i = 0; i < 10; ++i) {
        const QString s = VizizoVoraScout::safeKey(QString::number(i));
        storeBlob(s, 10);
        rows.append({s, 10, now - 100, now - 100 + i}); // higher i used later
    }
    const QList<Entry> kept = VizizoVoraScout::pruneIndex(rows);
    QCOMPARE(kept.size(), 8);
    QCOMPARE(kept.first().scope, VizizoVoraScout::safeKey(QStringLiteral("9")));
    QVERIFY(!UserDefaults::standard().contains(VizizoVoraScout::cacheKey(VizizoVoraScout::safeKey("0"))));
    QVERIFY(!UserDefaults::standard().contains(VizizoVoraScout::cacheKey(VizizoVoraScout::safeKey("1"))));
}

void TestVizizoVoraScout::removeCacheDropsOneAccount()
{
    const double now = json::referenceSecondsNow();
    storeBlob(scope("alice"), 10);
    storeBlob(scope("bob"), 10);
    VizizoVoraScout::writeIndex({{scope("alice"), 10, now - 5, now - 1}, {scope("bob"), 10, now - 5, now - 2}});

    VizizoVoraScout::removeCache(QStringLiteral("  alice\n"));
    const QList<Entry> kept = VizizoVoraScout::readIndex();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].scope, scope("bob"));
    QVERIFY(!UserDefaults::standard().contains(VizizoVoraScout::cacheKey(scope("alice"))));

    VizizoVoraScout::removeCache(QStringLiteral("bob"));
    QVERIFY(!UserDefaults::standard().contains(VizizoVoraScout::kIndexKey));
}

QTEST_GUILESS_MAIN(TestVizizoVoraScout)
#include "tst_vizizovorascout.moc"
