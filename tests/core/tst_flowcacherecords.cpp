// The cache ledger's file form, the synced baseline, and the pure payload
// guards (pre-scan, cost, sidecar names).

#include "core/CacheMetadata.h"
#include "core/JsonDecoding.h"
#include "core/LocalCacheManager.h"
#include "core/SyncedFlowBaseline.h"
#include "platform/Json.h"

#include <QTest>

#include <limits>

using namespace qs;

class TestFlowCacheRecords : public QObject {
    Q_OBJECT

private slots:
    void ledgerKeepsWorkFirstWithinTheCap();
    void generationsRoundTripUpToTheLargestValue();
    void lowerCaseKeysAreFoundUnderTheCanonicalKey();
    void statusFieldReading_data();
    void statusFieldReading();
    void emptyLedgerWritesOnlyTheTable();
    void projectionSummarizesAFlow();
    void baselineRoundTripAndOlderGridForm();
    void preflight_data();
    void preflight();
    void costLimits_data();
    void costLimits();
    void recoveryNames_data();
    void recoveryNames();
};

namespace {

QString uuidText(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

boost::json::object statusJson(bool synced, double modified)
{
    boost::json::object o;
    o["isSynced"] = synced;
    o["lastModifiedTimestamp"] = modified;
    return o;
}

QByteArray ledgerWith(const boost::json::object &table)
{
    boost::json::object o;
    o["flowSyncStatus"] = table;
    return json::writeCompact(o);
}

} // namespace

void TestFlowCacheRecords::ledgerKeepsWorkFirstWithinTheCap()
{
    // 20005 statuses: five pending ones that are the oldest of all, and
    // 20000 synced ones with rising dates.
    boost::json::object table;
    for (int i = 0; i < 20000; ++i)
        table[json::toJson(uuidText(i))] = statusJson(true, 1000.0 + i);
    for (int i = 0; i < 5; ++i)
        table[json::toJson(uuidText(30000 + i))] = statusJson(false, 1.0);
    table["not-a-uuid"] = statusJson(false, 5.0);
    table[json::toJson(uuidText(1) + QStringLiteral("0"))] = statusJson(false, 5.0); // 37 characters

    auto decoded = CacheMetadata::decode(ledgerWith(table));
    QVERIFY(decoded);
    QCOMPARE(decoded->flowSyncStatus.size(), 20000);
    for (int i = 0; i < 5; ++i)
        QVERIFY(decoded->flowSyncStatus.contains(uuidText(30000 + i)));
    // The five oldest synced ones make room for the pending ones.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!decoded->flowSyncStatus.contains(uuidText(i)));
    QVERIFY(decoded->flowSyncStatus.contains(uuidText(5)));

    // What was read can be written back; one more cannot be written.
    QVERIFY(decoded->encodedBytes().size() < CacheMetadata::kMaxFileBytes);
}

void TestFlowCacheRecords::generationsRoundTripUpToTheLargestValue()
{
    CacheMetadata metadata;
    auto status = CacheMetadata::FlowSyncStatus::make(false, std::nullopt, QDateTime::currentDateTimeUtc(), false,
                                                      std::numeric_limits<quint64>::max(), std::nullopt, std::nullopt,
                                                      QStringLiteral("ab"), std::nullopt, -10000000, true, std::nullopt);
    metadata.flowSyncStatus.insert(uuidText(7), status);
    const QByteArray bytes = metadata.encodedBytes();
    QVERIFY(bytes.contains("\"generation\":18446744073709551615"));
    auto back = CacheMetadata::decode(bytes);
    QVERIFY(back);
    QCOMPARE(back->flowSyncStatus.value(uuidText(7)).generation, std::numeric_limits<quint64>::max());
    QCOMPARE(back->flowSyncStatus.value(uuidText(7)).serverRev, std::optional<qint64>(-10000000));

    // One past the largest value is not a generation: the whole file is unreadable.
    QVERIFY(!CacheMetadata::decode(QByteArray("{\"flowSyncStatus\":{\"") + uuidText(7).toLatin1()
                                   + "\":{\"isSynced\":true,\"generation\":18446744073709551616}}}"));
}

void TestFlowCacheRecords::lowerCaseKeysAreFoundUnderTheCanonicalKey()
{
    const QUuid id = QUuid::createUuid();
    const QString lower = id.toString(QUuid::WithoutBraces).toLower();
    boost::json::object table;
    table[json::toJson(lower)] = statusJson(false, 10.0);
    auto decoded = CacheMetadata::decode(ledgerWith(table));
    QVERIFY(decoded);
    QVERIFY(decoded->status(id));
    QCOMPARE(decoded->flowSyncStatus.keys(), QStringList{decoding::upperUuidText(id)});
}

void TestFlowCacheRecords::statusFieldReading_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("check");

