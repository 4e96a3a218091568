#include "core/SavedFlow.h"
#include "formats/SavedFlowSegments.h"
#include "platform/Json.h"

#include <QFile>
#include <QtTest>

using namespace qs;

namespace {

boost::json::object minimalObject()
{
    boost::json::object o;
    o["format"] = "Lincoln-Douglas";
    o["flowData"] = boost::json::array{};
    o["dateCreated"] = "2024-03-05T18:04:09Z";
    o["lastModified"] = "2024-03-05T18:04:09Z";
    return o;
}

Result<SavedFlow> decodeText(const QByteArray &text, const SavedFlow::DateCoding &dates = {})
{
    const auto parsed = json::parse(text);
    if (!parsed)
        return parsed.error();
    return SavedFlow::decode(*parsed, dates);
}

boost::json::array gridJson(int rows, int cells, const std::string &text = "x")
{
    boost::json::array grid;
    for (int r = 0; r < rows; ++r) {
        boost::json::array row;
        for (int c = 0; c < cells; ++c)
            row.emplace_back(text);
        grid.emplace_back(std::move(row));
    }
    return grid;
}

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(QS_TEST_DATA_DIR "/savedflow/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return file.readAll().trimmed();
}

SavedFlow sampleFlow()
{
    SavedFlow f;
    f.name = QStringLiteral("R1");
    f.format = QStringLiteral("Policy - PF");
    f.flowData = {{QStringLiteral("a"), QStringLiteral("b")}, {}};
    f.dateCreated = QDateTime(QDate(2024, 3, 5), QTime(18, 4, 9), Qt::UTC);
    f.lastModified = f.dateCreated.addSecs(60);
    f.owner = QStringLiteral("u-1");
    return f;
}

} // namespace

class TestSavedFlow : public QObject {
    Q_OBJECT

private slots:
    void defaultsAndRequiredKeys_data();
    void defaultsAndRequiredKeys();
    void missingIdGivesFreshIds();
    void formatIsCanonical();
    void textIsCutByCharacters();
    void listLimitsAndClamps_data();
    void listLimitsAndClamps();
    void gridBudgets_data();
    void gridBudgets();
    void numbersKeepTheirKind_data();
    void numbersKeepTheirKind();
    void datesFollowTheCallersCoding();
    void collaborators();
    void speechDocumentBudget();
    void keyedEncodingRoundTripsByteForByte();
    void encodingOmitsAbsentFieldsInTableOrder();
    void saveBody();
    void derivedFields();
    void boostConversions();
};

void TestSavedFlow::defaultsAndRequiredKeys_data()
{
    QTest::addColumn<QString>("remove");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("format") << "format" << false;
    QTest::newRow("flowData") << "flowData" << false;
    QTest::newRow("dateCreated") << "dateCreated" << false;
    QTest::newRow("lastModified") << "lastModified" << false;
    QTest::newRow("nothing") << "" << true;
}

void TestSavedFlow::defaultsAndRequiredKeys()
{
    QFETCH(QString, remove);
    QFETCH(bool, decodes);
    boost::json::object o = minimalObject();
    if (!remove.isEmpty())
        o.erase(remove.toStdString());
    auto absent = SavedFlow::decode(o);
    QCOMPARE(absent.ok(), decodes);
    if (!remove.isEmpty()) {
        QCOMPARE(absent.error().code, decoding::kValueNotFoundCode);
        o[remove.toStdString()] = nullptr; // a null is refused like a missing key
        QVERIFY(!SavedFlow::decode(o).ok());
        return;
    }
    QCOMPARE(absent->name, QStringLiteral("Untitled Ziri"));
    QCOMPARE(absent->owner, QString());
    QCOMPARE(absent->status, QStringLiteral("Draft"));
    QVERIFY(!absent->isShared && !absent->contentOmitted);
    QVERIFY(!absent->rev && !absent->customSegments && !absent->collaborators && !absent->ownerId);

    o["isShared"] = "yes";
    QCOMPARE(SavedFlow::decode(o).error().code, decoding::kCorruptedCode);
    o["isShared"] = nullptr;
    o["id"] = "not-a-uuid";
    QVERIFY(!SavedFlow::decode(o).ok());
    o["id"] = "{6f1c0e0a-8c4b-4d0e-9b8a-3c6b8e2f4a10}"; // braces are not UUID text
    QVERIFY(!SavedFlow::decode(o).ok());
    o["id"] = "6f1c0e0a-8c4b-4d0e-9b8a-3c6b8e2f4a10";
    QCOMPARE(SavedFlow::decode(o)->id, QUuid(QStringLiteral("6F1C0E0A-8C4B-4D0E-9B8A-3C6B8E2F4A10")));
}

