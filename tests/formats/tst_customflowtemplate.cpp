#include "formats/CustomFlowTemplate.h"

#include "core/BoundedClientIOError.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qs;

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

CustomFlowTemplate sample()
{
    CustomFlowTemplate t;
    t.id = QUuid::fromString(QStringLiteral("6f1c2a4e-8d3b-4a5f-9e7c-1b2d3e4f5a6b"));
    t.name = QStringLiteral("Worlds");
    t.columns = {QStringLiteral("Prop 1"), QStringLiteral("Opp 1")};
    t.durations = QList<qint64>{480, 480};
    t.rows = 12;
    t.prepSeconds = 0;
    t.dateCreated = utc("2025-01-31T18:05:09Z");
    t.lastModified = utc("2025-02-01T09:00:00Z");
    return t;
}

QByteArray objectText(const char *overrides)
{
    // A valid template object with `overrides` spliced in at the end.
    return QByteArray(R"({"id":"6F1C2A4E-8D3B-4A5F-9E7C-1B2D3E4F5A6B","name":"N","columns":["A"],)"
                      R"("dateCreated":"2025-01-31T18:05:09Z")") +
           overrides + "}";
}

} // namespace

class TestCustomFlowTemplate : public QObject {
    Q_OBJECT
private slots:
    void clampsAndDuration();
    void sanitizing();
    void encodingShape();
    void fractionalSecondsInMemory();
    void decoding_data();
    void decoding();
    void fileLimits();
    void fileRoundTrip();
};

void TestCustomFlowTemplate::clampsAndDuration()
{
    QCOMPARE(CustomFlowTemplate::clampedRows(3), 5);
    QCOMPARE(CustomFlowTemplate::clampedRows(80), 50);
    QCOMPARE(CustomFlowTemplate::clampedPrep(-5), 0);
    QCOMPARE(CustomFlowTemplate::clampedPrep(2400), 1800);
    CustomFlowTemplate t = sample();
    t.durations = QList<qint64>{100, 200, 300};
    QCOMPARE(t.duration(2), 300);
    QCOMPARE(t.duration(3), 240);
    t.durations.reset();
    QCOMPARE(t.duration(0), 240);
}

void TestCustomFlowTemplate::sanitizing()
{
    CustomFlowTemplate t = sample();
    t.name = QString(100, u'x');
    QString emoji;
    for (int i = 0; i < 90; ++i)
        emoji += QString::fromUtf8("👩‍👩‍👧"); // one character, several code points
    t.columns.clear();
    for (int i = 0; i < 20; ++i)
        t.columns << QString(60, QChar(u'a' + i));
    t.columns[1] = QString();
    t.durations = QList<qint64>(20, 10);
    (*t.durations)[0] = 5000;
    t.rows = 200;
    t.prepSeconds = -5;

    const CustomFlowTemplate s = CustomFlowTemplate::sanitized(t);
    QCOMPARE(s.name.size(), 80);
    QCOMPARE(s.columns.size(), 16);
    QCOMPARE(s.columns[0].size(), 48);
    QCOMPARE(s.columns[1], QString()); // empty headers are kept
    QCOMPARE(s.durations->size(), 16);
    QCOMPARE(s.durations->at(0), 3600);
    QCOMPARE(s.durations->at(1), 15);
    QCOMPARE(s.rows, 200); // clamped only where used
    QCOMPARE(s.prepSeconds, -5);
    QCOMPARE(s.id, t.id);
    QCOMPARE(CustomFlowTemplate::sanitized(s), s);

    t.name = emoji;
    const QString kept = CustomFlowTemplate::sanitized(t).name;
    QCOMPARE(kept, emoji.left(emoji.size() / 90 * 80));

    CustomFlowTemplate three = sample();
    three.columns = {"A", "B", "C"};
    three.durations = QList<qint64>{60, 60, 60, 60, 60};
    QCOMPARE(CustomFlowTemplate::sanitized(three).durations->size(), 3);
    three.durations = QList<qint64>{};
    QCOMPARE(CustomFlowTemplate::sanitized(three).durations, QList<qint64>{});
    three.durations.reset();
    QCOMPARE(CustomFlowTemplate::sanitized(three).durations, std::nullopt);
    three.name = "  padded  ";
    QCOMPARE(CustomFlowTemplate::sanitized(three).name, "  padded  ");
}

