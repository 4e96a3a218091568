#include "library/CloudDriveClients.h"
#include "library/GooglePickerLocalServer.h"
#include "platform/Json.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/Wait.h"

#include <QTcpSocket>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

Reply jsonReply(int status, QByteArray body)
{
    Reply reply{.status = status, .body = std::move(body)};
    reply.withHeader("Content-Type", "application/json");
    return reply;
}

// Sends raw bytes to 127.0.0.1:port and returns the whole answer.
QByteArray rawExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(request);
    QByteArray answer;
    waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState || answer.contains("\r\n\r\n") &&
                   answer.size() >= answer.indexOf("\r\n\r\n") + 4 +
                                        answer.mid(answer.indexOf("Content-Length: ") + 16).split('\r').first().toInt();
    }, 3000);
    answer += socket.readAll();
    return answer;
}

QByteArray post(quint16 port, const QString &path, const QByteArray &body, const QByteArray &host)
{
    return rawExchange(port, "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: " + host +
                                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

} // namespace

// The Google Docs and OneDrive calls against a loopback server, and the
// one-shot loopback page of the Google folder picker.
class CloudDriveClientsTest : public QObject {
    Q_OBJECT

private slots:
    void googleCreatesWritesAndMoves()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("POST", QStringLiteral("/v1/documents"), jsonReply(200, R"({"documentId":"D 1/x","revisionId":"r1"})"));
        server.route("POST", QStringLiteral("/v1/documents/D%201%2Fx:batchUpdate"), jsonReply(200, "{}"));
        server.route("PATCH", QStringLiteral("/drive/v3/files/D%201%2Fx"), jsonReply(200, R"({"id":"D 1/x"})"));
        GoogleDocsAPI api({server.url(QStringLiteral("/")), server.url(QStringLiteral("/"))});
        auto created = runTask(api.createDocument(QStringLiteral("tok"), QStringLiteral("Semis/Finals"),
                                                  QStringLiteral("folder&x"), AttributedString(QStringLiteral("Aff case"))));
        QVERIFY(created);
        QVERIFY(created->ok());
        QCOMPARE((*created)->documentID, QStringLiteral("D 1/x"));
        QCOMPARE((*created)->editURL, QStringLiteral("https://docs.google.com/document/d/D%201%2Fx/edit"));
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(requests[0].body.contains("\"title\":\"Semis/Finals\""));
        QVERIFY(requests[1].body.contains("Aff case"));
        QCOMPARE(requests[2].query, QStringLiteral("addParents=folder%26x&removeParents=root&fields=id"));
    }

    void googleWithoutTextOrFolderMakesOneCall()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("POST", QStringLiteral("/v1/documents"), jsonReply(200, R"({"documentId":"D2"})"));
        GoogleDocsAPI api({server.url(QStringLiteral("/")), server.url(QStringLiteral("/"))});
        auto created = runTask(api.createDocument(QStringLiteral("tok"), QStringLiteral("T"), std::nullopt, AttributedString()));
        QVERIFY(created && created->ok());
        QCOMPARE(server.requestCount(), 1);
    }

    void googleFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << 401 << QByteArray("{}") << "Connect Google Docs to continue.";
        QTest::newRow("500") << 500 << QByteArray("boom") << "Google API error 500: boom";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << "Unexpected response from Google Docs.";
        QTest::newRow("no id") << 200 << QByteArray("{}") << "Unexpected response from Google Docs.";
    }
    void googleFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("POST", QStringLiteral("/v1/documents"), jsonReply(status, body));
        GoogleDocsAPI api({server.url(QStringLiteral("/")), server.url(QStringLiteral("/"))});
        auto created = runTask(api.createDocument(QStringLiteral("tok"), QStringLiteral("T"), std::nullopt, AttributedString(QStringLiteral("x"))));
        QVERIFY(created && !created->ok());
        QCOMPARE(created->error().description, message);
        QCOMPARE(server.requestCount(), 1);
    }

    void googleContentKeepsRunFormatting()
    {
        // "😀 Tag" then body: the emoji is two UTF-16 units, as Docs counts.
        AttributedString text(QString::fromUtf8("\xF0\x9F\x98\x80 Tag body"));
        text.addAttribute(attr::Bold, true, {3, 3});
        text.addAttribute(attr::Underline, int(UnderlineStyle::Single), {7, 4});
        const Result<boost::json::object> body = json::parseObject(GoogleDocsAPI::contentRequests(text));
        QVERIFY(body.ok());
        const auto &requests = body->at("requests").as_array();
        QCOMPARE(requests.size(), std::size_t(3));
        const auto &bold = requests[1].as_object().at("updateTextStyle").as_object();
        QCOMPARE(bold.at("range").as_object().at("startIndex").to_number<int>(), 4);
        QCOMPARE(bold.at("range").as_object().at("endIndex").to_number<int>(), 7);
        QCOMPARE(json::stringAt(bold, "fields"), QStringLiteral("bold"));
        const auto &underline = requests[2].as_object().at("updateTextStyle").as_object();
        QCOMPARE(underline.at("range").as_object().at("startIndex").to_number<int>(), 8);
        QCOMPARE(json::stringAt(underline, "fields"), QStringLiteral("underline"));
    }

    void oneDriveUploadSendsTheNameAsOneSegment()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QString path = QStringLiteral("/drives/b%21drive/items/root:/Semis%20R2%23%3F.docx:/content");
        server.route("PUT", path,
                     jsonReply(201, R"({"id":"ITEM","name":"Semis R2#?.docx","webUrl":"https://x.sharepoint.com/d",)"
                               R"("parentReference":{"driveId":"b!drive"}})"));
        OneDriveAPI api(server.url(QStringLiteral("/")));
        auto item = runTask(api.createWordDocument(QStringLiteral("tok"), QStringLiteral("b!drive"), QStringLiteral("root"),
                                                   QStringLiteral("Semis R2#?.docx"), QByteArray("PK\x03\x04")));
        QVERIFY(item);
        QVERIFY(item->ok());
        QCOMPARE((*item)->id(), QStringLiteral("b!drive|ITEM"));
        QCOMPARE((*item)->webUrl, QStringLiteral("https://x.sharepoint.com/d"));
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, path);
        QCOMPARE(requests[0].query, QStringLiteral("@microsoft.graph.conflictBehavior=rename"));
        QCOMPARE(requests[0].body, QByteArray("PK\x03\x04"));
    }

    void oneDriveDriveAndChildren()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", QStringLiteral("/me/drive"), jsonReply(200, R"({"id":"D","name":"OneDrive"})"));
        server.route("GET", QStringLiteral("/drives/D/items/root/children"),
                     jsonReply(200, R"({"value":[{"id":"F","name":"Debate","folder":{}},{"id":"X","name":"a.docx"},)"
                               R"({"name":"no id"}]})"));
        OneDriveAPI api(server.url(QStringLiteral("/")));
        auto drive = runTask(api.myDrive(QStringLiteral("tok")));
        QVERIFY(drive && drive->ok());
        QCOMPARE((*drive)->id, QStringLiteral("D"));
        auto children = runTask(api.children(QStringLiteral("tok"), QStringLiteral("D"), QStringLiteral("root")));
        QVERIFY(children && children->ok());
        QCOMPARE((*children)->size(), 2);
        QVERIFY((*children)->at(0).isFolder);
        QVERIFY(!(*children)->at(1).isFolder);
        QCOMPARE((*children)->at(1).driveId, QStringLiteral("D"));
    }

    void oneDriveRefusals()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", QStringLiteral("/me/drive"), jsonReply(503, "busy"));
        OneDriveAPI api(server.url(QStringLiteral("/")));
        auto drive = runTask(api.myDrive(QStringLiteral("tok")));
        QVERIFY(drive && !drive->ok());
        QCOMPARE(drive->error().description, QStringLiteral("OneDrive error 503: busy"));
        auto unsigned_ = runTask(api.myDrive(QString()));
        QCOMPARE(unsigned_->error().description, QStringLiteral("Connect Microsoft OneDrive to continue."));
        // Too large to upload: refused before any request.
        auto big = runTask(api.createWordDocument(QStringLiteral("tok"), QStringLiteral("D"), std::nullopt,
                                                  QStringLiteral("a.docx"), QByteArray(OneDriveAPI::kMaxUploadBytes + 1, 'x')));
        QCOMPARE(big->error().description,
                 QStringLiteral("The OneDrive document is larger than Quillstone's 32 MB safety limit."));
        QCOMPARE(server.requestCount(), 1);
    }

    void pickerServesOnceToTheExpectedHost()
    {
        GooglePickerLocalServer server;
        QList<GooglePickerLocalServer::Outcome> outcomes;
        const auto url = server.start(QStringLiteral("<p>page</p>"),
                                      [&](const GooglePickerLocalServer::Outcome &o) { outcomes.append(o); });
        QVERIFY(url);
        QCOMPARE(url->host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url->path(), QStringLiteral("/pick/") + server.nonce());
        const quint16 port = quint16(url->port());
        const QByteArray host = "127.0.0.1:" + QByteArray::number(port);

        const QByteArray page =
            rawExchange(port, "GET /pick/" + server.nonce().toUtf8() + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        QVERIFY(page.startsWith("HTTP/1.1 200"));
        QVERIFY(page.endsWith("<p>page</p>"));
        // Another Host (a rebound name), another nonce, or a bad body: refused.
        QVERIFY(rawExchange(port, "GET /pick/" + server.nonce().toUtf8() +
                                      " HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(port) + "\r\n\r\n")
                    .startsWith("HTTP/1.1 403"));
        QVERIFY(post(port, QStringLiteral("/result/other"), R"({"action":"cancel"})", host).startsWith("HTTP/1.1 404"));
        QVERIFY(post(port, server.resultPath(), R"({"action":"picked","docs":[]})", host).startsWith("HTTP/1.1 400"));
        QVERIFY(outcomes.isEmpty());

        const QByteArray picked = R"({"action":"picked","docs":[{"id":"F1"},{"id":"F2","name":"Two"}]})";
        QVERIFY(post(port, server.resultPath(), picked, host).startsWith("HTTP/1.1 200"));
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes[0].picked.size(), 2);
        QCOMPARE(outcomes[0].picked[0].name, QStringLiteral("Untitled document"));
        // The first result ends the server.
        QVERIFY(!server.isListening());
        QVERIFY(rawExchange(port, "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n").isEmpty());
        QCOMPARE(outcomes.size(), 1);
    }

    void stoppedPickerDeliversNothing()
    {
        GooglePickerLocalServer server;
        int outcomes = 0;
        const auto url = server.start(QStringLiteral("x"), [&](const GooglePickerLocalServer::Outcome &) { ++outcomes; });
        QVERIFY(url);
        server.stop();
        const QByteArray host = "127.0.0.1:" + QByteArray::number(url->port());
        post(quint16(url->port()), server.resultPath(), R"({"action":"cancel"})", host);
        QCOMPARE(outcomes, 0);
    }

    void pickerPageKeepsValuesInsideTheScript()
    {
        const QString page = GooglePickerPage::html(QStringLiteral("tok\"</script><script>alert(1)"), QString(),
                                                    std::nullopt, QStringLiteral("a@b.c"),
                                                    QStringLiteral("/result/n"), true);
        QVERIFY(!page.contains(QStringLiteral("</script><script>alert")));
        QVERIFY(page.contains(QStringLiteral("Choose a save folder")));
        QVERIFY(!page.contains(QStringLiteral("setDeveloperKey")));
        QVERIFY(page.contains(QStringLiteral("\"/result/n\"")));
    }
};

QTEST_MAIN(CloudDriveClientsTest)
#include "tst_clouddriveclients.moc"
