#include "core/FlowDocument.h"
#include "platform/Json.h"

#include <QFile>
#include <QtTest>

using namespace qs;

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(QS_TEST_DATA_DIR "/flowdocument/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return file.readAll();
}

FlowDocument validDocument()
{
    return FlowDocument::decode(*json::parse(fixture(QStringLiteral("valid.flow")))).value();
}

QString errorOf(const Result<SavedFlow> &result)
{
    return result.ok() ? QString() : result.error().description;
}

} // namespace

class TestFlowDocument : public QObject {
    Q_OBJECT

private slots:
    void importsFixtures_data();
    void importsFixtures();
    void versionMustBeExactly_data();
    void versionMustBeExactly();
    void sizeLimitIsTenMebibytes();
    void fileRoundTripsByteForByte();
    void flowRoundTripKeepsContentOnly();
    void conversionRefusesOutOfBoundsDocuments_data();
    void conversionRefusesOutOfBoundsDocuments();
    void conversionNormalizes();
    void errorCasesCarryTheirMessages();
};

void TestFlowDocument::importsFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("valid") << "valid.flow" << QString();
    QTest::newRow("wrong version") << "wrong_version.flow" << "Unsupported flow file version";
    QTest::newRow("malformed") << "malformed.flow" << "Failed to decode flow file";
    QTest::newRow("numeric version") << "numeric_version.flow" << "Failed to decode flow file";
    QTest::newRow("fractional dates") << "fractional_dates.flow" << "Invalid flow data";
}

void TestFlowDocument::importsFixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    const auto flow = FlowDocument::importFlow(fixture(file));
    QCOMPARE(errorOf(flow), error);
    if (!flow.ok())
        return;
    QCOMPARE(flow->id, QUuid(QStringLiteral("6F1C0E0A-8C4B-4D0E-9B8A-3C6B8E2F4A10")));
    QCOMPARE(flow->flowData.size(), 3);
    QCOMPARE(flow->flowData[0][1], QString::fromUtf8("Turn – é"));
    QCOMPARE(*flow->customDurations, QList<qint64>({240, 180}));
    QCOMPARE(flow->lastModified, QDateTime(QDate(2024, 3, 6), QTime(7, 0), Qt::UTC));
}

void TestFlowDocument::versionMustBeExactly_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("error");
    QTest::newRow("1.0") << "1.0" << QString();
    QTest::newRow("1.1") << "1.1" << "Unsupported flow file version";
    QTest::newRow("1") << "1" << "Unsupported flow file version";
    QTest::newRow("1.00") << "1.00" << "Unsupported flow file version";
    QTest::newRow("trailing space") << "1.0 " << "Unsupported flow file version";
}

void TestFlowDocument::versionMustBeExactly()
{
    QFETCH(QString, version);
    QFETCH(QString, error);
    FlowDocument document = validDocument();
    document.version = version;
    QCOMPARE(errorOf(FlowDocument::importFlow(document.fileBytes())), error);
}

void TestFlowDocument::sizeLimitIsTenMebibytes()
{
    QByteArray bytes = fixture(QStringLiteral("valid.flow"));
    bytes.append(QByteArray(FlowDocument::kMaxFileBytes - bytes.size(), ' '));
    QCOMPARE(bytes.size(), qsizetype(10485760));
    QVERIFY(FlowDocument::importFlow(bytes).ok());
    bytes.append(' ');
    QCOMPARE(errorOf(FlowDocument::importFlow(bytes)), QStringLiteral("Ziri file is larger than 10 MB"));
    QCOMPARE(errorOf(FlowDocument::importFlow(QByteArray())), QStringLiteral("Failed to decode flow file"));
}

void TestFlowDocument::fileRoundTripsByteForByte()
{
    const QByteArray bytes = fixture(QStringLiteral("valid.flow"));
    const auto flow = FlowDocument::importFlow(bytes);
    QVERIFY(flow.ok());
    QCOMPARE(FlowDocument::fromSavedFlow(*flow).fileBytes(), bytes);

    // Absent optionals are left out rather than written as null.
    FlowDocument bare = validDocument();
    bare.customSegments.reset();
    bare.customDurations.reset();
    bare.speechDocContent.reset();
    bare.metadata.side.reset();
    bare.metadata.startsFirst.reset();
    const QByteArray text = bare.fileBytes();
    QVERIFY(!text.contains("null"));
    QVERIFY(!text.contains("\"side\""));
    QCOMPARE(FlowDocument::decode(*json::parse(text)).value(), bare);
}