void TestCustomFlowTemplate::encodingShape()
{
    CustomFlowTemplate t = sample();
    t.durations.reset();
    t.prepSeconds.reset();
    auto bytes = CustomFlowTemplateFile::encode({t});
    QVERIFY(bytes.ok());
    const QByteArray expected = "[\n"
                                "  {\n"
                                "    \"columns\" : [\n"
                                "      \"Prop 1\",\n"
                                "      \"Opp 1\"\n"
                                "    ],\n"
                                "    \"dateCreated\" : \"2025-01-31T18:05:09Z\",\n"
                                "    \"id\" : \"6F1C2A4E-8D3B-4A5F-9E7C-1B2D3E4F5A6B\",\n"
                                "    \"lastModified\" : \"2025-02-01T09:00:00Z\",\n"
                                "    \"name\" : \"Worlds\",\n"
                                "    \"rows\" : 12\n"
                                "  }\n"
                                "]";
    QCOMPARE(*bytes, expected);
}

void TestCustomFlowTemplate::fractionalSecondsInMemory()
{
    // Dates made in memory carry milliseconds; the file holds whole seconds
    // (rounded down, also before 1970), so a round trip drops the fraction.
    CustomFlowTemplate t = sample();
    t.lastModified = utc("2025-02-01T09:00:00.999Z");
    t.dateCreated = QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC);
    auto object = t.toJson();
    QVERIFY(object.ok());
    QCOMPARE(json::stringAt(*object, "lastModified"), QStringLiteral("2025-02-01T09:00:00Z"));
    QCOMPARE(json::stringAt(*object, "dateCreated"), QStringLiteral("1969-12-31T23:59:58Z"));
    auto back = CustomFlowTemplate::fromJson(*object);
    QVERIFY(back.ok());
    QCOMPARE(back->lastModified, utc("2025-02-01T09:00:00Z"));
    QVERIFY(!(*back == t));

    t.lastModified = QDateTime();
    QVERIFY(!t.toJson().ok());
}

void TestCustomFlowTemplate::decoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("minimal") << objectText(R"(,"lastModified":"2025-01-31T18:05:09Z")") << true;
    QTest::newRow("nulls and extra keys")
        << objectText(R"(,"lastModified":"2025-01-31T18:05:09Z","rows":null,"durations":null,"prepSeconds":null,"x":1)")
        << true;
    QTest::newRow("offset zone") << objectText(R"(,"lastModified":"2025-01-31T19:05:09+01:00")") << true;
    QTest::newRow("integral doubles") << objectText(R"(,"lastModified":"2025-01-31T18:05:09Z","rows":12.0)") << true;
    QTest::newRow("no lastModified") << objectText("") << false;
    QTest::newRow("fractional seconds") << objectText(R"(,"lastModified":"2025-01-31T18:05:09.500Z")") << false;
    QTest::newRow("no zone") << objectText(R"(,"lastModified":"2025-01-31T18:05:09")") << false;
    QTest::newRow("numeric date") << objectText(R"(,"lastModified":759953109)") << false;
    QTest::newRow("impossible date") << objectText(R"(,"lastModified":"2025-02-30T18:05:09Z")") << false;
    QTest::newRow("fractional rows") << objectText(R"(,"lastModified":"2025-01-31T18:05:09Z","rows":12.5)") << false;
    QTest::newRow("string duration") << objectText(R"(,"lastModified":"2025-01-31T18:05:09Z","durations":["60"])") << false;
    QTest::newRow("braced id")
        << QByteArray(R"({"id":"{6F1C2A4E-8D3B-4A5F-9E7C-1B2D3E4F5A6B}","name":"N","columns":[],)"
                      R"("dateCreated":"2025-01-31T18:05:09Z","lastModified":"2025-01-31T18:05:09Z"})")
        << false;
    QTest::newRow("bad column")
        << QByteArray(R"({"id":"6F1C2A4E-8D3B-4A5F-9E7C-1B2D3E4F5A6B","name":"N","columns":[1],)"
                      R"("dateCreated":"2025-01-31T18:05:09Z","lastModified":"2025-01-31T18:05:09Z"})")
        << false;
}