void TestSavedFlow::missingIdGivesFreshIds()
{
    const auto a = SavedFlow::decode(minimalObject());
    const auto b = SavedFlow::decode(minimalObject());
    QVERIFY(a.ok() && b.ok());
    QVERIFY(!a->id.isNull());
    QVERIFY(a->id != b->id);
}

void TestSavedFlow::formatIsCanonical()
{
    boost::json::object o = minimalObject();
    o["format"] = "Policy - PFp";
    QCOMPARE(QString(SavedFlow::decode(o)->format), QStringLiteral("Policy - PF"));
    o["format"] = "policy - pfp";
    QCOMPARE(QString(SavedFlow::decode(o)->format), QStringLiteral("policy - pfp"));

    SavedFlow f;
    f.format = QStringLiteral("Policy - PFp");
    QCOMPARE(f.format.wrappedValue(), QStringLiteral("Policy - PF"));
    f.format.setWrappedValue(QStringLiteral("Policy - PFp"));
    QVERIFY(f.format == QStringLiteral("Policy - PF"));

    // The 120-character cut happens before canonicalizing.
    o["format"] = json::toJson(QStringLiteral("Policy - PFp") + QString(200, u'x'));
    QCOMPARE(QString(SavedFlow::decode(o)->format).size(), 120);
}

void TestSavedFlow::textIsCutByCharacters()
{
    boost::json::object o = minimalObject();
    o["name"] = json::toJson(QString(600, u'n'));
    QCOMPARE(SavedFlow::decode(o)->name, QString(500, u'n'));

    // A waving hand with a skin tone is one character of four UTF-16 units.
    const QString wave = QString::fromUtf8("\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD");
    QString many;
    for (int i = 0; i < 501; ++i)
        many += wave;
    o["name"] = json::toJson(many);
    QCOMPARE(SavedFlow::decode(o)->name, many.left(500 * wave.size()));
}

void TestSavedFlow::listLimitsAndClamps_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("reencoded");
    const QByteArray seventeen = "[\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\"]";
    QTest::newRow("17 segments") << QByteArray("customSegments") << seventeen << "Array exceeds safe item limit" << QByteArray();
    QTest::newRow("17 durations") << QByteArray("customDurations") << QByteArray("[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]")
                                  << "Array exceeds safe item limit" << QByteArray();
    QTest::newRow("durations clamp") << QByteArray("customDurations") << QByteArray("[5,4000,240]") << QString()
                                     << QByteArray("[15,3600,240]");
    QTest::newRow("duration not integer") << QByteArray("customDurations") << QByteArray("[5.5]")
                                          << "Number is not an integer that fits in 64 bits." << QByteArray();
    QTest::newRow("segment not text") << QByteArray("customSegments") << QByteArray("[1]")
                                      << "Expected to decode a string but found another kind of value." << QByteArray();
    QTest::newRow("segments null") << QByteArray("customSegments") << QByteArray("null") << QString() << QByteArray();
    QTest::newRow("16 segments") << QByteArray("customSegments")
                                 << QByteArray("[\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\"]")
                                 << QString()
                                 << QByteArray("[\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\"]");
}

void TestSavedFlow::listLimitsAndClamps()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, error);
    QFETCH(QByteArray, reencoded);
    boost::json::object o = minimalObject();
    o[key.toStdString()] = *json::parse(value);
    const auto flow = SavedFlow::decode(o);
    if (!error.isEmpty()) {
        QVERIFY(!flow.ok());
        QCOMPARE(flow.error().description, error);
        return;
    }
    QVERIFY(flow.ok());
    const boost::json::object encoded = flow->encode();
    const auto *written = encoded.if_contains(key.toStdString());
    QCOMPARE(written ? json::writeCompact(*written) : QByteArray(), reencoded);
}

