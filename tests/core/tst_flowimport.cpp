// Reading .flow files: the size, version and grid limits with their exact
// messages, and the existence check against the (cached) flow list.

#include "FlowServiceFixture.h"

#include "core/FlowDocument.h"

#include <QDir>
#include <QFile>

using namespace qs;
using namespace qs::test;

namespace {

boost::json::object documentObject(const SavedFlow &flow)
{
    return FlowDocument::fromSavedFlow(flow).encode();
}

QByteArray padded(boost::json::object document, qint64 totalBytes)
{
    // Trailing spaces are valid JSON whitespace: the size alone changes.
    QByteArray bytes = json::writeCompact(document);
    if (totalBytes > bytes.size())
        bytes.append(QByteArray(totalBytes - bytes.size(), ' '));
    return bytes;
}

} // namespace

class TestFlowImport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void limitsAndMessages_data();
    void limitsAndMessages();
    void missingFileAndFolders();
    void importKeepsTheFilesIdentity();
    void existenceCheckUsesTheFlowList();

private:
    std::unique_ptr<FlowServiceEnvironment> env;
    QString write(const QByteArray &bytes);
};

void TestFlowImport::init()
{
    env = std::make_unique<FlowServiceEnvironment>();
    QVERIFY(env->start());
}

void TestFlowImport::cleanup()
{
    env.reset();
}

QString TestFlowImport::write(const QByteArray &bytes)
{
    const QString path = env->home.path() + QStringLiteral("/input.flow");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestFlowImport::limitsAndMessages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error"); // -1: imported

    const SavedFlow flow = serverFlow(QStringLiteral("round 3"));
    const boost::json::object base = documentObject(flow);
    const int invalid = int(FlowDocumentError::invalidData);

    QTest::newRow("exactly 10 MiB") << padded(base, VeruRazaraz::flowImportByteLimit) << -1;
    QTest::newRow("one byte more") << padded(base, VeruRazaraz::flowImportByteLimit + 1)
                                   << int(FlowDocumentError::fileTooLarge);
    QTest::newRow("empty file") << QByteArray() << int(FlowDocumentError::decodingFailed);
    QTest::newRow("malformed JSON") << QByteArray("{\"version\":") << int(FlowDocumentError::decodingFailed);

    for (const char *version : {"1.00", "1", "2.0"}) {
        boost::json::object o = base;
        o["version"] = version;
        QTest::addRow("version %s", version) << json::writeCompact(o) << int(FlowDocumentError::unsupportedVersion);
    }

    const auto withGrid = [&](const FlowGrid &grid) {
        SavedFlow f = flow;
        f.flowData = grid;
        return documentObject(f);
    };
    boost::json::object tallGrid = base;
    {
        boost::json::array rows;
        for (int i = 0; i < 5001; ++i)
            rows.push_back(boost::json::array{"x"});
        tallGrid["flowData"] = rows;
    }
    QTest::newRow("5001 rows") << json::writeCompact(tallGrid) << invalid;
    boost::json::object wideRow = withGrid({});
    {
        boost::json::array row;
        for (int i = 0; i < 17; ++i)
            row.push_back("c");
        wideRow["flowData"] = boost::json::array{row};
    }
    QTest::newRow("row of 17 cells") << json::writeCompact(wideRow) << invalid;

    const auto withSegments = [&](int count) {
        boost::json::object o = base;
        boost::json::array segments;
        for (int i = 0; i < count; ++i)
            segments.push_back("S");
        o["customSegments"] = segments;
        return json::writeCompact(o);
    };
    QTest::newRow("16 segments") << withSegments(16) << -1;
    QTest::newRow("17 segments") << withSegments(17) << invalid;

    const auto withSpeechDoc = [&](qint64 bytes) {
        boost::json::object o = base;
        o["speechDocContent"] = std::string(std::size_t(bytes), 'a');
        return json::writeCompact(o);
    };
    QTest::newRow("speech document of 5 MiB") << withSpeechDoc(5242880) << -1;
    QTest::newRow("one byte more") << withSpeechDoc(5242881) << invalid;
}

void TestFlowImport::limitsAndMessages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    const QString path = write(bytes);
    QVERIFY(!path.isEmpty());

    const Result<SavedFlow> imported = VeruRazaraz::shared().importFlow(path);
    if (error < 0) {
        QVERIFY2(imported.ok(), qPrintable(imported.ok() ? QString() : imported.error().description));
        return;
    }
    QVERIFY(!imported.ok());
    QCOMPARE(imported.error(), makeFlowDocumentError(FlowDocumentError(error)));
}

void TestFlowImport::missingFileAndFolders()
{
    const Result<SavedFlow> missing = VeruRazaraz::shared().importFlow(env->home.path() + QStringLiteral("/none.flow"));
    QCOMPARE(missing.error(), makeFlowDocumentError(FlowDocumentError::fileNotFound));

    const QString folder = env->home.path() + QStringLiteral("/Package.flow");
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(VeruRazaraz::shared().importFlow(folder).error(), makeFlowDocumentError(FlowDocumentError::invalidData));
}

void TestFlowImport::importKeepsTheFilesIdentity()
{
    const SavedFlow flow = serverFlow(QStringLiteral("from a teammate"));
    const Result<SavedFlow> imported = VeruRazaraz::shared().importFlow(write(FlowDocument::fromSavedFlow(flow).fileBytes()));
    QVERIFY(imported.ok());
    QCOMPARE(imported->id, flow.id);
    QCOMPARE(imported->name, flow.name);
    QCOMPARE(imported->flowData, flow.flowData);
}

void TestFlowImport::existenceCheckUsesTheFlowList()
{
    const SavedFlow listed = serverFlow(QStringLiteral("listed"));
    env->server.route("GET", QStringLiteral("/flows"), jsonReply(pageJSON({listed}, false, true)));

    Collected<bool> present;
    VeruRazaraz::shared().flowExists(listed.id, present.callback());
    Collected<bool> absent;
    VeruRazaraz::shared().flowExists(QUuid::createUuid(), absent.callback());
    QVERIFY(present.wait() && absent.wait());
    QCOMPARE(std::get<0>(present.last()), true);
    QCOMPARE(std::get<0>(absent.last()), false);

    // A failed listing answers from the cached fallback list, which comes
    // with a message and still counts.
    env->server.route("GET", QStringLiteral("/flows"), jsonReply("{}", 500));
    const SavedFlow cached = serverFlow(QStringLiteral("cached only"));
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(cached, kAccount, false)));
    Collected<bool> fromCache;
    VeruRazaraz::shared().flowExists(cached.id, fromCache.callback());
    Collected<bool> notInCache;
    VeruRazaraz::shared().flowExists(listed.id, notInCache.callback());
    QVERIFY(fromCache.wait() && notInCache.wait());
    QCOMPARE(std::get<0>(fromCache.last()), true);
    QCOMPARE(std::get<0>(notInCache.last()), false);
}

QTEST_GUILESS_MAIN(TestFlowImport)
#include "tst_flowimport.moc"
