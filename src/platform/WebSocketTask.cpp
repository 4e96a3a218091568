#include "WebSocketTask.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QWebSocket>

#include <cmath>

namespace qs {

namespace {

// Qt reports a refused handshake only in its error text.
int statusFromHandshakeError(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("status code: (\\d{3})"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A close that came without a close frame has no code, as in Foundation.
constexpr int kNoCloseCode = 0;
// How long a close we started may wait for the peer's answer.
constexpr int kCloseGraceMs = 5000;

} // namespace

WebSocketTask::WebSocketTask(UrlRequest request, WebSocketTaskDelegate delegate, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_delegate(std::move(delegate)),
      m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Closing)
            complete(m_closeCode, m_closeReason, UrlError::make(UrlError::Cancelled));
        else
            complete(kNoCloseCode, {}, UrlError::make(UrlError::TimedOut));
    });
    connect(m_socket, &QWebSocket::connected, this, [this] {
        if (m_state != State::Connecting)
            return;
        m_handshakeTimer.stop();
        m_state = State::Open;
        if (delegateGone())
            return;
        if (m_delegate.didOpen)
            m_delegate.didOpen(*this);
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (m_state != State::Open || delegateGone())
            return;
        if (m_delegate.didReceiveText)
            m_delegate.didReceiveText(*this, text);
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        if (m_state != State::Open || delegateGone())
            return;
        if (m_delegate.didReceiveBinary)
            m_delegate.didReceiveBinary(*this, bytes);
    });
    connect(m_socket, &QWebSocket::pong, this, [this](quint64 elapsed, const QByteArray &payload) {
        if (m_state != State::Open || delegateGone())
            return;
        if (m_delegate.didReceivePong)
            m_delegate.didReceivePong(*this, elapsed, payload);
    });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { onSocketError(); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        switch (m_state) {
        case State::Completed:
        case State::Suspended:
            return;
        case State::Closing:
            complete(m_closeCode, m_closeReason, UrlError::make(UrlError::Cancelled));
            return;
        case State::Connecting:
            onSocketError();
            complete(kNoCloseCode, {}, UrlError::make(UrlError::CannotConnectToHost));
            return;
        case State::Open:
            break;
        }
        const int code = m_socket->closeCode();
        if (m_socket->closeReason().isEmpty() && m_socket->error() == QAbstractSocket::RemoteHostClosedError
            && code == QWebSocketProtocol::CloseCodeNormal && !m_peerClosed) {
            complete(kNoCloseCode, {}, UrlError::make(UrlError::NetworkConnectionLost));
            return;
        }
        std::optional<Error> error;
        if (code == QWebSocketProtocol::CloseCodeTooMuchData && m_maximumMessageSize >= 0)
            error = UrlError::make(UrlError::DataLengthExceedsMaximum,
                                   QStringLiteral("A WebSocket message exceeded the maximum allowed size."));
        complete(code, m_socket->closeReason(), error);
    });
    connect(m_socket, &QWebSocket::aboutToClose, this, [this] {
        if (m_state == State::Open)
            m_peerClosed = true;
    });
}

WebSocketTask::~WebSocketTask()
{
    // The owner is gone: nothing is reported any more.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool WebSocketTask::delegateGone()
{
    if (!m_delegate.bindToContext || !m_delegate.context.isNull())
        return false;
    if (m_state != State::Completed) {
        m_state = State::Completed;
        m_handshakeTimer.stop();
        m_socket->disconnect(this);
        m_socket->abort();
    }
    return true;
}

void WebSocketTask::setMaximumMessageSize(qint64 bytes)
{
    m_maximumMessageSize = bytes;
    if (bytes >= 0)
        m_socket->setMaxAllowedIncomingMessageSize(quint64(bytes));
}

void WebSocketTask::resume()
{
    if (m_state != State::Suspended)
        return;
    m_state = State::Connecting;
    QNetworkRequest request(m_request.url);
    for (const auto &h : m_request.headers)
        request.setRawHeader(h.first, h.second);
    const double seconds = std::isfinite(m_request.timeoutSeconds) && m_request.timeoutSeconds > 0 ? m_request.timeoutSeconds : 60;
    m_handshakeTimer.start(int(std::min(seconds * 1000.0, 2.0e9)));
    m_socket->open(request);
}

bool WebSocketTask::sendText(const QString &text)
{
    if (m_state != State::Open)
        return false;
    return m_socket->sendTextMessage(text) >= 0 || text.isEmpty();
}

bool WebSocketTask::sendBinary(const QByteArray &bytes)
{
    if (m_state != State::Open)
        return false;
    return m_socket->sendBinaryMessage(bytes) >= 0 || bytes.isEmpty();
}

bool WebSocketTask::sendPing(const QByteArray &payload)
{
    if (m_state != State::Open)
        return false;
    m_socket->ping(payload);
    return true;
}

void WebSocketTask::cancel(int closeCode, const QString &reason)
{
    switch (m_state) {
    case State::Completed:
    case State::Closing:
        return;
    case State::Suspended:
    case State::Connecting:
        m_state = State::Closing;
        m_closeCode = closeCode;
        m_closeReason = reason;
        m_handshakeTimer.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        // Reported from the event loop, never from inside the caller's call.
        QMetaObject::invokeMethod(this, [this, closeCode, reason] {
            complete(closeCode, reason, UrlError::make(UrlError::Cancelled));
        }, Qt::QueuedConnection);
        return;
    case State::Open:
        m_state = State::Closing;
        m_closeCode = closeCode;
        m_closeReason = reason;
        m_handshakeTimer.start(kCloseGraceMs);
        m_socket->close(QWebSocketProtocol::CloseCode(closeCode), reason);
        return;
    }
}

void WebSocketTask::onSocketError()
{
    if (m_state != State::Connecting)
        return;
    const int status = statusFromHandshakeError(m_socket->errorString());
    if (status != 0) {
        m_handshakeStatus = status;
        complete(kNoCloseCode, {}, UrlError::make(UrlError::BadServerResponse,
                                                  QStringLiteral("The WebSocket handshake was refused (HTTP %1).").arg(status)));
        return;
    }
    const QAbstractSocket::SocketError error = m_socket->error();
    int code = UrlError::CannotConnectToHost;
    if (error == QAbstractSocket::HostNotFoundError)
        code = UrlError::CannotFindHost;
    else if (error == QAbstractSocket::SocketTimeoutError)
        code = UrlError::TimedOut;
    else if (error == QAbstractSocket::SslHandshakeFailedError)
        code = UrlError::SecureConnectionFailed;
    else if (error == QAbstractSocket::RemoteHostClosedError)
        code = UrlError::NetworkConnectionLost;
    complete(kNoCloseCode, {}, UrlError::make(code, m_socket->errorString()));
}

void WebSocketTask::complete(int code, const QString &reason, std::optional<Error> error)
{
    if (m_state == State::Completed)
        return;
    m_state = State::Completed;
    m_handshakeTimer.stop();
    m_closeCode = code;
    m_closeReason = reason;
    m_error = std::move(error);
    m_socket->disconnect(this);
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    QPointer<WebSocketTask> alive(this);
    if (!(m_delegate.bindToContext && m_delegate.context.isNull()) && m_delegate.didClose)
        m_delegate.didClose(*this, m_closeCode, m_closeReason, m_error);
    if (alive)
        emit completed();
}

} // namespace qs
