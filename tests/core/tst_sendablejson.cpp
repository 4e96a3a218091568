#include "core/SendableJSONValue.h"
#include "platform/Json.h"

#include <QDateTime>
#include <QTest>

#include <limits>

using qs::SendableJSONValue;
using Kind = SendableJSONValue::Kind;
using CE = SendableJSONValue::ConversionError;

namespace {

QByteArray nested(int depth, const QByteArray &inner = "0")
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

QByteArray arrayOf(int count)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += '0';
    }
    return out + ']';
}

bool isConversion(const qs::Error &e, CE which)
{
    return e.domain == SendableJSONValue::ConversionErrorDomain && e.code == int(which);
}

QVariant nestedVariant(int depth)
{
    QVariant v = 0;
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

} // namespace

class TestSendableJson : public QObject {
    Q_OBJECT
private slots:
    void decodeLimits_data();
    void decodeLimits();
    void sizeLimitIsExact();
    void structuralCharacterBudget();
    void numberKinds_data();
    void numberKinds();
    void duplicateKeysKeepTheLast();
    void decodingOutsideBudgetFails();
    void nodeBudgetStopsAtOneHundredThousand();
    void convertsDynamicValues();
    void conversionLimits();
    void roundTrip();
    void encodeRefusesNonFinite();
    void messages();
};

// Outcome: "ok", "limit" (StructuralLimit) or "reader" (the JSON reader's own error).
void TestSendableJson::decodeLimits_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("empty") << QByteArray() << "limit";
    QTest::newRow("whitespace only") << QByteArray(" \n\t\r ") << "limit";
    QTest::newRow("64 nested arrays") << nested(64) << "ok";
    QTest::newRow("65 nested arrays") << nested(65) << "limit";
    QTest::newRow("16384 elements") << arrayOf(16384) << "ok";
    QTest::newRow("16385 elements") << arrayOf(16385) << "limit";
    QTest::newRow("key of 32768 bytes") << "{\"" + QByteArray(32768, 'k') + "\":1}" << "ok";
    QTest::newRow("key of 32769 bytes") << "{\"" + QByteArray(32769, 'k') + "\" :1}" << "limit";
    // Escapes count with all their bytes: 16,385 "\n" pairs are 32,770 raw bytes.
    QTest::newRow("escaped key counted raw") << "{\"" + QByteArray("\\n").repeated(16385) + "\":1}" << "limit";
    QTest::newRow("long value string is no key") << "{\"k\":\"" + QByteArray(40000, 'v') + "\"}" << "ok";
    QTest::newRow("raw tab in string") << QByteArray("[\"a\tb\"]") << "limit";
    QTest::newRow("escaped tab in string") << QByteArray("[\"a\\tb\"]") << "ok";
    QTest::newRow("bracket closed by brace") << QByteArray("[1}") << "limit";
    QTest::newRow("brace closed by bracket") << QByteArray("{\"a\":1]") << "limit";
    QTest::newRow("comma outside container") << QByteArray("1,2") << "limit";
    QTest::newRow("colon outside container") << QByteArray("\"a\":1") << "limit";
    QTest::newRow("unterminated string") << QByteArray("[\"abc") << "limit";
    QTest::newRow("trailing backslash") << QByteArray("\"abc\\") << "limit";
    QTest::newRow("unclosed container") << QByteArray("[[1]") << "limit";
    QTest::newRow("stray closer") << QByteArray("1]") << "limit";
    QTest::newRow("trailing comma") << QByteArray("[1,2,]") << "reader";
    QTest::newRow("misspelled literal") << QByteArray("[tru]") << "reader";
    QTest::newRow("scalar root") << QByteArray(" 42 ") << "ok";
}

void TestSendableJson::decodeLimits()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, outcome);
    const auto result = SendableJSONValue::decodeBounded(input);
    if (outcome == "ok") {
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description));
    } else if (outcome == "limit") {
        QVERIFY(!result.ok());
        QVERIFY(isConversion(result.error(), CE::StructuralLimit));
    } else {
        QVERIFY(!result.ok());
        QCOMPARE(result.error().domain, qs::json::ErrorDomain);
        QCOMPARE(result.error().code, qs::json::kCorruptDataCode);
    }
}

void TestSendableJson::sizeLimitIsExact()
{
    const qint64 limit = SendableJSONValue::kMaxEncodedBytes;
    const QByteArray exact = '"' + QByteArray(limit - 2, 'a') + '"';
    const auto ok = SendableJSONValue::decodeBounded(exact);
    QVERIFY(ok.ok());
    QCOMPARE(ok->stringValue().size(), limit - 2);

    const auto over = SendableJSONValue::decodeBounded(exact + ' ');
    QVERIFY(!over.ok());
    QVERIFY(isConversion(over.error(), CE::StructuralLimit));
}