void TestSavedFlow::gridBudgets_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("cellBytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty grid") << 0 << 0 << 1 << QString();
    QTest::newRow("empty rows") << 3 << 0 << 1 << QString();
    QTest::newRow("5000 x 16") << 5000 << 16 << 1 << QString();
    QTest::newRow("5001 rows") << 5001 << 1 << 1 << "Ziri has too many rows";
    QTest::newRow("17 cells") << 1 << 17 << 1 << "Ziri row has too many cells";
    QTest::newRow("cell at limit") << 1 << 1 << 1048576 << QString();
    QTest::newRow("cell over limit") << 1 << 1 << 1048577 << "Ziri grid exceeds its byte budget";
    QTest::newRow("grid over budget") << 1 << 6 << 1000000 << "Ziri grid exceeds its byte budget";
    QTest::newRow("grid at budget") << 5 << 1 << 1048576 << QString();
}

void TestSavedFlow::gridBudgets()
{
    QFETCH(int, rows);
    QFETCH(int, cells);
    QFETCH(int, cellBytes);
    QFETCH(QString, error);
    boost::json::object o = minimalObject();
    o["flowData"] = gridJson(rows, cells, std::string(std::size_t(cellBytes), 'c'));
    const auto flow = SavedFlow::decode(o);
    QCOMPARE(flow.ok() ? QString() : flow.error().description, error);
    if (flow.ok()) {
        QCOMPARE(flow->flowData.size(), rows);
        if (rows > 0)
            QCOMPARE(flow->flowData.last().size(), cells);
    }
}

void TestSavedFlow::numbersKeepTheirKind_data()
{
    QTest::addColumn<QByteArray>("rev");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("negative becomes 0") << QByteArray("-3") << true << qint64(0);
    QTest::newRow("beyond 2^53 stays exact") << QByteArray("9007199254740993") << true << qint64(9007199254740993LL);
    QTest::newRow("largest int64") << QByteArray("9223372036854775807") << true << std::numeric_limits<qint64>::max();
    QTest::newRow("beyond int64") << QByteArray("9223372036854775808") << false << qint64(0);
    QTest::newRow("integral double") << QByteArray("7.0") << true << qint64(7);
    QTest::newRow("fraction") << QByteArray("2.5") << false << qint64(0);
    QTest::newRow("text") << QByteArray("\"7\"") << false << qint64(0);
}

void TestSavedFlow::numbersKeepTheirKind()
{
    QFETCH(QByteArray, rev);
    QFETCH(bool, decodes);
    QFETCH(qint64, expected);
    boost::json::object o = minimalObject();
    o["rev"] = *json::parse(rev);
    const auto flow = SavedFlow::decode(o);
    QCOMPARE(flow.ok(), decodes);
    if (decodes)
        QCOMPARE(*flow->rev, expected);
    QVERIFY(!SavedFlow::decode(minimalObject())->rev.has_value());
}

void TestSavedFlow::datesFollowTheCallersCoding()
{
    // Whole-second internet date-time by default; offsets are read as such.
    boost::json::object o = minimalObject();
    o["dateCreated"] = "2024-03-05T20:04:09+02:00";
    QCOMPARE(SavedFlow::decode(o)->dateCreated, QDateTime(QDate(2024, 3, 5), QTime(18, 4, 9), Qt::UTC));
    o["dateCreated"] = "2024-03-05T18:04:09.250Z";
    QVERIFY(!SavedFlow::decode(o).ok());

    // The backend reader passes its own parser for fractional forms.
    SavedFlow::DateCoding flexible;
    flexible.parseText = [](const QString &text) -> std::optional<QDateTime> {
        QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
        return d.isValid() ? std::optional<QDateTime>(d) : std::nullopt;
    };
    QCOMPARE(SavedFlow::decode(o, flexible)->dateCreated.time().msec(), 250);
    o["dateCreated"] = "yesterday";
    QCOMPARE(SavedFlow::decode(o, flexible).error().description, QStringLiteral("Unrecognized date format: yesterday"));

    // Seconds since 2001 for the stores that keep dates as numbers.
    const auto reference = decodeText(
        R"({"format":"LD","flowData":[],"dateCreated":0,"lastModified":86400.5})", SavedFlow::DateCoding::referenceSeconds());
    QVERIFY(reference.ok());
    QCOMPARE(reference->dateCreated, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(reference->lastModified, QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC));
    QCOMPARE(json::writeCompact(reference->encode(SavedFlow::DateCoding::referenceSeconds())["lastModified"]),
             QByteArray("86400.5"));

    const auto beyond = decodeText(R"({"format":"LD","flowData":[],"dateCreated":0,"lastModified":1e300})",
                                   SavedFlow::DateCoding::referenceSeconds());
    QCOMPARE(beyond.error().description, QStringLiteral("Ziri contains an invalid date"));
    QCOMPARE(beyond.error().userInfoString(decoding::kCodingPathKey), QStringLiteral("lastModified"));
}

