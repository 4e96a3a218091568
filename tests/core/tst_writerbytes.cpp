// The writers were rewritten for speed; the files they produce must not
// change. data/writerbytes holds the bytes the earlier writers produced for
// the records in WriterBytesFixtures.h.

#include "FlowCacheFixture.h"
#include "WriterBytesFixtures.h"

#include "core/FlowMerge.h"
#include "core/JsonDecoding.h"
#include "platform/Json.h"

#include <QFile>
#include <QtTest>

using namespace qs;

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(QS_TEST_DATA_DIR "/writerbytes/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

CacheMetadata::FlowSyncStatus statusFor(const SavedFlow &flow, quint64 generation)
{
    return CacheMetadata::FlowSyncStatus::make(generation % 2 == 0, flow.dateCreated, flow.lastModified, false,
                                               generation, std::nullopt, std::nullopt, QStringLiteral("digest"),
                                               std::nullopt, std::nullopt, false,
                                               CacheMetadata::FlowListProjection::fromFlow(flow));
}

} // namespace

class TestWriterBytes : public QObject {
    Q_OBJECT

private slots:
    void jsonWritersKeepTheirBytes();
    void flowFilesKeepTheirBytes();
    void cachePayloadsKeepTheirBytes();
    void ledgerKeepsItsBytes();
    void ledgerReusesOnlyUnchangedEntries();
    void mergeComparesTextsByCanonicalEquivalence_data();
    void mergeComparesTextsByCanonicalEquivalence();
};

void TestWriterBytes::jsonWritersKeepTheirBytes()
{
    const boost::json::value value = test::writerBytesValue();
    QCOMPARE(json::writeCompact(value), fixture(QStringLiteral("value_compact.json")));
    QCOMPARE(json::writeSorted(value), fixture(QStringLiteral("value_sorted.json")));
    QCOMPARE(json::writePrettySorted(value), fixture(QStringLiteral("value_pretty.json")));
    // A string longer than the writer's block, escapes on both sides of
    // every block edge.
    std::string longText;
    for (int i = 0; i < 40000; ++i)
        longText += (i % 7 == 0) ? "\"\\\n\x02" : "abcdefg";
    const QByteArray written = json::writeCompact(boost::json::value(longText));
    const auto parsed = json::parse(written);
    QVERIFY(parsed && parsed->is_string());
    QCOMPARE(std::string(parsed->get_string()), longText);
}

void TestWriterBytes::flowFilesKeepTheirBytes()
{
    for (const auto &[flow, name] : {std::pair{test::writerBytesFlow(), QStringLiteral("full.flow")},
                                     std::pair{test::writerBytesMinimalFlow(), QStringLiteral("minimal.flow")}}) {
        const QByteArray expected = fixture(name);
        const FlowDocument document = FlowDocument::fromSavedFlow(flow);
        QCOMPARE(document.fileBytes(), expected);
        QCOMPARE(document.fileBytes(), json::writePrettySorted(document.encode()));
        // Imported and written again: the same file.
        const auto imported = FlowDocument::importFlow(expected);
        QVERIFY(imported);
        QCOMPARE(FlowDocument::fromSavedFlow(*imported).fileBytes(), expected);
    }

    // The file is written without a tree; it must be the tree's bytes for
    // every shape: empty lists and rows, absent optionals, every escape.
    FlowDocument document = FlowDocument::fromSavedFlow(test::writerBytesFlow());
    QCOMPARE(document.fileBytes(), json::writePrettySorted(document.encode()));
    document.customSegments = QStringList{};
    document.customDurations = QList<qint64>{};
    document.flowData = {{}, {QString()}, {QStringLiteral("\u0000 \u001f \u007f \\ \" \u00e9 \U0001F600")}};
    document.metadata.side.reset();
    QCOMPARE(document.fileBytes(), json::writePrettySorted(document.encode()));
    document.customSegments.reset();
    document.customDurations.reset();
    document.speechDocContent.reset();
    document.metadata.startsFirst.reset();
    document.flowData.clear();
    QCOMPARE(document.fileBytes(), json::writePrettySorted(document.encode()));
    QString longCell;
    for (int i = 0; i < 20000; ++i)
        longCell += (i % 5 == 0) ? QStringLiteral("\"\n") : QStringLiteral("word ");
    document.flowData = {{longCell, longCell + QStringLiteral("\u00e9")}};
    document.speechDocContent = longCell;
    QCOMPARE(document.fileBytes(), json::writePrettySorted(document.encode()));
}