void TestSendableJson::structuralCharacterBudget()
{
    // 9 inner arrays of 11,109 zeros: 1 + 9 * (11,109 + 2) = 100,000 structural
    // characters, no container over its element limit.
    QByteArray inner = arrayOf(11109);
    QByteArray text = "[" + (inner + ",").repeated(8) + inner + "]";
    QVERIFY(SendableJSONValue::decodeBounded(text).ok());

    // One more comma (and zero) in the last inner array: 100,001.
    text.insert(text.size() - 2, ",0");
    const auto over = SendableJSONValue::decodeBounded(text);
    QVERIFY(!over.ok());
    QVERIFY(isConversion(over.error(), CE::StructuralLimit));
}

void TestSendableJson::numberKinds_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("kind");

    QTest::newRow("true") << QByteArray("true") << int(Kind::Bool);
    QTest::newRow("1 is never a bool") << QByteArray("1") << int(Kind::Integer);
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << int(Kind::Integer);
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << int(Kind::Integer);
    QTest::newRow("2^63") << QByteArray("9223372036854775808") << int(Kind::UnsignedInteger);
    QTest::newRow("2^64") << QByteArray("18446744073709551616") << int(Kind::Double);
    QTest::newRow("fraction") << QByteArray("1.5") << int(Kind::Double);
    QTest::newRow("null") << QByteArray("null") << int(Kind::Null);
    QTest::newRow("string") << QByteArray("\"x\"") << int(Kind::String);
}

void TestSendableJson::numberKinds()
{
    QFETCH(QByteArray, input);
    QFETCH(int, kind);
    const auto result = SendableJSONValue::decodeBounded(input);
    QVERIFY(result.ok());
    QCOMPARE(int(result->kind()), kind);
}

void TestSendableJson::duplicateKeysKeepTheLast()
{
    const auto result = SendableJSONValue::decodeBounded(R"({"a":1,"b":[true,null],"a":2})");
    QVERIFY(result.ok());
    QCOMPARE(result->objectValue().size(), size_t(2));
    QCOMPARE((*result)["a"].integerValue(), 2);
    QCOMPARE((*result)["b"].arrayValue().size(), size_t(2));
    QVERIFY((*result)["missing"].isNull());
}

void TestSendableJson::decodingOutsideBudgetFails()
{
    const auto parsed = qs::json::parse("{\"a\":1}");
    QVERIFY(parsed.ok());
    const auto result = SendableJSONValue::decodeValue(*parsed, 0, nullptr);
    QVERIFY(!result.ok());
    QVERIFY(isConversion(result.error(), CE::StructuralLimit));
}

void TestSendableJson::nodeBudgetStopsAtOneHundredThousand()
{
    SendableJSONValue::DecodingBudget budget;
    for (int i = 0; i < 100000; ++i)
        QVERIFY(budget.consumeNode().ok());
    QCOMPARE(budget.nodes(), 100000);
    QVERIFY(!budget.consumeNode().ok());

    // A reader value needing one more node than is left fails as a whole.
    SendableJSONValue::DecodingBudget nearlySpent;
    for (int i = 0; i < 99999; ++i)
        QVERIFY(nearlySpent.consumeNode().ok());
    const auto parsed = qs::json::parse("[1]");
    const auto result = SendableJSONValue::decodeValue(*parsed, 0, &nearlySpent);
    QVERIFY(!result.ok());
    QVERIFY(isConversion(result.error(), CE::StructuralLimit));
}