void TestSavedFlow::collaborators()
{
    boost::json::object o = minimalObject();
    o["collaborators"] = nullptr;
    QVERIFY(!SavedFlow::decode(o)->collaborators.has_value());

    o["collaborators"] = *json::parse(R"([{"user_id":"u1"},{"user_id":"u2","display_name":null}])");
    const auto two = SavedFlow::decode(o);
    QCOMPARE(two->collaborators->size(), 2);
    QCOMPARE(two->collaborators->at(0).displayName, QString());
    QCOMPARE(two->collaborators->at(1).id(), QStringLiteral("u2"));

    o["collaborators"] = *json::parse(R"([{"user_id":"u1"},{"display_name":"No id"}])");
    QCOMPARE(SavedFlow::decode(o).error().code, decoding::kValueNotFoundCode);

    boost::json::array many;
    for (int i = 0; i < 2001; ++i)
        many.push_back(boost::json::object{{"user_id", "u"}});
    o["collaborators"] = many;
    QCOMPARE(SavedFlow::decode(o).error().description, QStringLiteral("Ziri has too many collaborators"));
    many.pop_back();
    o["collaborators"] = many;
    QVERIFY(SavedFlow::decode(o).ok());
}

void TestSavedFlow::speechDocumentBudget()
{
    boost::json::object o = minimalObject();
    // Two-byte letters: the budget counts UTF-8 bytes, not characters.
    QString doc(5242880 / 2, QChar(0xE9));
    o["speechDocContent"] = json::toJson(doc);
    QCOMPARE(SavedFlow::decode(o)->speechDocContent->size(), doc.size());
    o["speechDocContent"] = json::toJson(doc + u'x');
    QCOMPARE(SavedFlow::decode(o).error().description, QStringLiteral("Speech document exceeds the safe size budget"));
}

void TestSavedFlow::keyedEncodingRoundTripsByteForByte()
{
    const QByteArray bytes = fixture(QStringLiteral("full.json"));
    const auto flow = decodeText(bytes);
    QVERIFY(flow.ok());
    QCOMPARE(*flow->rev, qint64(9007199254740993LL));
    QCOMPARE(flow->generationId, QStringLiteral("18446744073709551615"));
    QCOMPARE(flow->flowData.size(), 3);
    QCOMPARE(json::writeSorted(flow->encode()), bytes);

    const auto again = SavedFlow::decode(flow->encode());
    QVERIFY(again.ok());
    QCOMPARE(*again, *flow);
}