    QTest::newRow("isSynced alone") << QByteArray(R"({"isSynced":false})") << true << "defaults";
    QTest::newRow("no isSynced") << QByteArray(R"({"isDeleted":true})") << false << "";
    QTest::newRow("serverRev at the bound") << QByteArray(R"({"isSynced":true,"serverRev":10000000})") << true << "rev kept";
    QTest::newRow("serverRev past the bound") << QByteArray(R"({"isSynced":true,"serverRev":10000001})") << true << "rev absent";
    QTest::newRow("serverRev with a fraction") << QByteArray(R"({"isSynced":true,"serverRev":1.5})") << false << "";
    QTest::newRow("unsafe modification date") << QByteArray(R"({"isSynced":true,"lastModifiedTimestamp":2e10})") << true << "defaults";
    QTest::newRow("long digest cut") << QByteArray(R"({"isSynced":true,"payloadDigest":")" + QByteArray(200, 'a') + "\"}") << true << "digest 128";
    QTest::newRow("projection missing a key") << QByteArray(R"({"isSynced":true,"listProjection":{"name":"x"}})") << false << "";
    QTest::newRow("wrong type") << QByteArray(R"({"isSynced":"yes"})") << false << "";
}

void TestFlowCacheRecords::statusFieldReading()
{
    QFETCH(QByteArray, status);
    QFETCH(bool, readable);
    QFETCH(QString, check);
    const QByteArray file = "{\"flowSyncStatus\":{\"" + uuidText(1).toLatin1() + "\":" + status + "}}";
    auto decoded = CacheMetadata::decode(file);
    QCOMPARE(decoded.ok(), readable);
    if (!readable)
        return;
    const auto s = decoded->flowSyncStatus.value(uuidText(1));
    if (check == QStringLiteral("defaults")) {
        QVERIFY(!s.isDeleted);
        QCOMPARE(s.generation, quint64(0));
        QVERIFY(!s.hasStructuralEdits);
        QCOMPARE(s.lastModifiedTimestamp, CacheMetadata::distantPast());
        QVERIFY(!s.payloadDigest && !s.listProjection && !s.serverRev);
    } else if (check == QStringLiteral("rev kept")) {
        QCOMPARE(s.serverRev, std::optional<qint64>(10000000));
    } else if (check == QStringLiteral("rev absent")) {
        QVERIFY(!s.serverRev);
    } else if (check == QStringLiteral("digest 128")) {
        QCOMPARE(s.payloadDigest->size(), 128);
    }
}

void TestFlowCacheRecords::emptyLedgerWritesOnlyTheTable()
{
    QCOMPARE(CacheMetadata{}.encodedBytes(), QByteArray(R"({"flowSyncStatus":{}})"));
}

void TestFlowCacheRecords::projectionSummarizesAFlow()
{
    SavedFlow flow;
    flow.name = QString(130, QLatin1Char('n'));
    flow.owner = QStringLiteral("owner-name");
    flow.ownerId = QString();
    flow.rev = 42;
    const auto projection = CacheMetadata::FlowListProjection::fromFlow(flow);
    QCOMPARE(projection.name.size(), 120);
    // An empty owner id falls back to the owner.
    QCOMPARE(projection.ownerID, std::optional<QString>(QStringLiteral("owner-name")));

    const QUuid id = QUuid::createUuid();
    const SavedFlow summary = projection.savedFlow(id);
    QVERIFY(summary.contentOmitted);
    QVERIFY(summary.flowData.isEmpty());
    QCOMPARE(summary.flowPath, std::optional<QString>(QStringLiteral("flow_users/owner-name/flows/")
                                                      + decoding::upperUuidText(id)));
    QCOMPARE(summary.rev, std::optional<qint64>(42));

    // The row is built once per projection and id: asked again it is the
    // same; another id, or a copy of the projection with other values,
    // gets a row of its own.
    QCOMPARE(projection.savedFlow(id), summary);
    const QUuid other = QUuid::createUuid();
    const SavedFlow otherSummary = projection.savedFlow(other);
    QCOMPARE(otherSummary.id, other);
    QVERIFY(otherSummary.flowPath->endsWith(decoding::upperUuidText(other)));
    auto renamed = projection;
    QCOMPARE(renamed, projection);
    renamed.name = QStringLiteral("Renamed");
    QCOMPARE(renamed.savedFlow(other).name, QStringLiteral("Renamed"));
    QCOMPARE(projection.savedFlow(other).name, projection.name);

    // Projection dates are read as they stand, without the safe-date window.
    boost::json::object o = projection.encode();
    o["lastModified"] = 2e10;
    const auto back = CacheMetadata::FlowListProjection::decode(o, QString());
    QVERIFY(back.lastModified.isValid());
    QVERIFY(back.lastModified.date().year() > 2600);
}

