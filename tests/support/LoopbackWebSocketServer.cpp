#include "LoopbackWebSocketServer.h"

#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace qs::test {

QByteArray RecordedUpgrade::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

LoopbackWebSocketServer::LoopbackWebSocketServer(QObject *parent)
    : QObject(parent), m_server(new QWebSocketServer(QStringLiteral("loopback"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            const QNetworkRequest request = socket->request();
            RecordedUpgrade upgrade{request.url().path(), request.url().query(QUrl::FullyEncoded), {}};
            for (const QByteArray &name : request.rawHeaderList())
                upgrade.headers.append({name, request.rawHeader(name)});
            m_connectionNumbers.insert(socket, int(m_upgrades.size()));
            m_upgrades.append(upgrade);
            m_sockets.append(socket);

            connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
                m_texts.append(text);
                if (m_textFromHandler)
                    m_textFromHandler(m_connectionNumbers.value(socket, -1), text);
                if (m_textScript) {
                    for (const QString &reply : m_textScript(text))
                        socket->sendTextMessage(reply);
                }
            });
            connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
                m_binaries.append(bytes);
                if (m_binaryScript) {
                    for (const QByteArray &reply : m_binaryScript(bytes))
                        socket->sendBinaryMessage(reply);
                }
            });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                // Only closes the client started (or drops) are recorded.
                if (m_sockets.contains(socket))
                    m_closeCodes.append(socket->closeCode());
                m_sockets.removeAll(socket);
                if (m_disconnectedHandler)
                    m_disconnectedHandler(m_connectionNumbers.value(socket, -1));
                m_connectionNumbers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

LoopbackWebSocketServer::~LoopbackWebSocketServer()
{
    for (QWebSocket *socket : std::as_const(m_sockets)) {
        socket->disconnect(this);
        socket->abort();
    }
    m_server->close();
}

bool LoopbackWebSocketServer::start() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 LoopbackWebSocketServer::port() const { return m_server->serverPort(); }

QUrl LoopbackWebSocketServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(path.startsWith(u'/') ? path : u'/' + path));
}

void LoopbackWebSocketServer::onTextMessage(std::function<QList<QString>(const QString &)> script)
{
    m_textScript = std::move(script);
}

void LoopbackWebSocketServer::onBinaryMessage(std::function<QList<QByteArray>(const QByteArray &)> script)
{
    m_binaryScript = std::move(script);
}

void LoopbackWebSocketServer::onTextMessageFrom(std::function<void(int, const QString &)> handler)
{
    m_textFromHandler = std::move(handler);
}

void LoopbackWebSocketServer::onDisconnectedFrom(std::function<void(int)> handler)
{
    m_disconnectedHandler = std::move(handler);
}

void LoopbackWebSocketServer::sendTo(int connection, const QString &text)
{
    for (auto it = m_connectionNumbers.cbegin(); it != m_connectionNumbers.cend(); ++it) {
        if (it.value() == connection && m_sockets.contains(it.key()))
            it.key()->sendTextMessage(text);
    }
}

void LoopbackWebSocketServer::closeConnection(int connection, QWebSocketProtocol::CloseCode code, const QString &reason)
{
    for (auto it = m_connectionNumbers.cbegin(); it != m_connectionNumbers.cend(); ++it) {
        if (it.value() == connection && m_sockets.contains(it.key())) {
            QWebSocket *socket = it.key();
            m_sockets.removeAll(socket);
            socket->close(code, reason);
            return;
        }
    }
}

void LoopbackWebSocketServer::sendToAll(const QString &text)
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->sendTextMessage(text);
}

void LoopbackWebSocketServer::sendBinaryToAll(const QByteArray &bytes)
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->sendBinaryMessage(bytes);
}

void LoopbackWebSocketServer::closeAll(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    const QList<QWebSocket *> sockets = m_sockets;
    for (QWebSocket *socket : sockets) {
        m_sockets.removeAll(socket);
        socket->close(code, reason);
    }
}

void LoopbackWebSocketServer::abortAll()
{
    const QList<QWebSocket *> sockets = m_sockets;
    m_sockets.clear();
    for (QWebSocket *socket : sockets)
        socket->abort();
}

bool LoopbackWebSocketServer::waitForConnections(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return connectionCount() >= count; }, timeoutMs);
}

bool LoopbackWebSocketServer::waitForMessages(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_texts.size() + m_binaries.size() >= count; }, timeoutMs);
}

} // namespace qs::test
