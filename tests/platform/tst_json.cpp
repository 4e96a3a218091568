#include "platform/Json.h"

#include <QTest>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace qs;

class TestJson : public QObject {
    Q_OBJECT
private slots:
    void parseAcceptsAndRefuses_data();
    void parseAcceptsAndRefuses();
    void parseSurvivesHostileNesting();
    void parseObjectRequiresObject();
    void incrementalAgreesWithParse_data();
    void incrementalAgreesWithParse();
    void incrementalRefusesEarly();
    void parseReadsDoublesExactly_data();
    void parseReadsDoublesExactly();
    void writtenDoublesReadBackBitForBit();

    void writers_data();
    void writers();
    void writerNumberForms_data();
    void writerNumberForms();
    void writersRoundTrip();
    void streamWriterEscapesLikeTreeWriter();

    void stringHelpers();
    void referenceDates_data();
    void referenceDates();
};

void TestJson::parseAcceptsAndRefuses_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<bool>("ok");

    QTest::newRow("object") << QByteArray(R"({"a":[1,2,{"b":null}]})") << 64 << true;
    QTest::newRow("scalar top level") << QByteArray("42") << 64 << true;
    QTest::newRow("utf-8 bom skipped") << QByteArray("\xEF\xBB\xBF{\"a\":1}") << 64 << true;
    QTest::newRow("depth at limit") << QByteArray("[[[1]]]") << 3 << true;
    QTest::newRow("depth over limit") << QByteArray("[[[[1]]]]") << 3 << false;
    QTest::newRow("objects count toward depth") << QByteArray(R"({"a":{"b":{}}})") << 2 << false;
    QTest::newRow("empty input") << QByteArray() << 64 << false;
    QTest::newRow("whitespace only") << QByteArray("  \n") << 64 << false;
    QTest::newRow("trailing data") << QByteArray("{} {}") << 64 << false;
    QTest::newRow("trailing comma") << QByteArray("[1,]") << 64 << false;
    QTest::newRow("comment") << QByteArray("[1 /* x */]") << 64 << false;
    QTest::newRow("invalid utf-8") << QByteArray("\"\xC3\x28\"") << 64 << false;
    QTest::newRow("lone surrogate escape") << QByteArray(R"("\ud800")") << 64 << false;
    QTest::newRow("overflowing number") << QByteArray("[1e400]") << 64 << false;
    QTest::newRow("negative overflow") << QByteArray(R"({"x":-1e999})") << 64 << false;
    QTest::newRow("truncated") << QByteArray(R"({"a":)") << 64 << false;
    QTest::newRow("single quotes") << QByteArray("{'a':1}") << 64 << false;
}

void TestJson::parseAcceptsAndRefuses()
{
    QFETCH(QByteArray, input);
    QFETCH(int, maxDepth);
    QFETCH(bool, ok);

    auto result = json::parse(input, maxDepth);
    QCOMPARE(result.ok(), ok);
    if (!ok) {
        QCOMPARE(result.error().domain, json::ErrorDomain);
        QCOMPARE(result.error().code, json::kCorruptDataCode);
    }
}

void TestJson::parseSurvivesHostileNesting()
{
    // A million open brackets must be refused by the depth bound, not by a
    // stack overflow.
    const QByteArray deep(1'000'000, '[');
    QVERIFY(!json::parse(deep).ok());
    QVERIFY(!json::parse(QByteArray(65, '[') + QByteArray(65, ']')).ok());
    QVERIFY(json::parse(QByteArray(64, '[') + QByteArray(64, ']')).ok());
}

void TestJson::parseObjectRequiresObject()
{
    QVERIFY(json::parseObject(R"({"a":1})").ok());
    auto array = json::parseObject("[1]");
    QVERIFY(!array.ok());
    QCOMPARE(array.error().code, json::kCorruptDataCode);
}

void TestJson::incrementalAgreesWithParse_data()
{
    parseAcceptsAndRefuses_data();
    QTest::newRow("big integers split anywhere")
        << QByteArray(R"({"u":18446744073709551615,"i":-9223372036854775808,"d":0.1})") << 64 << true;
    QTest::newRow("trailing white space") << QByteArray("[1] \r\n\t") << 64 << true;
    QTest::newRow("number at the top level ends with the input") << QByteArray("12345") << 64 << true;
}

void TestJson::incrementalAgreesWithParse()
{
    QFETCH(QByteArray, input);
    QFETCH(int, maxDepth);
    QFETCH(bool, ok);

    // Every split a network read could make: one piece, single bytes, and
    // pieces of three (which also split a byte-order mark).
    for (const qsizetype piece : {qsizetype(input.size() + 1), qsizetype(1), qsizetype(3)}) {
        json::IncrementalParser parser(1 << 20, maxDepth);
        for (qsizetype at = 0; at < input.size(); at += piece)
            parser.write(QByteArrayView(input).sliced(at, std::min(piece, input.size() - at)));
        auto result = parser.finish();
        QCOMPARE(result.ok(), ok);
        if (!ok) {
            QCOMPARE(result.error().code, json::kCorruptDataCode);
            continue;
        }
        QCOMPARE(parser.bytesWritten(), input.size());
        QVERIFY(*result == *json::parse(input, maxDepth));
    }
}

