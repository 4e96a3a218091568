// Tolerant reading of backend date texts, and the reply date coding built on it.

#include "core/Constants.h"

#include <QTest>

using namespace qs;

class TestConstants : public QObject {
    Q_OBJECT

private slots:
    void backendDateTexts_data();
    void backendDateTexts();
    void replyDateCoding_data();
    void replyDateCoding();
};

void TestConstants::backendDateTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedUtc"); // empty: no date
    QTest::newRow("empty") << "" << "";
    QTest::newRow("date without time") << "2025-03-12" << "";
    QTest::newRow("millis and Z") << "2025-03-12T10:00:00.250Z" << "2025-03-12T10:00:00.250Z";
    QTest::newRow("one fraction digit") << "2025-03-12T10:00:00.5Z" << "2025-03-12T10:00:00.500Z";
    QTest::newRow("nine fraction digits, cut to millis") << "2025-03-12T10:00:00.123456789+01:00"
                                                         << "2025-03-12T09:00:00.123Z";
    QTest::newRow("offset +05:30, no fraction") << "2025-03-12T15:30:00+05:30" << "2025-03-12T10:00:00.000Z";
    QTest::newRow("negative offset across midnight") << "2025-03-11T22:00:00-03:00" << "2025-03-12T01:00:00.000Z";
    QTest::newRow("six digits, no zone: UTC") << "2025-03-12T10:00:00.123456" << "2025-03-12T10:00:00.123Z";
    QTest::newRow("no fraction, no zone: UTC") << "2025-03-12T10:00:00" << "2025-03-12T10:00:00.000Z";
    QTest::newRow("leading blank, not trimmed") << " 2025-03-12T10:00:00Z" << "";
    QTest::newRow("trailing newline, not trimmed") << "2025-03-12T10:00:00Z\n" << "";
    QTest::newRow("slashes") << "12/03/2025" << "";
    QTest::newRow("space for T") << "2025-03-12 10:00:00Z" << "";
    QTest::newRow("dot without digits") << "2025-03-12T10:00:00.Z" << "";
    QTest::newRow("offset without colon") << "2025-03-12T10:00:00+0530" << "";
    QTest::newRow("offset out of range") << "2025-03-12T10:00:00+24:00" << "";
    QTest::newRow("no such day") << "2025-02-30T10:00:00Z" << "";
    QTest::newRow("hour 24") << "2025-03-12T24:00:00" << "";
}

void TestConstants::backendDateTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expectedUtc);
    const std::optional<QDateTime> date = FlowDateParsing::parse(text);
    QCOMPARE(date.has_value(), !expectedUtc.isEmpty());
    if (date)
        QCOMPARE(date->toUTC().toString(Qt::ISODateWithMs), expectedUtc);
}

void TestConstants::replyDateCoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("code"); // 0: decodes
    QTest::addColumn<QString>("description");
    QTest::newRow("zone-less text decodes") << QByteArray(R"("2025-03-12T10:00:00.123456")") << 0 << "";
    QTest::newRow("unrecognized text") << QByteArray(R"("12/03/2025")") << decoding::kCorruptedCode
                                       << "Unrecognized date format: 12/03/2025";
    QTest::newRow("a number is a type error") << QByteArray("1741773600") << decoding::kCorruptedCode << "";
}

void TestConstants::replyDateCoding()
{
    QFETCH(QByteArray, json);
    QFETCH(int, code);
    QFETCH(QString, description);
    const boost::json::value value = boost::json::parse(json.toStdString());
    const Result<QDateTime> date = decoding::catching<QDateTime>(
        [&] { return decoding::readDate(value, QStringLiteral("lastModified"), flowFlexibleISO()); });
    QCOMPARE(bool(date), code == 0);
    if (date) {
        QCOMPARE(*date, QDateTime(QDate(2025, 3, 12), QTime(10, 0, 0, 123), Qt::UTC));
        return;
    }
    QCOMPARE(date.error().code, code);
    if (!description.isEmpty())
        QCOMPARE(date.error().description, description);
    else
        QVERIFY(!date.error().description.startsWith(QStringLiteral("Unrecognized date format")));
}

QTEST_GUILESS_MAIN(TestConstants)
#include "tst_constants.moc"