void TestFlowCacheRecords::baselineRoundTripAndOlderGridForm()
{
    SavedFlow flow;
    flow.name = QStringLiteral("R1");
    flow.flowData = {{QStringLiteral("a"), QStringLiteral("b")}, {}};
    const auto baseline = SyncedFlowBaseline::fromFlow(flow);
    const QByteArray bytes = baseline.encodedBytes();
    QVERIFY(!bytes.contains("customSegments"));
    QVERIFY(!bytes.contains("speechDocContent"));
    auto back = SyncedFlowBaseline::decode(bytes);
    QVERIFY(back);
    QCOMPARE(*back, baseline);

    QVERIFY(!SyncedFlowBaseline::decode(R"({"name":"x","format":"y","flowData":[]})")); // no status
    QVERIFY(SyncedFlowBaseline::decode(R"({"name":"x","format":"y","flowData":[],"status":"s"})"));
    auto grid = SyncedFlowBaseline::decodeBareGrid(R"([["a"],["b","c"]])");
    QVERIFY(grid);
    QCOMPARE(grid->size(), 2);
    QVERIFY(!SyncedFlowBaseline::decode(R"([["a"]])"));
}

void TestFlowCacheRecords::preflight_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("lone [") << QByteArray("[") << false;
    QTest::newRow("lone }") << QByteArray("}") << false;
    QTest::newRow("[ closed by }") << QByteArray("[}") << false;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("bare number") << QByteArray("12") << true;
    QTest::newRow("32 deep") << QByteArray(32, '[') + QByteArray(32, ']') << true;
    QTest::newRow("33 deep") << QByteArray(33, '[') + QByteArray(33, ']') << false;
    QTest::newRow("128 digits") << QByteArray(128, '1') << true;
    QTest::newRow("129 digits") << QByteArray(129, '1') << false;
    QTest::newRow("raw tab in string") << QByteArray("[\"a\tb\"]") << false;
    QTest::newRow("escaped tab") << QByteArray("[\"a\\tb\"]") << true;
    QTest::newRow("escaped raw control byte") << QByteArray("[\"a\\\x01\"]") << true;
    QTest::newRow("ends in string") << QByteArray("[\"abc") << false;
    QTest::newRow("ends after backslash") << QByteArray("[\"abc\\") << false;
    QTest::newRow("quote as last byte") << QByteArray("[\"") << false;
    QTest::newRow("two commas") << QByteArray("[1,,2]") << true;
    QTest::newRow("adjoining literals are one run") << "[" + QByteArray("truefalse").repeated(15) + "]" << false;
    QTest::newRow("300000 structural characters") << "[" + QByteArray(299998, ',') + "]" << true;
    QTest::newRow("300001 structural characters") << "[" + QByteArray(299999, ',') + "]" << false;
    QTest::newRow("120000 strings") << "[" + QByteArray("\"\",").repeated(119999) + "\"\"]" << true;
    QTest::newRow("120001 strings") << "[" + QByteArray("\"\",").repeated(120000) + "\"\"]" << false;
}

void TestFlowCacheRecords::preflight()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QCOMPARE(LocalCacheManager::preflightFlowJSON(bytes), accepted);
}