void TestSendableJson::convertsDynamicValues()
{
    const QVariantMap source{
        {"float", QVariant::fromValue(0.5f)},
        {"uchar", QVariant::fromValue<uchar>(3)},
        {"uint64 small", QVariant::fromValue<quint64>(7)},
        {"short", QVariant::fromValue<short>(-4)},
        {"bool", true},
        {"null", QVariant::fromValue(nullptr)},
        {"unset", QVariant()},
        {"strings", QStringList{"a", "b"}},
        {"hash", QVariantHash{{"x", 1.25}}},
    };
    const auto result = SendableJSONValue::fromVariantMap(source);
    QVERIFY(result.ok());
    const SendableJSONValue &v = *result;
    QCOMPARE(v.kind(), Kind::Object);
    QCOMPARE(v["float"].kind(), Kind::Double);
    QCOMPARE(v["float"].doubleValue(), 0.5);
    QCOMPARE(v["uchar"].kind(), Kind::UnsignedInteger);
    QCOMPARE(v["uchar"].unsignedIntegerValue(), 3u);
    QCOMPARE(v["uint64 small"].kind(), Kind::UnsignedInteger);
    QCOMPARE(v["short"].kind(), Kind::Integer);
    QCOMPARE(v["short"].integerValue(), -4);
    QCOMPARE(v["bool"].kind(), Kind::Bool);
    QCOMPARE(v["null"].kind(), Kind::Null);
    QCOMPARE(v["unset"].kind(), Kind::Null);
    QCOMPARE(v["strings"].arrayValue().at(1).stringValue(), QStringLiteral("b"));
    QCOMPARE(v["hash"]["x"].doubleValue(), 1.25);

    const auto inf = SendableJSONValue::fromVariant(std::numeric_limits<double>::infinity());
    QVERIFY(!inf.ok());
    QVERIFY(isConversion(inf.error(), CE::NonFiniteNumber));
    const auto nanf = SendableJSONValue::fromVariant(QVariant::fromValue(std::numeric_limits<float>::quiet_NaN()));
    QVERIFY(isConversion(nanf.error(), CE::NonFiniteNumber));

    const auto date = SendableJSONValue::fromVariantMap({{"when", QDateTime::currentDateTimeUtc()}});
    QVERIFY(!date.ok());
    QVERIFY(isConversion(date.error(), CE::Unsupported));
    QCOMPARE(date.error().description, QStringLiteral("Unsupported JSON value: QDateTime."));
}

void TestSendableJson::conversionLimits()
{
    QVERIFY(SendableJSONValue::fromVariant(nestedVariant(64)).ok());
    QVERIFY(isConversion(SendableJSONValue::fromVariant(nestedVariant(65)).error(), CE::StructuralLimit));

    // 1 root + 9 lists of 11,110 = 99,991 values; then exactly 100,000 and one more.
    QVariantList inner;
    for (int i = 0; i < 11110; ++i)
        inner.append(i);
    QVariantList outer;
    for (int i = 0; i < 9; ++i)
        outer.append(QVariant(inner));
    const int fillers = 100000 - (1 + 9 * 11111);
    for (int i = 0; i < fillers; ++i)
        outer.append(i);
    QVERIFY(SendableJSONValue::fromVariant(outer).ok());
    outer.append(0);
    QVERIFY(isConversion(SendableJSONValue::fromVariant(outer).error(), CE::StructuralLimit));

    QVariantList tooLong;
    for (int i = 0; i < 16385; ++i)
        tooLong.append(true);
    QVERIFY(isConversion(SendableJSONValue::fromVariant(tooLong).error(), CE::StructuralLimit));

    // Key length is in UTF-8 bytes: 16,385 two-byte characters pass 32,768.
    const QString wideKey(16385, QChar(0x00E9));
    QVERIFY(isConversion(SendableJSONValue::fromVariantMap({{wideKey, 1}}).error(), CE::StructuralLimit));
    QVERIFY(SendableJSONValue::fromVariantMap({{QString(16384, QChar(0x00E9)), 1}}).ok());
}

void TestSendableJson::roundTrip()
{
    const QVariantMap body{
        {"model", "q-1"},
        {"temperature", 0.25},
        {"max", QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min())},
        {"big", QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max())},
        {"messages", QVariantList{QVariantMap{{"role", "user"}, {"content", "Résumé \"quoted\"\n\t☃"}}}},
        {"stream", false},
        {"stop", QVariant::fromValue(nullptr)},
    };
    const auto tree = SendableJSONValue::fromVariantMap(body);
    QVERIFY(tree.ok());
    const auto bytes = tree->encodedData();
    QVERIFY(bytes.ok());
    const auto back = SendableJSONValue::decodeBounded(*bytes);
    QVERIFY(back.ok());
    QVERIFY(*back == *tree);
    QCOMPARE(back->encodedData().value(), bytes.value());
}

void TestSendableJson::encodeRefusesNonFinite()
{
    const auto tree = SendableJSONValue::fromArray(
        {SendableJSONValue::fromInteger(1), SendableJSONValue::fromDouble(std::numeric_limits<double>::quiet_NaN())});
    const auto bytes = tree.encodedData();
    QVERIFY(!bytes.ok());
    QVERIFY(isConversion(bytes.error(), CE::NonFiniteNumber));
}

void TestSendableJson::messages()
{
    QCOMPARE(SendableJSONValue::makeError(CE::NonFiniteNumber).description, QStringLiteral("JSON numbers must be finite."));
    QCOMPARE(SendableJSONValue::makeError(CE::RootIsNotObject).description,
             QStringLiteral("The JSON root was not an object."));
    QCOMPARE(SendableJSONValue::makeError(CE::StructuralLimit).description,
             QStringLiteral("The JSON value exceeded its safe structural limits."));
}

QTEST_GUILESS_MAIN(TestSendableJson)
#include "tst_sendablejson.moc"