void TestCustomFlowTemplate::decoding()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    auto parsed = json::parse(text);
    QVERIFY(parsed.ok());
    auto t = CustomFlowTemplate::fromJson(*parsed);
    QCOMPARE(t.ok(), ok);
    if (ok) {
        QCOMPARE(t->id.toString(QUuid::WithoutBraces), QStringLiteral("6f1c2a4e-8d3b-4a5f-9e7c-1b2d3e4f5a6b"));
        QCOMPARE(t->lastModified, utc("2025-01-31T18:05:09Z"));
        QVERIFY(!t->durations.has_value());
        QVERIFY(!t->prepSeconds.has_value());
    }
    // One bad entry makes the whole file unreadable.
    const QByteArray file = "[" + objectText(R"(,"lastModified":"2025-01-31T18:05:09Z")") + "," + text + "]";
    QCOMPARE(CustomFlowTemplateFile::decode(file).ok(), ok);
}

void TestCustomFlowTemplate::fileLimits()
{
    QList<CustomFlowTemplate> many;
    for (int i = 0; i < 300; ++i) {
        CustomFlowTemplate t = sample();
        t.id = QUuid::createUuid();
        t.name = QString::number(i);
        many << t;
    }
    auto bytes = CustomFlowTemplateFile::encode(many);
    QVERIFY(bytes.ok());
    auto decoded = CustomFlowTemplateFile::decode(*bytes);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded->size(), 256);
    QCOMPARE(decoded->last().name, "255");

    // A hand-written file with more than 256 entries loads the first 256.
    QByteArray big = "[";
    for (int i = 0; i < 260; ++i)
        big += (i ? "," : "") + objectText(R"(,"lastModified":"2025-01-31T18:05:09Z")");
    big += "]";
    QCOMPARE(CustomFlowTemplateFile::decode(big)->size(), 256);

    CustomFlowTemplate huge = sample();
    huge.name = QString(2100000, u'a'); // unsanitized: only the byte limit stops it
    auto refused = CustomFlowTemplateFile::encode({huge});
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().domain, BoundedClientIOError::Domain);
    QCOMPARE(refused.error().code, int(BoundedClientIOError::PayloadTooLarge));
    QVERIFY(!CustomFlowTemplateFile::decode(QByteArray(CustomFlowTemplateFile::kMaxBytes + 1, ' ')).ok());
    QVERIFY(!CustomFlowTemplateFile::decode("{}").ok());
    QVERIFY(!CustomFlowTemplateFile::decode("").ok());
    QCOMPARE(CustomFlowTemplateFile::decode("[]")->size(), 0);
}

void TestCustomFlowTemplate::fileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(CustomFlowTemplateFile::FileName);
    QVERIFY(!CustomFlowTemplateFile::read(path).ok());

    CustomFlowTemplate a = sample();
    CustomFlowTemplate b = sample();
    b.id = QUuid::createUuid();
    b.durations = QList<qint64>{};
    b.rows.reset();
    QVERIFY(CustomFlowTemplateFile::write(path, {a, b}).ok());
    auto read = CustomFlowTemplateFile::read(path);
    QVERIFY(read.ok());
    QCOMPARE(*read, (QList<CustomFlowTemplate>{a, b}));

    // A refused write leaves the previous file in place.
    CustomFlowTemplate huge = sample();
    huge.name = QString(2100000, u'a');
    QVERIFY(!CustomFlowTemplateFile::write(path, {huge}).ok());
    QCOMPARE(CustomFlowTemplateFile::read(path)->size(), 2);

    QVERIFY(!CustomFlowTemplateFile::read(dir.path()).ok()); // a folder is not a template file
}

QTEST_GUILESS_MAIN(TestCustomFlowTemplate)
#include "tst_customflowtemplate.moc"
