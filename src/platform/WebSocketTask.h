#pragma once

#include "Error.h"
#include "UrlRequest.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QWebSocket;

namespace qs {

class WebSocketTask;

// What a socket reports, on the thread that owns the task. If `context` is
// given and it is destroyed, the socket is closed and nothing more is
// reported.
struct WebSocketTaskDelegate {
    QPointer<QObject> context;
    bool bindToContext = false;

    std::function<void(WebSocketTask &)> didOpen;
    std::function<void(WebSocketTask &, const QString &)> didReceiveText;
    std::function<void(WebSocketTask &, const QByteArray &)> didReceiveBinary;
    std::function<void(WebSocketTask &, quint64 elapsedMs, const QByteArray &payload)> didReceivePong;
    // Exactly once: the close code and reason the peer sent (or we sent,
    // when we cancelled), and no error for a close by a close frame.
    std::function<void(WebSocketTask &, int closeCode, const QString &reason, const std::optional<Error> &)> didClose;
};

// One WebSocket connection on QWebSocket, created suspended. Errors use the
// URL-loading codes: -1004 cannot connect, -1005 connection lost, -1001
// handshake timed out, -1011 handshake refused (see handshakeStatusCode()),
// -1103 inbound message over the maximum, -999 cancelled.
class WebSocketTask : public QObject {
    Q_OBJECT
public:
    enum class State { Suspended, Connecting, Open, Closing, Completed };

    explicit WebSocketTask(UrlRequest request, WebSocketTaskDelegate delegate = {}, QObject *parent = nullptr);
    ~WebSocketTask() override;

    // Inbound messages above this many bytes close the socket (1009).
    void setMaximumMessageSize(qint64 bytes);
    // Opens the handshake; request.timeoutSeconds bounds it.
    void resume();

    // False when the socket is not open or the message could not be queued.
    bool sendText(const QString &text);
    bool sendBinary(const QByteArray &bytes);
    bool sendPing(const QByteArray &payload = {});
    // Closes with the code and reason; completes with -999.
    void cancel(int closeCode = 1000, const QString &reason = {});

    State state() const { return m_state; }
    const UrlRequest &request() const { return m_request; }
    // The HTTP status of a refused handshake, 0 when there was none.
    int handshakeStatusCode() const { return m_handshakeStatus; }
    int closeCode() const { return m_closeCode; }
    QString closeReason() const { return m_closeReason; }
    const std::optional<Error> &error() const { return m_error; }

signals:
    // After the delegate's didClose.
    void completed();

private:
    void complete(int code, const QString &reason, std::optional<Error> error);
    void onSocketError();
    bool delegateGone();

    UrlRequest m_request;
    WebSocketTaskDelegate m_delegate;
    QWebSocket *m_socket;
    QTimer m_handshakeTimer;
    State m_state = State::Suspended;
    int m_handshakeStatus = 0;
    int m_closeCode = 0;
    QString m_closeReason;
    std::optional<Error> m_error;
    qint64 m_maximumMessageSize = -1;
    bool m_peerClosed = false;
};

} // namespace qs
