#include "core/FlowListDecoding.h"
#include "core/FlowListMerge.h"
#include "core/FlowListPage.h"
#include "core/PendingFlowDeletion.h"
#include "platform/Json.h"

#include <QtTest>

using namespace qs;

namespace {

const QString kSnapshot = QStringLiteral("0123456789abcdef0123456789abcdef");

boost::json::object flowObject(const std::string &name = "n", const std::string &speechDoc = {})
{
    boost::json::object o;
    o["name"] = name;
    o["format"] = "f";
    o["status"] = "s";
    o["flowData"] = boost::json::array{};
    o["dateCreated"] = "2024-03-05T18:04:09Z";
    o["lastModified"] = "2024-03-05T18:04:09Z";
    if (!speechDoc.empty())
        o["speechDocContent"] = speechDoc;
    return o;
}

boost::json::array smallFlows(int count)
{
    boost::json::array a;
    a.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        a.emplace_back(flowObject());
    return a;
}

SavedFlow flow(const QUuid &id, const QString &ownerId, int minute, const QString &owner = {})
{
    SavedFlow f;
    f.id = id;
    if (!ownerId.isNull())
        f.ownerId = ownerId;
    f.owner = owner;
    f.lastModified = QDateTime(QDate(2024, 1, 1), QTime(0, minute), Qt::UTC);
    f.dateCreated = f.lastModified;
    return f;
}

FlowListPageEnvelope page(QList<SavedFlow> flows, qint64 version = 1, const QString &snapshot = kSnapshot,
                          bool authoritative = true)
{
    FlowListPageEnvelope p;
    p.version = version;
    p.snapshotID = snapshot;
    p.snapshotAuthoritative = authoritative;
    p.flows = std::move(flows);
    return p;
}

PendingFlowDeletion deletion(const QUuid &id, std::optional<QString> ownerID)
{
    PendingFlowDeletion d;
    d.id = id;
    d.ownerID = std::move(ownerID);
    return d;
}

QList<QUuid> idsOf(const QList<SavedFlow> &flows)
{
    QList<QUuid> ids;
    for (const SavedFlow &f : flows)
        ids << f.id;
    return ids;
}

} // namespace

class TestFlowList : public QObject {
    Q_OBJECT

private slots:
    void boundedListItemLimit();
    void boundedListByteBudget();
    void boundedListKeepsOrderAndFailsWhole();
    void footprintCountsListedTextOnly();
    void envelopeDecoding_data();
    void envelopeDecoding();
    void absorbChecksSnapshotAndAuthority();
    void absorbBudgets();
    void absorbDuplicateIds();
    void cursorsGateAndEmptyResult();
    void dashboardOwner();
    void dashboardMerge();
    void dashboardMergeIdentityErrors_data();
    void dashboardMergeIdentityErrors();
};

void TestFlowList::boundedListItemLimit()
{
    QCOMPARE(BoundedSavedFlowList::decode(boost::json::array{})->flows.size(), 0);
    boost::json::array flows = smallFlows(10000);
    QCOMPARE(BoundedSavedFlowList::decode(flows)->flows.size(), 10000);
    flows.emplace_back(flowObject());
    const auto tooMany = BoundedSavedFlowList::decode(flows, QStringLiteral("flows"));
    QCOMPARE(tooMany.error().description, QStringLiteral("Ziri list exceeds safe item limit"));
    QCOMPARE(tooMany.error().userInfoString(decoding::kCodingPathKey), QStringLiteral("flows"));
}

void TestFlowList::boundedListByteBudget()
{
    // Eight flows of 4 MiB each: "n" + "f" + "s" plus the speech document.
    const std::string doc(4194304 - 3, 'd');
    boost::json::array flows;
    for (int i = 0; i < 8; ++i)
        flows.emplace_back(flowObject("n", doc));
    QVERIFY(BoundedSavedFlowList::decode(flows).ok());

    flows[7].as_object()["lastModifiedBy"] = "not counted";
    QVERIFY(BoundedSavedFlowList::decode(flows).ok());

    flows[7].as_object()["name"] = "nn";
    const auto over = BoundedSavedFlowList::decode(flows, QStringLiteral("flows"));
    QCOMPARE(over.error().description, QStringLiteral("Ziri list exceeds aggregate byte budget"));
    QCOMPARE(over.error().userInfoString(decoding::kCodingPathKey), QStringLiteral("flows[7]"));
}