void TestWriterBytes::cachePayloadsKeepTheirBytes()
{
    const auto dates = decoding::DateCoding::iso8601();
    QCOMPARE(json::writePrettySorted(test::writerBytesFlow().encode(dates)), fixture(QStringLiteral("full_payload.json")));
    QCOMPARE(json::writePrettySorted(test::writerBytesMinimalFlow().encode(dates)),
             fixture(QStringLiteral("minimal_payload.json")));

    // The cache writes its payloads without a tree of the grid and the
    // speech document: the same bytes, whatever the shape.
    LocalCacheManager cache;
    QCOMPARE(LocalCacheManagerTestAccess::encode(cache, test::writerBytesFlow()), fixture(QStringLiteral("full_payload.json")));
    QCOMPARE(LocalCacheManagerTestAccess::encode(cache, test::writerBytesMinimalFlow()),
             fixture(QStringLiteral("minimal_payload.json")));
    SavedFlow flow = test::writerBytesFlow();
    QString longText;
    for (int i = 0; i < 20000; ++i)
        longText += (i % 5 == 0) ? QStringLiteral("\\par \"\n") : QStringLiteral("w\u00e9rd ");
    flow.speechDocContent = longText;
    flow.flowData = {{longText.left(5000), QString()}, {}, {QStringLiteral("\U0001F600\u0001")}};
    QCOMPARE(LocalCacheManagerTestAccess::encode(cache, flow), json::writePrettySorted(flow.encode(dates)));
    flow.speechDocContent.reset();
    flow.flowData.clear();
    QCOMPARE(LocalCacheManagerTestAccess::encode(cache, flow), json::writePrettySorted(flow.encode(dates)));
    QCOMPARE(LocalCacheManager::validatedFlowCost(flow).has_value(), true);
    // The cost counts UTF-8 as decoding::utf8Size does, pairs and lone
    // surrogates included (the speech document lifts it over the minimum).
    flow.speechDocContent = longText;
    flow.name = QString(QChar(0xD83D)) + QStringLiteral("abcdefghijklmnopq\U0001F600") + QString(QChar(0xDC00));
    const auto withName = LocalCacheManager::validatedFlowCost(flow);
    flow.name = QStringLiteral("x");
    const auto withX = LocalCacheManager::validatedFlowCost(flow);
    QVERIFY(withName && withX);
    QCOMPARE(*withName - *withX, (3 + 17 + 4 + 3) + 2 * (1 + 17 + 2 + 1) - (1 + 2));
}

void TestWriterBytes::ledgerKeepsItsBytes()
{
    const CacheMetadata ledger = test::writerBytesLedger();
    QCOMPARE(ledger.encodedBytes(), fixture(QStringLiteral("ledger.json")));
    QCOMPARE(ledger.encodedBytes(), fixture(QStringLiteral("ledger.json"))); // again, from the memo
    CacheMetadata bare;
    QCOMPARE(bare.encodedBytes(), json::writeCompact(bare.encode()));
    bare.lastAuthTimestamp = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QCOMPARE(bare.encodedBytes(), json::writeCompact(bare.encode()));
    const auto decoded = CacheMetadata::decode(fixture(QStringLiteral("ledger.json")));
    QVERIFY(decoded);
    QCOMPARE(decoded->encodedBytes(), fixture(QStringLiteral("ledger.json")));
}

