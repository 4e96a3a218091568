// The team wire records: required and optional keys, no coercion of types,
// whole-record failure for a bad element, and dates as seconds since 1970.

#include "platform/Json.h"
#include "team/TeamWireRecords.h"

#include <QTest>

using namespace qs;

class TestTeamWireRecords : public QObject {
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void datesAndRoundTrip();
};

namespace {

// Decodes `text` as the named record; true when it decoded.
bool decodes(const QString &record, const QByteArray &text)
{
    const Result<boost::json::value> value = json::parse(text);
    if (!value)
        return false;
    if (record == QLatin1String("member"))
        return TeamMember::decode(*value).ok();
    if (record == QLatin1String("defaults"))
        return TeamDefaults::decode(*value).ok();
    if (record == QLatin1String("info"))
        return TeamInfo::decode(*value).ok();
    if (record == QLatin1String("resource"))
        return TeamResource::decode(*value).ok();
    if (record == QLatin1String("post"))
        return TeamPost::decode(*value).ok();
    if (record == QLatin1String("formats"))
        return TeamFormatListResponse::decode(*value).ok();
    return TeamFormatResponse::decode(*value).ok();
}

} // namespace

void TestTeamWireRecords::decoding_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");

    for (const char *record : {"info", "defaults"})
        QTest::addRow("empty object as %s", record) << QString::fromLatin1(record) << QByteArray("{}") << true;
    for (const char *record : {"member", "resource", "post", "formats", "format"})
        QTest::addRow("empty object as %s", record) << QString::fromLatin1(record) << QByteArray("{}") << false;
    QTest::newRow("isCoach 1") << "info" << QByteArray(R"({"isCoach":1})") << false;
    QTest::newRow("isCoach \"true\"") << "info" << QByteArray(R"({"isCoach":"true"})") << false;
    QTest::newRow("isCoach null") << "info" << QByteArray(R"({"isCoach":null})") << true;
    QTest::newRow("size 12.5") << "resource" << QByteArray(R"({"id":"r","size":12.5})") << false;
    QTest::newRow("size 12") << "resource" << QByteArray(R"({"id":"r","size":12})") << true;
    QTest::newRow("member without userId fails the team")
        << "info" << QByteArray(R"({"members":[{"userId":"a"},{"displayName":"b"}]})") << false;
    QTest::newRow("duties must be strings") << "member" << QByteArray(R"({"userId":"a","leaderDuties":["x",2]})")
                                            << false;
    QTest::newRow("key in another case is ignored") << "post" << QByteArray(R"({"id":"p","Pinned":"yes"})") << true;
}

void TestTeamWireRecords::decoding()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QCOMPARE(decodes(record, text), ok);
}

void TestTeamWireRecords::datesAndRoundTrip()
{
    const Result<boost::json::value> value =
        json::parse(R"({"id":"p","createdAt":0,"updatedAt":1.25,"pinned":true,"groupId":null})");
    QVERIFY(value);
    const Result<TeamPost> post = TeamPost::decode(*value);
    QVERIFY(post);
    QCOMPARE(post->createdAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    QCOMPARE(post->updatedAt->toMSecsSinceEpoch(), 1250);
    QCOMPARE(post->groupId, std::nullopt);
    const Result<TeamPost> again = TeamPost::decode(post->encode());
    QVERIFY(again);
    QCOMPARE(again.value(), post.value());
}

QTEST_GUILESS_MAIN(TestTeamWireRecords)
#include "tst_teamwirerecords.moc"
