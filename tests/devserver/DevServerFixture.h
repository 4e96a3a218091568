#pragma once

// The development backend as the end-to-end tests meet it: the real program
// (its path comes from CMake) started as a child process on a free
// 127.0.0.1 port with its own data folder, plus plain HTTP and WebSocket
// helpers for the second user and for requests the client never builds.

#include "support/Wait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>
#include <optional>

namespace qs::test {

class DevServerProcess {
public:
    ~DevServerProcess() { stop(); }

    // Starts the server on `dataFolder` and waits for its "listening" line.
    bool start(const QString &dataFolder)
    {
        m_log.clear();
        m_origin.clear();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // QS_DEVSERVER runs the tests against another build of the server
        // (a sanitized one, say).
        const QString program = qEnvironmentVariable("QS_DEVSERVER", QStringLiteral(QS_DEVSERVER_PATH));
        m_process->start(program, {QStringLiteral("--data"), dataFolder});
        if (!m_process->waitForStarted(10000))
            return false;
        static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        return waitUntil(
            [&] {
                const QRegularExpressionMatch match = listening.match(output());
                if (match.hasMatch())
                    m_origin = match.captured(1);
                return match.hasMatch() || m_process->state() == QProcess::NotRunning;
            },
            20000)
            && !m_origin.isEmpty();
    }

    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }

    QString origin() const { return m_origin; }
    quint16 port() const { return quint16(m_origin.section(u':', -1).toUInt()); }

    // Everything the server wrote so far (its log).
    QString output()
    {
        if (m_process)
            m_log += QString::fromUtf8(m_process->readAll());
        return m_log;
    }

    // The newest code the server logged for `email` and `purpose`; waits for
    // one newer than `after` when given.
    QString code(const QString &email, const QString &purpose, const QString &after = {})
    {
        const QRegularExpression line(QStringLiteral("verification code for %1 \\(%2\\): (\\d{6})")
                                          .arg(QRegularExpression::escape(email), purpose));
        QString found;
        waitUntil([&] {
            QRegularExpressionMatchIterator it = line.globalMatch(output());
            QString last;
            int count = 0;
            while (it.hasNext()) {
                last = it.next().captured(1);
                ++count;
            }
            if (count > 0 && (after.isEmpty() || last != after || count > 1))
                found = last;
            return !found.isEmpty() && found != after;
        });
        return found;
    }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_origin;
    QString m_log;
};

struct HttpAnswer {
    int status = 0;
    QJsonObject body;
    QByteArray raw;
};

// One request with the event loop running until it ends.
inline HttpAnswer httpCall(const QString &origin, const QByteArray &method, const QString &path,
                           const QByteArray &body = {}, const QString &token = {})
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    QNetworkRequest request(QUrl(origin + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = manager->sendCustomRequest(request, method, body);
    waitUntil([reply] { return reply->isFinished(); }, 30000);
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.raw = reply->readAll();
    answer.body = QJsonDocument::fromJson(answer.raw).object();
    reply->deleteLater();
    return answer;
}

inline HttpAnswer postJson(const QString &origin, const QString &path, const QJsonObject &body,
                           const QString &token = {})
{
    return httpCall(origin, "POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

// Registers an account through plain HTTP; the session token, or empty.
inline QString registerByHand(DevServerProcess &server, const QString &email, const QString &password)
{
    const HttpAnswer challenge = postJson(server.origin(), QStringLiteral("/register_request"),
                                          {{QStringLiteral("email"), email},
                                           {QStringLiteral("age_confirmed"), true},
                                           {QStringLiteral("registration_protocol"), 2}});
    if (challenge.status != 200)
        return {};
    const HttpAnswer session =
        postJson(server.origin(), QStringLiteral("/register_verify"),
                 {{QStringLiteral("email"), email},
                  {QStringLiteral("password"), password},
                  {QStringLiteral("code"), server.code(email, QStringLiteral("registration"))},
                  {QStringLiteral("registration_id"), challenge.body.value(QStringLiteral("registration_id"))},
                  {QStringLiteral("registration_secret"), challenge.body.value(QStringLiteral("registration_secret"))},
                  {QStringLiteral("registration_protocol"), 2}});
    return session.body.value(QStringLiteral("id_token")).toString();
}

// A participant of a flow room speaking the room protocol over QWebSocket;
// it keeps every event it received, in order.
class RoomClient {
public:
    struct Event {
        QString name;
        QJsonObject data;
    };

    bool connectTo(const QString &origin, const QString &token, const QString &flowId, const QString &userName)
    {
        QUrl url(origin);
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/ws"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("flow_id"), flowId);
        query.addQueryItem(QStringLiteral("user_name"), userName);
        url.setQuery(query);
        QNetworkRequest request(url);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
            const QJsonObject envelope = QJsonDocument::fromJson(text.toUtf8()).object();
            events.append({envelope.value(QStringLiteral("event")).toString(),
                           envelope.value(QStringLiteral("data")).toObject()});
        });
        m_socket.open(request);
        // A refused handshake drops the socket back to unconnected.
        waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState
                              || m_socket.state() == QAbstractSocket::UnconnectedState; },
                  10000);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }

    void send(const QString &event, const QJsonObject &data)
    {
        m_socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}})
                .toJson(QJsonDocument::Compact)));
    }

    void sendRaw(const QByteArray &bytes) { m_socket.sendTextMessage(QString::fromUtf8(bytes)); }

    // The first event named `name` at or after index `from` satisfying `accept`.
    std::optional<Event> waitFor(const QString &name, qsizetype from = 0,
                                 const std::function<bool(const QJsonObject &)> &accept = {})
    {
        std::optional<Event> found;
        waitUntil(
            [&] {
                for (qsizetype i = from; i < events.size(); ++i) {
                    if (events.at(i).name == name && (!accept || accept(events.at(i).data))) {
                        found = events.at(i);
                        return true;
                    }
                }
                return false;
            },
            10000);
        return found;
    }

    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QWebSocket &socket() { return m_socket; }

    QList<Event> events;

private:
    QWebSocket m_socket;
};

} // namespace qs::test