void TestFlowList::boundedListKeepsOrderAndFailsWhole()
{
    const QString id = QStringLiteral("6F1C0E0A-8C4B-4D0E-9B8A-3C6B8E2F4A10");
    boost::json::array flows;
    for (const char *name : {"first", "second"}) {
        boost::json::object o = flowObject(name);
        o["id"] = json::toJson(id);
        flows.emplace_back(o);
    }
    const auto both = BoundedSavedFlowList::decode(flows);
    QCOMPARE(both->flows.size(), 2);
    QCOMPARE(both->flows[0].name, QStringLiteral("first"));
    QCOMPARE(both->flows[1].name, QStringLiteral("second"));

    boost::json::object wide = flowObject();
    boost::json::array row;
    for (int i = 0; i < 17; ++i)
        row.emplace_back("c");
    wide["flowData"] = boost::json::array{row};
    flows.emplace_back(wide);
    QCOMPARE(BoundedSavedFlowList::decode(flows).error().description, QStringLiteral("Ziri row has too many cells"));
}

void TestFlowList::footprintCountsListedTextOnly()
{
    SavedFlow f;
    f.name = QStringLiteral("ab");
    f.format = QStringLiteral("c");
    f.owner.clear();
    f.status = QString::fromUtf8("é"); // two bytes
    f.lastModifiedBy = QStringLiteral("ignored");
    f.customDurations = QList<qint64>{60};
    f.sharedWith = QStringList{QStringLiteral("u1"), QStringLiteral("u22")};
    f.collaborators = QList<FlowCollaborator>{{QStringLiteral("id"), QStringLiteral("Name")}};
    f.side = QStringLiteral("Pro");
    QCOMPARE(*BoundedSavedFlowList::utf8Footprint(f, 100), qint64(100 + 2 + 1 + 2 + 3 + 2 + 3 + 2 + 4));
    QVERIFY(!BoundedSavedFlowList::utf8Footprint(f, std::numeric_limits<qint64>::max()).has_value());
}

void TestFlowList::envelopeDecoding_data()
{
    QTest::addColumn<QByteArray>("snapshot");
    QTest::addColumn<QByteArray>("cursor");
    QTest::addColumn<QString>("error");
    const QByteArray ok = "\"0123456789abcdef0123456789abcdef\"";
    QTest::newRow("valid, no cursor key") << ok << QByteArray() << QString();
    QTest::newRow("null cursor") << ok << QByteArray("null") << QString();
    QTest::newRow("1024-byte cursor") << ok << ("\"" + QByteArray(1022, 'a') + "-_\"") << QString();
    QTest::newRow("upper-case snapshot") << QByteArray("\"0123456789ABCDEF0123456789ABCDEF\"") << QByteArray()
                                         << "Ziri-list snapshot id is invalid";
    QTest::newRow("31 digits") << QByteArray("\"0123456789abcdef0123456789abcde\"") << QByteArray()
                               << "Ziri-list snapshot id is invalid";
    QTest::newRow("33 digits") << QByteArray("\"0123456789abcdef0123456789abcdef0\"") << QByteArray()
                               << "Ziri-list snapshot id is invalid";
    QTest::newRow("non-ASCII snapshot") << QByteArray("\"0123456789abcdef0123456789abcdeé\"") << QByteArray()
                                        << "Ziri-list snapshot id is invalid";
    const QString badCursor = QStringLiteral("Ziri-list cursor is invalid or exceeds its safe size budget");
    QTest::newRow("empty cursor") << ok << QByteArray("\"\"") << badCursor;
    QTest::newRow("1025-byte cursor") << ok << ("\"" + QByteArray(1025, 'a') + "\"") << badCursor;
    QTest::newRow("padding in cursor") << ok << QByteArray("\"abc=\"") << badCursor;
    QTest::newRow("slash in cursor") << ok << QByteArray("\"a/b\"") << badCursor;
    QTest::newRow("cursor not text") << ok << QByteArray("7") << "Expected to decode a string but found another kind of value.";
}

void TestFlowList::envelopeDecoding()
{
    QFETCH(QByteArray, snapshot);
    QFETCH(QByteArray, cursor);
    QFETCH(QString, error);
    QByteArray text = R"({"version":2,"snapshot_id":)" + snapshot
        + R"(,"snapshot_authoritative":true,"flows":[],"has_more":false,"complete":true,"extra":1)";
    if (!cursor.isEmpty())
        text += R"(,"next_cursor":)" + cursor;
    text += "}";
    const auto envelope = FlowListPageEnvelope::decode(*json::parse(text));
    QCOMPARE(envelope.ok() ? QString() : envelope.error().description, error);
    if (!envelope.ok())
        return;
    QCOMPARE(envelope->version, qint64(2)); // refused later, by absorb
    QCOMPARE(envelope->nextCursor.has_value(), cursor.startsWith('"'));
    QVERIFY(envelope->complete && !envelope->hasMore);

    FlowListPaginationAccumulator accumulator;
    const Status absorbed = accumulator.absorb(envelope.value(), text.size());
    QVERIFY(absorbed.error().is(FlowListPagination::Domain, FlowListPagination::UnsupportedVersion));
    QCOMPARE(absorbed.error().description, QStringLiteral("Unsupported flow-list page version"));
}