void TestJson::incrementalRefusesEarly()
{
    // Over the byte cap: refused at the chunk that passes it.
    json::IncrementalParser capped(10);
    QVERIFY(capped.write("[1,2,3,"));
    QVERIFY(!capped.write("4,5]"));
    QVERIFY(capped.error().has_value());
    QVERIFY(!capped.write("]"));
    QVERIFY(!capped.finish().ok());

    // Not JSON: refused before the rest of a large body arrives.
    json::IncrementalParser html(1 << 20);
    QVERIFY(!html.write("<html><body>502 Bad Gateway"));
    QCOMPARE(html.error()->code, json::kCorruptDataCode);

    // Too deep: refused while the brackets are still arriving.
    json::IncrementalParser deep(1 << 20, 8);
    bool refused = false;
    for (int i = 0; i < 9 && !refused; ++i)
        refused = !deep.write("[");
    QVERIFY(refused);

    // A second value after the first.
    json::IncrementalParser two(1 << 20);
    QVERIFY(two.write("{}"));
    QVERIFY(!two.write(" {}"));
    QVERIFY(!two.finish().ok());

    // Exactly at the cap is fine.
    json::IncrementalParser exact(7);
    QVERIFY(exact.write(R"({"a":1})"));
    QVERIFY(exact.finish().ok());
}

void TestJson::parseReadsDoublesExactly_data()
{
    QTest::addColumn<QByteArray>("text");
    // Texts Boost.JSON's own fast conversion gets wrong by an ulp or more.
    QTest::newRow("near DBL_MIN") << QByteArray("2.2250738585072011e-308");
    QTest::newRow("beyond uint64") << QByteArray("184467440737095599254740993");
    QTest::newRow("17 digits") << QByteArray("0.30000000000000004");
    QTest::newRow("large exponent") << QByteArray("1.8446744073709562e+26");
    QTest::newRow("denormal") << QByteArray("4.9406564584124654e-324");
    QTest::newRow("underflow to zero") << QByteArray("1e-400");
    QTest::newRow("negative") << QByteArray("-787654321.123456789");
}

void TestJson::parseReadsDoublesExactly()
{
    QFETCH(QByteArray, text);
    auto v = json::parse(text);
    QVERIFY(v.ok());
    QVERIFY(v->is_double());
    // Exact: QCOMPARE on doubles would forgive the last bits.
    QVERIFY(v->get_double() == std::strtod(text.constData(), nullptr));
}

void TestJson::writtenDoublesReadBackBitForBit()
{
    // Whatever a writer emits must read back as the very same double, or a
    // value saved again and again drifts.
    quint64 state = 0x9E3779B97F4A7C15ull;
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double d;
        std::memcpy(&d, &state, sizeof d);
        if (!std::isfinite(d))
            continue;
        const QByteArray text = json::writeCompact(boost::json::value(d));
        auto back = json::parse(text);
        QVERIFY2(back.ok(), text.constData());
        QVERIFY2(back->to_number<double>() == d, text.constData());
        ++checked;
    }
    QVERIFY(checked > 190000);
}

void TestJson::writers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("compact");
    QTest::addColumn<QByteArray>("sorted");
    QTest::addColumn<QByteArray>("pretty");

    QTest::newRow("key order")
        << QByteArray(R"({"b":1,"a":{"z":true,"y":null},"B":[]})")
        << QByteArray(R"({"b":1,"a":{"z":true,"y":null},"B":[]})")
        << QByteArray(R"({"B":[],"a":{"y":null,"z":true},"b":1})")
        << QByteArray("{\n  \"B\" : [],\n  \"a\" : {\n    \"y\" : null,\n    \"z\" : true\n  },\n  \"b\" : 1\n}");
    // Code point order: upper case before lower case, non-ASCII last.
    QTest::newRow("non-ascii keys")
        << QByteArray("{\"\xC3\xA9\":1,\"z\":2,\"Z\":3}")
        << QByteArray("{\"\xC3\xA9\":1,\"z\":2,\"Z\":3}")
        << QByteArray("{\"Z\":3,\"z\":2,\"\xC3\xA9\":1}")
        << QByteArray("{\n  \"Z\" : 3,\n  \"z\" : 2,\n  \"\xC3\xA9\" : 1\n}");
    QTest::newRow("arrays and empties")
        << QByteArray(R"([[],{},[1,[2]]])")
        << QByteArray(R"([[],{},[1,[2]]])")
        << QByteArray(R"([[],{},[1,[2]]])")
        << QByteArray("[\n  [],\n  {},\n  [\n    1,\n    [\n      2\n    ]\n  ]\n]");
    QTest::newRow("string escapes")
        << QByteArray(R"(["q\"b\\s/\n\t\u0001\u001f é"])")
        << QByteArray("[\"q\\\"b\\\\s/\\n\\t\\u0001\\u001f \xC3\xA9\"]")
        << QByteArray("[\"q\\\"b\\\\s/\\n\\t\\u0001\\u001f \xC3\xA9\"]")
        << QByteArray("[\n  \"q\\\"b\\\\s/\\n\\t\\u0001\\u001f \xC3\xA9\"\n]");
}