void TestFlowDocument::flowRoundTripKeepsContentOnly()
{
    SavedFlow f;
    f.name = QStringLiteral("Finals");
    f.format = QStringLiteral("Public Forum - PF");
    f.owner = QStringLiteral("u-1");
    f.status = QStringLiteral("Done");
    f.side = QStringLiteral("Pro");
    f.startsFirst = QStringLiteral("True");
    f.flowData = {{QStringLiteral("a"), QString()}, {QStringLiteral("b")}};
    f.customSegments = QStringList{QStringLiteral("AC"), QStringLiteral("NC")};
    f.speechDocContent = QStringLiteral("doc");
    f.dateCreated = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    f.lastModified = f.dateCreated.addSecs(10);
    f.isShared = true;
    f.sharedWith = QStringList{QStringLiteral("u-2")};
    f.ownerId = QStringLiteral("u-1");
    f.rev = 7;
    f.customPrepSeconds = 120;
    f.collaborators = QList<FlowCollaborator>{{QStringLiteral("u-2"), QStringLiteral("B")}};

    const auto back = FlowDocument::fromSavedFlow(f).toSavedFlow();
    QVERIFY(back.ok());
    QCOMPARE(back->id, f.id);
    QCOMPARE(back->name, f.name);
    QCOMPARE(back->format, f.format);
    QCOMPARE(back->owner, f.owner);
    QCOMPARE(back->status, f.status);
    QCOMPARE(back->side, f.side);
    QCOMPARE(back->startsFirst, f.startsFirst);
    QCOMPARE(back->flowData, f.flowData);
    QCOMPARE(back->customSegments, f.customSegments);
    QCOMPARE(back->speechDocContent, f.speechDocContent);
    QCOMPARE(back->dateCreated, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QVERIFY(!back->isShared && !back->sharedWith && !back->ownerId && !back->rev && !back->customPrepSeconds
            && !back->collaborators && !back->contentOmitted);
}

void TestFlowDocument::conversionRefusesOutOfBoundsDocuments_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("id not a UUID") << 0;
    QTest::newRow("fractional creation date") << 1;
    QTest::newRow("date without zone") << 2;
    QTest::newRow("17 headers") << 3;
    QTest::newRow("17 speech times") << 4;
    QTest::newRow("5001 rows") << 5;
    QTest::newRow("row of 17 cells") << 6;
    QTest::newRow("speech document over budget") << 7;
}

void TestFlowDocument::conversionRefusesOutOfBoundsDocuments()
{
    QFETCH(int, which);
    FlowDocument d = validDocument();
    switch (which) {
    case 0: d.metadata.id = QStringLiteral("6F1C0E0A8C4B4D0E9B8A3C6B8E2F4A10"); break;
    case 1: d.metadata.dateCreated = QStringLiteral("2024-03-05T18:04:09.5Z"); break;
    case 2: d.metadata.lastModified = QStringLiteral("2024-03-05T18:04:09"); break;
    case 3: d.customSegments = QStringList(17, QStringLiteral("S")); break;
    case 4: d.customDurations = QList<qint64>(17, 60); break;
    case 5: d.flowData = FlowGrid(5001); break;
    case 6: d.flowData = {QStringList(17, QString())}; break;
    case 7: d.speechDocContent = QString(5242881, u'd'); break;
    }
    QCOMPARE(errorOf(d.toSavedFlow()), QStringLiteral("Invalid flow data"));
    QCOMPARE(errorOf(FlowDocument::importFlow(d.fileBytes())), QStringLiteral("Invalid flow data"));
}

void TestFlowDocument::conversionNormalizes()
{
    FlowDocument d = validDocument();
    d.metadata.format = QStringLiteral("Policy - PFp");
    d.customDurations = QList<qint64>{1, 99999};
    d.metadata.side.reset();
    d.metadata.startsFirst.reset();
    d.metadata.name = QString(900, u'n'); // the file's name is not cut here
    const auto flow = d.toSavedFlow();
    QVERIFY(flow.ok());
    QCOMPARE(QString(flow->format), QStringLiteral("Policy - PF"));
    QCOMPARE(*flow->customDurations, QList<qint64>({15, 3600}));
    QVERIFY(!flow->side && !flow->startsFirst);
    QCOMPARE(flow->name.size(), 900);

    d.customDurations = QList<qint64>();
    QVERIFY(!d.toSavedFlow()->customDurations.has_value());
}

void TestFlowDocument::errorCasesCarryTheirMessages()
{
    const QList<std::pair<FlowDocumentError, QString>> cases{
        {FlowDocumentError::invalidData, QStringLiteral("Invalid flow data")},
        {FlowDocumentError::unsupportedVersion, QStringLiteral("Unsupported flow file version")},
        {FlowDocumentError::encodingFailed, QStringLiteral("Failed to encode flow data")},
        {FlowDocumentError::decodingFailed, QStringLiteral("Failed to decode flow file")},
        {FlowDocumentError::fileNotFound, QStringLiteral("Ziri file not found")},
        {FlowDocumentError::fileTooLarge, QStringLiteral("Ziri file is larger than 10 MB")},
    };
    for (const auto &[which, message] : cases) {
        const Error error = makeFlowDocumentError(which);
        QCOMPARE(error.description, message);
        QVERIFY(isFlowDocumentError(error, which));
    }
}

QTEST_GUILESS_MAIN(TestFlowDocument)
#include "tst_flowdocument.moc"
