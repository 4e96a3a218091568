#include "core/FlowDocument.h"
#include "flow/FlowFileTransfer.h"
#include "platform/Files.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow sharedFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Round 3 vs Westlake");
    flow.format = QStringLiteral("Public Forum");
    flow.customSegments = QStringList{QStringLiteral("Pro Constructive"), QStringLiteral("Con Constructive")};
    flow.customDurations = QList<qint64>{240, 240};
    flow.flowData = FlowGrid{{QStringLiteral("contention 1"), QStringLiteral("turn")}};
    flow.owner = QStringLiteral("someone-else");
    flow.ownerId = QStringLiteral("someone-else");
    flow.ownerDisplayName = QStringLiteral("Someone");
    flow.flowPath = QStringLiteral("users/someone-else/flows/x");
    flow.accessType = QStringLiteral("shared");
    flow.isShared = true;
    flow.sharedWith = QStringList{QStringLiteral("me")};
    flow.collaborators = QList<FlowCollaborator>{{QStringLiteral("me"), QStringLiteral("Me")}};
    flow.rev = 12;
    flow.speechDocContent = QStringLiteral("My speech");
    return flow;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SidebarFileTransferTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void suggestedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Round 1" << "Round 1.flow";
        QTest::newRow("slashes and controls") << QStringLiteral("../../etc/pa\nss\\wd") << "....etcpasswd.flow";
        QTest::newRow("empty") << "" << "Untitled Ziri.flow";
    }
    void suggestedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(FlowFileTransfer::suggestedFileName(name), file);
    }

    void longNamesStayOneComponent()
    {
        const QString file = FlowFileTransfer::suggestedFileName(QString(400, QChar(0x00E9)));
        QVERIFY(file.toUtf8().size() <= 255);
        QVERIFY(file.endsWith(QLatin1String(".flow")));
        QVERIFY(!file.contains(QLatin1Char('/')));
    }

    // The export replaces the file whole, as indented JSON with sorted keys,
    // and reads back as the same flow.
    void exportWritesTheDocument()
    {
        const QString path = m_home->home() + QStringLiteral("/round.flow");
        QVERIFY(QDir().mkpath(m_home->home()));
        writeTestFile(path, QByteArray(100'000, 'x'));
        const SavedFlow flow = sharedFlow();
        QVERIFY(FlowFileTransfer::exportFlow(flow, path).ok());
        const QByteArray bytes = readAll(path);
        QCOMPARE(bytes, FlowDocument::fromSavedFlow(flow).fileBytes());
        QVERIFY(bytes.contains("\n  "));
        QVERIFY(bytes.indexOf("\"flowData\"") < bytes.indexOf("\"metadata\""));
        QVERIFY(bytes.indexOf("\"metadata\"") < bytes.indexOf("\"version\""));
        const QStringList leftovers = QDir(m_home->home()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList{QStringLiteral("round.flow")});

        Result<SavedFlow> back = FlowDocument::importFlow(bytes);
        QVERIFY(back);
        QCOMPARE(back->flowData, flow.flowData);
        QCOMPARE(back->speechDocContent, flow.speechDocContent);
    }

    void exportFailures()
    {
        QVERIFY(QDir().mkpath(m_home->home()));
        SavedFlow summary = sharedFlow();
        summary.contentOmitted = true;
        const QString path = m_home->home() + QStringLiteral("/summary.flow");
        Status refused = FlowFileTransfer::exportFlow(summary, path);
        QVERIFY(!refused.ok());
        QVERIFY(isFlowDocumentError(refused.error(), FlowDocumentError::invalidData));
        QCOMPARE(refused.error().description, QStringLiteral("Invalid flow data"));
        QVERIFY(!QFile::exists(path));

        // A file-system failure is reported as such, not as an encoding one.
        Status missing = FlowFileTransfer::exportFlow(sharedFlow(), m_home->home() + QStringLiteral("/no/such/dir/x.flow"));
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().domain, FileError::Domain);
    }

    // An imported file becomes a new private flow of the signed-in user.
    void importMakesAPrivateCopy()
    {
        QVERIFY(QDir().mkpath(m_home->home()));
        SavedFlow open = sharedFlow();
        open.name = QString(600, QLatin1Char('n'));
        const QString path = m_home->home() + QStringLiteral("/in.flow");
        QVERIFY(FlowFileTransfer::exportFlow(open, path).ok());

        // GIVEN a file whose id is the open flow's id
        // WHEN it is imported while "me" is signed in
        Result<SavedFlow> imported = FlowFileTransfer::importFlow(path, QStringLiteral("me"), open.id);
        QVERIFY(imported);
        // THEN it gets a new id and is the user's own, unshared flow
        QVERIFY(imported->id != open.id);
        QVERIFY(!imported->id.isNull());
        QCOMPARE(imported->owner, QStringLiteral("me"));
        QCOMPARE(imported->ownerId, std::nullopt);
        QCOMPARE(imported->ownerDisplayName, std::nullopt);
        QCOMPARE(imported->flowPath, std::nullopt);
        QCOMPARE(imported->accessType, std::nullopt);
        QCOMPARE(imported->sharedWith, std::nullopt);
        QCOMPARE(imported->collaborators, std::nullopt);
        QCOMPARE(imported->rev, std::nullopt);
        QVERIFY(!imported->isShared);
        QVERIFY(!isCollaborative(*imported));
        QCOMPARE(imported->name.size(), 500);
        QCOMPARE(imported->flowData, open.flowData);
        QCOMPARE(imported->customSegments, open.customSegments);
        QVERIFY(imported->dateCreated.secsTo(QDateTime::currentDateTimeUtc()) < 3600);

        // Nobody signed in: the file still does not name the owner.
        Result<SavedFlow> anonymous = FlowFileTransfer::importFlow(path, std::nullopt, open.id);
        QVERIFY(anonymous);
        QCOMPARE(anonymous->owner, QString());
    }

    void importFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        QTest::newRow("not json") << QByteArray("{nope") << int(FlowDocumentError::decodingFailed);
        QTest::newRow("other version")
            << QByteArray(R"({"version":"2.0","metadata":{"id":"x","name":"","format":"","owner":"","dateCreated":"","lastModified":"","status":""},"flowData":[]})")
            << int(FlowDocumentError::unsupportedVersion);
        QTest::newRow("over 10 MB") << QByteArray(10485761, ' ') << int(FlowDocumentError::fileTooLarge);
    }
    void importFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QVERIFY(QDir().mkpath(m_home->home()));
        const QString path = m_home->home() + QStringLiteral("/bad.flow");
        writeTestFile(path, bytes);
        Result<SavedFlow> imported = FlowFileTransfer::importFlow(path, QStringLiteral("me"), QUuid::createUuid());
        QVERIFY(!imported);
        QVERIFY(isFlowDocumentError(imported.error(), FlowDocumentError(error)));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(SidebarFileTransferTest)
#include "tst_sidebarfiletransfer.moc"