void TestWriterBytes::ledgerReusesOnlyUnchangedEntries()
{
    // The ledger remembers each entry's bytes between writes; every change
    // to an entry, by any path, must show in the next write.
    CacheMetadata ledger;
    QList<SavedFlow> flows;
    for (int i = 0; i < 40; ++i) {
        SavedFlow flow = test::writerBytesMinimalFlow();
        flow.id = QUuid::createUuid();
        flow.name = QStringLiteral("Flow %1").arg(i);
        flows.append(flow);
        ledger.flowSyncStatus.insert(CacheMetadata::key(flow.id), statusFor(flow, quint64(i)));
    }
    QCOMPARE(ledger.encodedBytes(), json::writeCompact(ledger.encode()));

    ledger.status(flows[3].id)->isSynced = !ledger.status(flows[3].id)->isSynced;
    QCOMPARE(ledger.encodedBytes(), json::writeCompact(ledger.encode()));
    ledger.status(flows[5].id)->listProjection->name = QStringLiteral("Renamed");
    QCOMPARE(ledger.encodedBytes(), json::writeCompact(ledger.encode()));
    ledger.flowSyncStatus.remove(CacheMetadata::key(flows[7].id));
    SavedFlow added = flows[0];
    added.id = QUuid::createUuid();
    ledger.flowSyncStatus.insert(CacheMetadata::key(added.id), statusFor(added, 99));
    ledger.cachedUserProfile = CacheMetadata::CachedUserProfile::make(QStringLiteral("Ada"), std::nullopt,
                                                                      std::nullopt, std::nullopt);
    QCOMPARE(ledger.encodedBytes(), json::writeCompact(ledger.encode()));

    // A copy writes the same bytes, and a change to the copy leaves the
    // original's bytes alone.
    CacheMetadata copy = ledger;
    QCOMPARE(copy.encodedBytes(), ledger.encodedBytes());
    copy.status(flows[1].id)->generation = 1234;
    QVERIFY(copy.encodedBytes() != ledger.encodedBytes());
    QCOMPARE(ledger.encodedBytes(), json::writeCompact(ledger.encode()));
    QCOMPARE(copy.encodedBytes(), json::writeCompact(copy.encode()));
    QVERIFY(!(copy == ledger));
    copy.status(flows[1].id)->generation = ledger.status(flows[1].id)->generation;
    QVERIFY(copy == ledger);
}

void TestWriterBytes::mergeComparesTextsByCanonicalEquivalence_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    const QString longText = QString(QStringLiteral("plain words ")).repeated(2000);
    QTest::newRow("same") << longText << longText << true;
    QTest::newRow("ascii change") << longText + QStringLiteral("a") << longText + QStringLiteral("b") << false;
    QTest::newRow("composed vs decomposed mid text")
        << longText + QStringLiteral("caf\u00e9 ") + longText << longText + QStringLiteral("cafe\u0301 ") + longText
        << true;
    QTest::newRow("mark order") << QStringLiteral("x e\u0301\u0323 y") << QStringLiteral("x e\u0323\u0301 y") << true;
    QTest::newRow("mark after common prefix") << QStringLiteral("abce\u0301") << QStringLiteral("abc\u00e9") << true;
    QTest::newRow("different marks") << QStringLiteral("abce\u0301z") << QStringLiteral("abce\u0300z") << false;
    QTest::newRow("hangul jamo") << QStringLiteral("k \u1100\u1161 k") << QStringLiteral("k \uac00 k") << true;
    QTest::newRow("ohm sign") << QStringLiteral("10 \u2126") << QStringLiteral("10 \u03a9") << true;
    QTest::newRow("prefix of the other") << QStringLiteral("abc") << QStringLiteral("abc\u0301") << false;
    QTest::newRow("empty") << QString() << QStringLiteral("\u0301") << false;
    QTest::newRow("emoji change") << QStringLiteral("go \U0001F600") << QStringLiteral("go \U0001F601") << false;
}

void TestWriterBytes::mergeComparesTextsByCanonicalEquivalence()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    QCOMPARE(FlowMerge::textEqual(a, b), equal);
    QCOMPARE(FlowMerge::textEqual(b, a), equal);
    // The rule is NFC equality, whatever the shortcut.
    QCOMPARE(a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C), equal);
}

QTEST_GUILESS_MAIN(TestWriterBytes)
#include "tst_writerbytes.moc"
