#pragma once

#include "support/LoopbackHttpServer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocketProtocol>

#include <functional>

class QWebSocket;
class QWebSocketServer;

namespace qs::test {

// The opening handshake of one accepted connection.
struct RecordedUpgrade {
    QString path;
    QString query;
    HeaderList headers;

    QByteArray header(QByteArrayView name) const; // case-insensitive
};

// A plain (ws://) WebSocket server on 127.0.0.1 with a free port, serving
// from the event loop of the thread that starts it. Replies are scripted per
// test; everything received is recorded. To refuse a handshake with an HTTP
// status, point the client at a LoopbackHttpServer route instead.
class LoopbackWebSocketServer : public QObject {
public:
    explicit LoopbackWebSocketServer(QObject *parent = nullptr);
    ~LoopbackWebSocketServer() override;

    bool start();
    quint16 port() const;
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Each text message is answered, to its sender, with the texts returned.
    void onTextMessage(std::function<QList<QString>(const QString &)> script);
    void onBinaryMessage(std::function<QList<QByteArray>(const QByteArray &)> script);
    // Each text message with the number of the connection it came on
    // (0-based, in order of acceptance); replies go out with sendTo().
    void onTextMessageFrom(std::function<void(int connection, const QString &)> handler);
    void onDisconnectedFrom(std::function<void(int connection)> handler);
    void sendTo(int connection, const QString &text);
    // Closes one connection with a close frame.
    void closeConnection(int connection, QWebSocketProtocol::CloseCode code, const QString &reason = {});
    void sendToAll(const QString &text);
    void sendBinaryToAll(const QByteArray &bytes);
    void closeAll(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
                  const QString &reason = {});
    // Drops every connection without a close frame.
    void abortAll();

    QStringList receivedMessages() const { return m_texts; }
    QList<QByteArray> receivedBinaryMessages() const { return m_binaries; }
    QList<RecordedUpgrade> upgrades() const { return m_upgrades; }
    int connectionCount() const { return int(m_upgrades.size()); }
    int openConnectionCount() const { return int(m_sockets.size()); }
    // Close codes the clients sent, in order.
    QList<int> receivedCloseCodes() const { return m_closeCodes; }

    bool waitForConnections(int count, int timeoutMs = 5000) const;
    bool waitForMessages(int count, int timeoutMs = 5000) const;

private:
    QWebSocketServer *m_server;
    QList<QWebSocket *> m_sockets;
    std::function<QList<QString>(const QString &)> m_textScript;
    std::function<QList<QByteArray>(const QByteArray &)> m_binaryScript;
    std::function<void(int, const QString &)> m_textFromHandler;
    std::function<void(int)> m_disconnectedHandler;
    QHash<QWebSocket *, int> m_connectionNumbers;
    QStringList m_texts;
    QList<QByteArray> m_binaries;
    QList<RecordedUpgrade> m_upgrades;
    QList<int> m_closeCodes;
};

} // namespace qs::test