void TestFlowList::absorbChecksSnapshotAndAuthority()
{
    FlowListPaginationAccumulator snapshots;
    QVERIFY(snapshots.absorb(page({flow(QUuid::createUuid(), "u", 1)}), 10).ok());
    QVERIFY(snapshots.absorb(page({flow(QUuid::createUuid(), "u", 2)}), 10).ok());
    const Status changed = snapshots.absorb(page({}, 1, QString(32, u'f')), 10);
    QCOMPARE(changed.error().code, int(FlowListPagination::SnapshotChanged));

    FlowListPaginationAccumulator authority;
    QVERIFY(authority.absorb(page({}, 1, kSnapshot, false), 10).ok());
    QCOMPARE(authority.absorb(page({flow(QUuid::createUuid(), "u", 1)}, 1, kSnapshot, true), 10).error().code,
             int(FlowListPagination::AuthorityChanged));
    QCOMPARE(authority.result().snapshotAuthoritative, false);
}

void TestFlowList::absorbBudgets()
{
    FlowListPaginationAccumulator bytes;
    QVERIFY(bytes.absorb(page({}), 33554432 - 1).ok());
    QVERIFY(bytes.absorb(page({}), 1).ok());
    QCOMPARE(bytes.absorb(page({}), 1).error().code, int(FlowListPagination::TooManyBytes));

    FlowListPaginationAccumulator pages;
    for (int i = 0; i < 256; ++i)
        QVERIFY(pages.absorb(page({}), 1).ok());
    QCOMPARE(pages.absorb(page({}), 1).error().code, int(FlowListPagination::TooManyPages));

    FlowListPaginationAccumulator items;
    QList<SavedFlow> many;
    for (int i = 0; i < 10000; ++i)
        many << flow(QUuid::createUuid(), "u", 1);
    QVERIFY(items.absorb(page(many), 1).ok());
    const Status tooMany = items.absorb(page({flow(QUuid::createUuid(), "u", 1)}), 1);
    QCOMPARE(tooMany.error().code, int(FlowListPagination::TooManyItems));
    QCOMPARE(tooMany.error().description, QStringLiteral("Ziri list exceeds its safe item budget"));
}

void TestFlowList::absorbDuplicateIds()
{
    const QUuid id = QUuid::createUuid();
    FlowListPaginationAccumulator accumulator;
    SavedFlow first = flow(id, "owner", 1);
    first.name = QStringLiteral("first");
    SavedFlow later = flow(id, QString(), 2, QStringLiteral("owner")); // same routing owner via `owner`
    later.name = QStringLiteral("later");
    QVERIFY(accumulator.absorb(page({first}), 1).ok());
    QVERIFY(accumulator.absorb(page({later, flow(QUuid::createUuid(), "x", 3)}), 1).ok());
    const auto result = accumulator.result();
    QCOMPARE(result.flows.size(), 2);
    QCOMPARE(result.flows[1].name, QStringLiteral("later"));
    QCOMPARE(result.flows[0].lastModified.time().minute(), 3); // newest first
    QVERIFY(result.snapshotAuthoritative);

    QCOMPARE(accumulator.absorb(page({flow(id, "intruder", 4)}), 1).error().code,
             int(FlowListPagination::DuplicateOwnerForFlow));

    FlowListPaginationAccumulator ownerless;
    const QUuid shared = QUuid::createUuid();
    QVERIFY(ownerless.absorb(page({flow(shared, QString(), 1), flow(shared, QString(), 2)}), 1).ok());
    QCOMPARE(ownerless.result().flows.size(), 1);
}

