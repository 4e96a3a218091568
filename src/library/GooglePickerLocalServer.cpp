#include "library/GooglePickerLocalServer.h"

#include "platform/Json.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

namespace qs {

namespace {

QByteArray response(int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

QString jsString(const QString &text)
{
    // A JSON string is a JavaScript string; "</" is split so the text can
    // never close the script element it sits in.
    QString encoded = QString::fromUtf8(json::writeCompact(boost::json::value(json::toJson(text))));
    encoded.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return encoded;
}

} // namespace

GooglePickerLocalServer::GooglePickerLocalServer(QObject *parent)
    : QObject(parent), m_nonce(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

GooglePickerLocalServer::~GooglePickerLocalServer()
{
    stop();
}

bool GooglePickerLocalServer::isListening() const
{
    return m_server && m_server->isListening();
}

std::optional<QUrl> GooglePickerLocalServer::start(const QString &pageHTML, OutcomeHandler onOutcome, QString *error)
{
    stop();
    m_page = pageHTML;
    m_onOutcome = std::move(onOutcome);
    m_delivered = false;
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        m_onOutcome = {};
        return std::nullopt;
    }
    connect(m_server, &QTcpServer::newConnection, this, &GooglePickerLocalServer::accept);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(QStringLiteral("/pick/") + m_nonce);
    return url;
}

void GooglePickerLocalServer::stop()
{
    m_onOutcome = {};
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

void GooglePickerLocalServer::accept()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(this);
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void GooglePickerLocalServer::serve(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    auto reply = [socket](const QByteArray &bytes) {
        socket->write(bytes);
        socket->disconnectFromHost();
    };
    if (buffer.size() > kMaxRequestBytes) {
        reply(response(413, "Payload Too Large", "text/plain", "Too large"));
        return;
    }
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        reply(response(400, "Bad Request", "text/plain", "Bad request"));
        return;
    }
    QByteArray host;
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host")
            host = value;
        else if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0 || length > kMaxRequestBytes) {
                reply(response(413, "Payload Too Large", "text/plain", "Too large"));
                return;
            }
        }
    }
    if (buffer.size() - (headEnd + 4) < length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QByteArray body = buffer.mid(headEnd + 4, length);
    const QByteArray method = requestLine[0];
    const QString path = QString::fromUtf8(requestLine[1]);
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(m_server ? m_server->serverPort() : 0);
    if (!m_server || host != expectedHost) {
        reply(response(403, "Forbidden", "text/plain", "Forbidden"));
        return;
    }
    if (method == "GET" && path == QStringLiteral("/pick/") + m_nonce) {
        reply(response(200, "OK", "text/html; charset=utf-8", m_page.toUtf8()));
        return;
    }
    if (method == "POST" && path == resultPath()) {
        const std::optional<Outcome> outcome = parseResult(body);
        if (!outcome) {
            reply(response(400, "Bad Request", "text/plain", "Bad result"));
            return;
        }
        reply(response(200, "OK", "text/plain", "OK"));
        deliver(*outcome);
        return;
    }
    reply(response(404, "Not Found", "text/plain", "Not found"));
}

void GooglePickerLocalServer::deliver(const Outcome &outcome)
{
    if (m_delivered || !m_onOutcome)
        return;
    m_delivered = true;
    OutcomeHandler handler = std::move(m_onOutcome);
    // One result per server: nothing is listened for after it.
    stop();
    handler(outcome);
}

std::optional<GooglePickerLocalServer::Outcome> GooglePickerLocalServer::parseResult(QByteArrayView body)
{
    Result<boost::json::object> object = json::parseObject(body, 8);
    if (!object)
        return std::nullopt;
    const QString action = json::stringAt(*object, "action").value_or(QString());
    Outcome outcome;
    if (action == QLatin1String("cancel")) {
        outcome.cancelled = true;
        return outcome;
    }
    if (action != QLatin1String("picked"))
        return std::nullopt;
    const boost::json::value *docs = object->if_contains("docs");
    if (!docs || !docs->is_array())
        return std::nullopt;
    for (const boost::json::value &v : docs->get_array()) {
        if (!v.is_object())
            continue;
        const auto &o = v.get_object();
        GooglePickedDoc doc;
        doc.id = json::stringAt(o, "id").value_or(QString());
        if (doc.id.isEmpty())
            continue;
        doc.name = json::stringAt(o, "name").value_or(QString());
        if (doc.name.isEmpty())
            doc.name = QStringLiteral("Untitled document");
        doc.url = json::stringAt(o, "url");
        doc.mimeType = json::stringAt(o, "mimeType");
        outcome.picked.append(doc);
    }
    if (outcome.picked.isEmpty())
        return std::nullopt;
    return outcome;
}

QString GooglePickerPage::html(const QString &token, const QString &key, const std::optional<QString> &appID,
                               const std::optional<QString> &email, const QString &resultPath, bool foldersOnly)
{
    QString builder = QStringLiteral("const view = new google.picker.DocsView(google.picker.ViewId.FOLDERS)");
    if (foldersOnly)
        builder += QStringLiteral(".setSelectFolderEnabled(true).setIncludeFolders(true)"
                                  ".setMimeTypes('application/vnd.google-apps.folder')");
    builder += QStringLiteral(";\nlet b = new google.picker.PickerBuilder().addView(view).setOAuthToken(TOKEN)"
                              ".setCallback(done)");
    if (foldersOnly)
        builder += QStringLiteral(".setTitle('Choose a save folder')");
    else
        builder += QStringLiteral(".enableFeature(google.picker.Feature.MULTISELECT_ENABLED)");
    if (!key.isEmpty())
        builder += QStringLiteral(".setDeveloperKey(") + jsString(key) + QLatin1Char(')');
    if (appID)
        builder += QStringLiteral(".setAppId(") + jsString(*appID) + QLatin1Char(')');
    builder += QStringLiteral(";\n");
    if (email)
        builder += QStringLiteral("b = b.setAuthUser(") + jsString(*email) + QStringLiteral(");\n");
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quillstone</title>"
               "<script src=\"https://apis.google.com/js/api.js\"></script></head>"
               "<body><p id=\"note\"></p><script>\n"
               "const TOKEN = %1;\nconst RESULT = %2;\n"
               "function send(payload, note) {\n"
               "  fetch(RESULT, {method: 'POST', headers: {'Content-Type': 'application/json'},"
               " body: JSON.stringify(payload)})\n"
               "    .finally(() => { document.getElementById('note').textContent = note; });\n}\n"
               "function done(data) {\n"
               "  if (data.action === google.picker.Action.PICKED) {\n"
               "    send({action: 'picked', docs: data.docs.map(d => ({id: d.id, name: d.name, url: d.url,"
               " mimeType: d.mimeType}))}, 'You can return to Quillstone.');\n"
               "  } else if (data.action === google.picker.Action.CANCEL) {\n"
               "    send({action: 'cancel'}, 'Nothing was chosen. You can return to Quillstone.');\n  }\n}\n"
               "gapi.load('picker', () => {\n%3  b.build().setVisible(true);\n});\n"
               "</script></body></html>")
        .arg(jsString(token), jsString(resultPath), builder);
}

} // namespace qs