void TestSavedFlow::encodingOmitsAbsentFieldsInTableOrder()
{
    SavedFlow f = sampleFlow();
    f.customPrepSeconds = 120;
    const boost::json::object o = f.encode();
    QStringList keys;
    for (const auto &member : o) {
        keys << json::toQString(member.key());
        QVERIFY(!member.value().is_null());
    }
    QCOMPARE(keys, QStringList({"id", "name", "format", "customPrepSeconds", "flowData", "dateCreated", "lastModified",
                                "isShared", "owner", "status", "content_omitted"}));
    QCOMPARE(json::toQString(o.at("id").as_string()), f.id.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(*SavedFlow::decode(o)->customPrepSeconds, qint64(120));
}

void TestSavedFlow::saveBody()
{
    SavedFlow f = sampleFlow();
    f.dateCreated = f.dateCreated.addMSecs(750);
    f.customDurations = QList<qint64>{1, 99999};
    f.customPrepSeconds = 60;
    f.rev = 4;
    f.collaborators = QList<FlowCollaborator>{{QStringLiteral("u2"), QStringLiteral("B")}};
    f.contentOmitted = true;

    boost::json::object body = f.to_dict();
    QVERIFY(!body.contains("customDurations") && !body.contains("customSegments"));
    for (const char *never : {"customPrepSeconds", "rev", "collaborators", "content_omitted"})
        QVERIFY2(!body.contains(never), never);
    QCOMPARE(json::toQString(body.at("dateCreated").as_string()), QStringLiteral("2024-03-05T18:04:09Z"));
    QCOMPARE(json::toQString(body.at("owner_id").as_string()), QStringLiteral("u-1"));
    QCOMPARE(json::toQString(body.at("flow_path").as_string()),
             QStringLiteral("flow_users/u-1/flows/") + f.id.toString(QUuid::WithoutBraces).toUpper());

    f.customSegments = QStringList();
    body = f.to_dict();
    QCOMPARE(json::writeCompact(body.at("customSegments")), QByteArray("[]"));
    QVERIFY(!body.contains("customDurations"));

    f.customSegments = QStringList{QStringLiteral("1AC")};
    QCOMPARE(json::writeCompact(f.to_dict().at("customDurations")), QByteArray("[15,3600]"));

    f.owner.clear();
    body = f.to_dict();
    QVERIFY(!body.contains("owner_id") && !body.contains("flow_path"));
}

void TestSavedFlow::derivedFields()
{
    SavedFlow f = sampleFlow();
    f.flowPath = QString();
    f.ownerId = QString();
    QCOMPARE(*f.routingFlowPath(), QStringLiteral("flow_users/u-1/flows/") + f.id.toString(QUuid::WithoutBraces).toUpper());
    f.ownerId = QStringLiteral("u-9");
    QCOMPARE(*f.routingOwnerId(), QStringLiteral("u-9"));
    f.flowPath = QStringLiteral("custom/path");
    QCOMPARE(*f.routingFlowPath(), QStringLiteral("custom/path"));
    f.flowPath.reset();
    f.ownerId.reset();
    f.owner.clear();
    QVERIFY(!f.routingOwnerId() && !f.routingFlowPath());

    struct Case { std::optional<QString> side; std::optional<QString> startsFirst; std::optional<bool> expected; };
    const QList<Case> cases{
        {QStringLiteral("Negative"), QStringLiteral("True"), false},
        {QStringLiteral("Negative"), QStringLiteral("False"), true},
        {QStringLiteral("Pro"), QStringLiteral("true"), false},
        {QStringLiteral("Affirmative"), QStringLiteral("True"), true},
        {std::nullopt, QStringLiteral("True"), true},
        {QStringLiteral("Pro"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        f.side = c.side;
        f.startsFirst = c.startsFirst;
        QCOMPARE(f.proSpeaksFirst(), c.expected);
    }

    SavedFlow plain = sampleFlow();
    QVERIFY(!isCollaborative(plain));
    plain.accessType = QStringLiteral("Shared");
    plain.sharedWith = QStringList();
    QVERIFY(!isCollaborative(plain));
    plain.accessType = QStringLiteral("shared");
    QVERIFY(isCollaborative(plain));
    plain.accessType.reset();
    plain.sharedWith = QStringList{QStringLiteral("u2")};
    QVERIFY(isCollaborative(plain));
    plain.sharedWith.reset();
    plain.isShared = true;
    QVERIFY(isCollaborative(plain));

    SavedFlow columns = sampleFlow();
    columns.customSegments = QStringList{QStringLiteral("A"), QStringLiteral("B")};
    QCOMPARE(resolvedSegments(columns), QStringList({"A", "B"}));
    columns.customSegments = QStringList();
    QVERIFY(!resolvedSegments(columns).isEmpty());
}

void TestSavedFlow::boostConversions()
{
    const SavedFlow f = sampleFlow();
    const boost::json::value v = boost::json::value_from(f);
    QCOMPARE(boost::json::value_to<SavedFlow>(v), f);
    bool threw = false;
    try {
        (void)boost::json::value_to<SavedFlow>(boost::json::value(boost::json::object{}));
    } catch (const decoding::Failure &failure) {
        threw = failure.error.code == decoding::kValueNotFoundCode;
    }
    QVERIFY(threw);
}

QTEST_GUILESS_MAIN(TestSavedFlow)
#include "tst_savedflow.moc"