void TestJson::writers()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, compact);
    QFETCH(QByteArray, sorted);
    QFETCH(QByteArray, pretty);

    auto v = json::parse(input);
    QVERIFY(v.ok());
    QCOMPARE(json::writeCompact(*v), compact);
    QCOMPARE(json::writeSorted(*v), sorted);
    QCOMPARE(json::writePrettySorted(*v), pretty);
}

void TestJson::writerNumberForms_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("integral double") << 3.0 << QByteArray("3");
    QTest::newRow("negative integral") << -250.0 << QByteArray("-250");
    QTest::newRow("fraction") << 0.1 << QByteArray("0.1");
    QTest::newRow("reference seconds") << 787654321.125 << QByteArray("787654321.125");
    QTest::newRow("2^53 - 1") << 9007199254740991.0 << QByteArray("9007199254740991");
    QTest::newRow("beyond 2^53") << 1e21 << QByteArray("1e+21");
    QTest::newRow("tiny") << 5e-324 << QByteArray("5e-324");
    QTest::newRow("nan") << std::nan("") << QByteArray("null");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("null");
}

void TestJson::writerNumberForms()
{
    QFETCH(double, number);
    QFETCH(QByteArray, text);
    QCOMPARE(json::writeCompact(boost::json::value(number)), text);
}

// The stream writer takes ASCII text eight characters at a time; a character
// that needs an escape at any place in or across those blocks comes out as
// the tree writer (which works on the UTF-8 bytes) writes it.
void TestJson::streamWriterEscapesLikeTreeWriter()
{
    const QList<QChar> specials{u'"', u'\\', u'\n', u'\t', QChar(0x01), QChar(0x1f), u'/', QChar(0x7f), QChar(0xe9)};
    for (int length = 1; length <= 40; ++length) {
        for (const QChar special : specials) {
            for (int at = 0; at < length; ++at) {
                QString text;
                for (int i = 0; i < length; ++i)
                    text.append(QChar(u'a' + i % 26));
                text[at] = special;
                json::PrettyStreamWriter stream;
                stream.beginArray();
                stream.string(text);
                stream.endArray();
                const QByteArray tree = json::writePrettySorted(boost::json::array{json::toJson(text)});
                QCOMPARE(stream.take(), tree);
            }
        }
    }
}

void TestJson::writersRoundTrip()
{
    boost::json::object o;
    o["max"] = std::numeric_limits<std::int64_t>::max();
    o["min"] = std::numeric_limits<std::int64_t>::min();
    o["umax"] = std::numeric_limits<std::uint64_t>::max();
    o["third"] = 1.0 / 3.0;
    o["text"] = json::toJson(QStringLiteral("line\nbreak \"quoted\" \u00e9\u4e2d 😀"));
    const boost::json::value v(o);
    for (const QByteArray &bytes : {json::writeCompact(v), json::writeSorted(v), json::writePrettySorted(v)}) {
        auto back = json::parse(bytes);
        QVERIFY(back.ok());
        QVERIFY(*back == v); // object equality ignores member order
    }
}

void TestJson::stringHelpers()
{
    const QString text = QStringLiteral("Zazo \u00e9 😀");
    QCOMPARE(json::toQString(json::toJson(text)), text);

    auto o = json::parseObject(R"({"name":"Quillstone","count":3})");
    QVERIFY(o.ok());
    QCOMPARE(json::stringAt(*o, "name"), std::optional<QString>(QStringLiteral("Quillstone")));
    QCOMPARE(json::stringAt(*o, "count"), std::nullopt);
    QCOMPARE(json::stringAt(*o, "missing"), std::nullopt);
}

void TestJson::referenceDates_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QDateTime>("date");

    QTest::newRow("reference date") << 0.0 << QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("unix epoch") << -978307200.0 << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("fraction") << 1.5 << QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
    QTest::newRow("2024") << 725760000.0 << QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("nan") << std::nan("") << QDateTime();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QDateTime();
    QTest::newRow("absurdly far") << 1e300 << QDateTime();
    QTest::newRow("absurdly early") << -1e17 << QDateTime();
}

void TestJson::referenceDates()
{
    QFETCH(double, seconds);
    QFETCH(QDateTime, date);

    const QDateTime got = json::fromReferenceSeconds(seconds);
    QCOMPARE(got.isValid(), date.isValid());
    if (date.isValid()) {
        QCOMPARE(got, date);
        QCOMPARE(json::toReferenceSeconds(date), seconds);
    }
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