void TestFlowCacheRecords::costLimits_data()
{
    QTest::addColumn<SavedFlow>("flow");
    QTest::addColumn<qint64>("cost"); // -1: no cost

    SavedFlow empty;
    empty.status = QString();
    QTest::newRow("nearly empty") << empty << qint64(4096);

    SavedFlow omitted = empty;
    omitted.contentOmitted = true;
    QTest::newRow("content omitted") << omitted << qint64(-1);

    SavedFlow rows5000 = empty;
    rows5000.flowData = FlowGrid(5000);
    QTest::newRow("5000 rows") << rows5000 << qint64(4096);
    SavedFlow rows5001 = empty;
    rows5001.flowData = FlowGrid(5001);
    QTest::newRow("5001 rows") << rows5001 << qint64(-1);

    SavedFlow wide = empty;
    wide.flowData = {QStringList(17, QString())};
    QTest::newRow("17 cells in a row") << wide << qint64(-1);

    SavedFlow bigCell = empty;
    bigCell.flowData = {{QString(600000, QChar(0x00E9))}};
    QTest::newRow("cell over 1 MiB in UTF-8") << bigCell << qint64(-1);

    SavedFlow revEdge = empty;
    revEdge.rev = 10000000;
    QTest::newRow("rev at bound") << revEdge << qint64(4096);
    SavedFlow revOut = empty;
    revOut.rev = -10000001;
    QTest::newRow("rev past bound") << revOut << qint64(-1);

    SavedFlow emoji = empty;
    emoji.name = QString(2000, QLatin1Char('x'));
    emoji.flowData = {{QStringLiteral("\U0001F600")}};
    // 2000 + 4 UTF-8 bytes, 2000 + 2 UTF-16 units, one cell.
    QTest::newRow("measures") << emoji << qint64(2004 + 2 * 2002 + 32);

    SavedFlow farDate = empty;
    farDate.lastModified = QDateTime::fromSecsSinceEpoch(qint64(1e10) + 1, Qt::UTC);
    QTest::newRow("date beyond the window") << farDate << qint64(-1);
}

void TestFlowCacheRecords::costLimits()
{
    QFETCH(SavedFlow, flow);
    QFETCH(qint64, cost);
    const auto measured = LocalCacheManager::validatedFlowCost(flow);
    QCOMPARE(measured.value_or(-1), cost);
}

void TestFlowCacheRecords::recoveryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<quint64>("generation");
    QTest::addColumn<bool>("structural");
    const QString id = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    QTest::newRow("plain") << ".recovery-" + id + "-7.json" << true << quint64(7) << false;
    QTest::newRow("structural") << ".recovery-" + id + "-7-structural.json" << true << quint64(7) << true;
    QTest::newRow("lower-case id") << ".recovery-" + id.toLower() + "-7.json" << true << quint64(7) << false;
    QTest::newRow("largest generation") << ".recovery-" + id + "-18446744073709551615.json" << true
                                        << std::numeric_limits<quint64>::max() << false;
    QTest::newRow("generation overflow") << ".recovery-" + id + "-18446744073709551616.json" << false << quint64(0) << false;
    QTest::newRow("plus sign") << ".recovery-" + id + "-+3.json" << true << quint64(3) << false;
    QTest::newRow("negative zero") << ".recovery-" + id + "--0.json" << true << quint64(0) << false;
    QTest::newRow("negative") << ".recovery-" + id + "--1.json" << false << quint64(0) << false;
    QTest::newRow("empty generation") << ".recovery-" + id + "-.json" << false << quint64(0) << false;
    QTest::newRow("no dash after id") << ".recovery-" + id + "77.json" << false << quint64(0) << false;
    QTest::newRow("not numeric") << ".recovery-" + id + "-x.json" << false << quint64(0) << false;
    QTest::newRow("not a sidecar") << id + ".json" << false << quint64(0) << false;
}

void TestFlowCacheRecords::recoveryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, parses);
    QFETCH(quint64, generation);
    QFETCH(bool, structural);
    const auto descriptor = LocalCacheManager::payloadRecoveryDescriptor(name);
    QCOMPARE(descriptor.has_value(), parses);
    if (!parses)
        return;
    QCOMPARE(descriptor->generation, generation);
    QCOMPARE(descriptor->structuralEdit, structural);
    if (generation > 0)
        QCOMPARE(LocalCacheManager::payloadRecoveryFileName(descriptor->id, generation, structural).toUpper(),
                 name.toUpper().replace(QStringLiteral("-+"), QStringLiteral("-")));
}

QTEST_GUILESS_MAIN(TestFlowCacheRecords)
#include "tst_flowcacherecords.moc"