void TestFlowList::cursorsGateAndEmptyResult()
{
    FlowListPaginationAccumulator accumulator;
    QVERIFY(accumulator.registerNextCursor(QStringLiteral("abc")));
    QVERIFY(accumulator.registerNextCursor(QStringLiteral("abd")));
    QVERIFY(!accumulator.registerNextCursor(QStringLiteral("abc")));
    const auto empty = accumulator.result();
    QVERIFY(empty.flows.isEmpty());
    QVERIFY(!empty.snapshotAuthoritative);

    FlowListCompletionGate gate;
    int calls = 0;
    const auto completion = [&](FlowListCompletionGate::Outcome outcome) {
        ++calls;
        QVERIFY(outcome.ok());
    };
    gate.deliver(FlowListTraversalResult{}, completion);
    gate.deliver(FlowListPagination::make(FlowListPagination::NoResponse), completion);
    QCOMPARE(calls, 1);
    QCOMPARE(FlowListPagination::make(FlowListPagination::NoResponse).description,
             QStringLiteral("Ziri list returned no response"));
}

void TestFlowList::dashboardOwner()
{
    const QString account = QStringLiteral("me");
    SavedFlow f = flow(QUuid::createUuid(), QStringLiteral("  them \n"), 1);
    QCOMPARE(*dashboardOwnerID(f, account), QStringLiteral("them"));
    f.ownerId = QStringLiteral("   "); // blank owner id: `owner` is not tried
    f.owner = QStringLiteral("other");
    QCOMPARE(*dashboardOwnerID(f, account), account);
    f.ownerId.reset();
    f.owner.clear();
    f.accessType = QStringLiteral("OWNED");
    QCOMPARE(*dashboardOwnerID(f, account), account);
    f.accessType = QStringLiteral("shared");
    QVERIFY(!dashboardOwnerID(f, account));
}

void TestFlowList::dashboardMerge()
{
    const QString me = QStringLiteral("me");
    const QUuid both = QUuid::createUuid(), localOnly = QUuid::createUuid(), deleted = QUuid::createUuid(),
                keptDespiteDeletion = QUuid::createUuid(), trimmed = QUuid::createUuid();

    QVERIFY(mergedDashboardMetadata({}, {}, {}, me)->isEmpty());

    SavedFlow serverRow = flow(both, me, 1);
    serverRow.name = QStringLiteral("server");
    SavedFlow newerLocal = flow(both, me, 50);
    newerLocal.name = QStringLiteral("local");
    const QList<SavedFlow> server{serverRow, flow(deleted, me, 2), flow(keptDespiteDeletion, QStringLiteral("them"), 3),
                                  flow(trimmed, QStringLiteral(" bare "), 4)};
    const QList<SavedFlow> local{newerLocal, flow(localOnly, QString(), 5)};
    const QList<PendingFlowDeletion> deletions{deletion(deleted, QString()), deletion(keptDespiteDeletion, QStringLiteral("someone")),
                                               deletion(trimmed, QStringLiteral("bare")), deletion(localOnly, std::nullopt)};

    const auto merged = mergedDashboardMetadata(server, local, deletions, me);
    QVERIFY(merged.ok());
    QCOMPARE(idsOf(*merged), QList<QUuid>({localOnly, keptDespiteDeletion, both}));
    QCOMPARE(merged->last().name, QStringLiteral("server"));

    // The later of two server rows of one owner wins.
    SavedFlow again = flow(both, me, 9);
    again.name = QStringLiteral("again");
    QCOMPARE(mergedDashboardMetadata({serverRow, again}, {}, {}, me)->first().name, QStringLiteral("again"));
}

void TestFlowList::dashboardMergeIdentityErrors_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("shared server row without owner") << 1;
    QTest::newRow("server owners disagree") << 2;
    QTest::newRow("shared cached row without owner") << 3;
    QTest::newRow("cached owners disagree") << 4;
}

void TestFlowList::dashboardMergeIdentityErrors()
{
    QFETCH(int, code);
    const QUuid id = QUuid::createUuid();
    SavedFlow ownerless = flow(id, QString(), 1);
    ownerless.accessType = QStringLiteral("shared");
    QList<SavedFlow> server, local;
    switch (code) {
    case 1: server = {ownerless}; break;
    case 2: server = {flow(id, "a", 1), flow(id, "b", 2)}; break;
    case 3: local = {ownerless}; break;
    case 4: local = {flow(id, "a", 1), flow(id, "b", 2)}; break;
    }
    const auto merged = mergedDashboardMetadata(server, local, {}, QStringLiteral("me"));
    QVERIFY(merged.error().is(FlowListIdentity::Domain, code));
    QVERIFY(!merged.error().description.isEmpty());
    if (code == 1)
        QCOMPARE(merged.error().description, QStringLiteral("A shared Ziri has no verifiable owner"));
}

QTEST_GUILESS_MAIN(TestFlowList)
#include "tst_flowlist.moc"
