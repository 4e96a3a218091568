#include "LoopbackHttpServer.h"
#include "LoopbackEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <zlib.h>

namespace qs::test {

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Self-signed, for 127.0.0.1 and localhost, valid until 2126. Test use only.
static const char kTestCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBmzCCAUGgAwIBAgIUSKeY3ZUcSgOJN0k4CUfmtp9QkDgwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNzE5MjEwNFoYDzIxMjYxMTIz
MTkyMTA0WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASO8/UBNBgVgM3nlLW9xMQNNeB1zGwoIGLCXzUFt6RrLTwuNFz4K1bS
UYhdzE86avELo+/g9g69AtqwdQcD1OkUo28wbTAdBgNVHQ4EFgQUbFoZPfV0gn1l
suYHwPcZ0XNuelkwHwYDVR0jBBgwFoAUbFoZPfV0gn1lsuYHwPcZ0XNuelkwDwYD
VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwCgYIKoZI
zj0EAwIDSAAwRQIhAJFI4OfRRTtjDxFyymW+eQ2bmErhD5f5/Hzwjd6QWxM3AiBN
TsqzDJ3+BffMd6vFrYQhbVjiB+FZwmEOhlLk3HtTKQ==
-----END CERTIFICATE-----
)";
static const char kTestKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgtmzaDj558OO+jrVc
BEJXlW4TPKCEgO5/mbs/SHeZibqhRANCAASO8/UBNBgVgM3nlLW9xMQNNeB1zGwo
IGLCXzUFt6RrLTwuNFz4K1bSUYhdzE86avELo+/g9g69AtqwdQcD1OkU
-----END PRIVATE KEY-----
)";

static QByteArray compress(const QByteArray &data, int windowBits)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray Reply::gzip(const QByteArray &data) { return compress(data, 15 + 16); }
QByteArray Reply::deflate(const QByteArray &data) { return compress(data, 15); }

static QByteArray standardReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

struct Route {
    QByteArray method;
    QString path;
    LoopbackHttpServer::Handler handler;
};

struct LoopbackHttpServer::State {
    mutable QMutex mutex;
    QList<Route> routes;
    QList<RecordedRequest> requests;
    int connections = 0;

    Reply replyFor(const RecordedRequest &request)
    {
        LoopbackHttpServer::Handler handler;
        {
            QMutexLocker lock(&mutex);
            requests.append(request);
            for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
                if ((it->method == "*" || it->method == request.method) && it->path == request.path) {
                    handler = it->handler;
                    break;
                }
            }
        }
        // The handler runs unlocked so it may call back into the server.
        if (!handler)
            return Reply{.status = 404, .body = "not found"};
        return handler(request);
    }
};

RequestParse takeRequest(QByteArray &buffer, RecordedRequest &request, bool &keepAlive)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return buffer.size() > 1024 * 1024 ? RequestParse::Invalid : RequestParse::Incomplete;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3)
        return RequestParse::Invalid;
    request.method = requestLine[0];
    QByteArray target = requestLine[1];
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype q = target.indexOf('?');
    request.path = QString::fromLatin1(q < 0 ? target : target.left(q));
    request.query = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
    const bool http10 = requestLine[2].trimmed() == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const QByteArray connection = request.header("Connection").toLower();
    keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");

    qsizetype pos = headEnd + 4;
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        QByteArray body;
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return RequestParse::Incomplete;
            QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
            if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
                sizeText.truncate(semi);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return RequestParse::Invalid;
            pos = lineEnd + 2;
            if (size == 0) {
                // Trailers, if any, end with an empty line.
                for (;;) {
                    const qsizetype end = buffer.indexOf("\r\n", pos);
                    if (end < 0)
                        return RequestParse::Incomplete;
                    const bool empty = end == pos;
                    pos = end + 2;
                    if (empty)
                        break;
                }
                break;
            }
            if (buffer.size() < pos + size + 2)
                return RequestParse::Incomplete;
            body += buffer.mid(pos, size);
            pos += size + 2;
        }
        request.body = body;
    } else {
        bool ok = true;
        const QByteArray lengthText = request.header("Content-Length");
        const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return RequestParse::Invalid;
        if (buffer.size() < pos + length)
            return RequestParse::Incomplete;
        request.body = buffer.mid(pos, length);
        pos += length;
    }
    buffer.remove(0, pos);
    return RequestParse::Complete;
}

namespace {

// One client connection: parses requests one after another (keep-alive) and
// answers each in turn. Timers are bound to this object, so a connection
// that goes away takes its pending writes with it.
class Connection : public QObject {
public:
    Connection(QTcpSocket *socket, std::shared_ptr<LoopbackHttpServer::State> state, QObject *parent)
        : QObject(parent), m_socket(socket), m_state(std::move(state))
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_socket->readAll();
            processBuffer();
        });
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    void processBuffer()
    {
        while (!m_busy && !m_closing) {
            RecordedRequest request;
            bool keepAlive = true;
            const RequestParse p = takeRequest(m_buffer, request, keepAlive);
            if (p == RequestParse::Incomplete)
                return;
            if (p == RequestParse::Invalid) {
                m_closing = true;
                m_socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                m_socket->disconnectFromHost();
                return;
            }
            m_keepAlive = keepAlive;
            m_isHead = request.method == "HEAD";
            m_busy = true;
            const Reply reply = m_state->replyFor(request);
            if (reply.delayMs > 0)
                QTimer::singleShot(reply.delayMs, this, [this, reply] { respond(reply); });
            else
                respond(reply);
        }
    }

    void respond(const Reply &reply)
    {
        if (reply.closeWithoutResponse) {
            close();
            return;
        }
        m_reply = reply;
        const bool noBody = m_isHead || reply.status == 204 || reply.status == 304 || reply.status < 200;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                          + (reply.reason.isEmpty() ? standardReason(reply.status) : reply.reason) + "\r\n";
        bool hasLength = false;
        for (const auto &h : reply.headers) {
            hasLength |= h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
            head += h.first + ": " + h.second + "\r\n";
        }

        m_parts = reply.parts;
        if (m_parts.isEmpty()) {
            if (reply.chunkSize > 0) {
                for (qsizetype i = 0; i < reply.body.size(); i += reply.chunkSize)
                    m_parts.append({reply.body.mid(i, reply.chunkSize), i == 0 ? 0 : reply.chunkDelayMs});
            } else if (!reply.body.isEmpty()) {
                m_parts.append({reply.body, 0});
            }
        }
        qint64 total = 0;
        for (const auto &p : std::as_const(m_parts))
            total += p.bytes.size();

        if (reply.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (!hasLength && !(noBody && !m_isHead)) {
            head += "Content-Length: " + QByteArray::number(reply.declaredLength >= 0 ? reply.declaredLength : total) + "\r\n";
        }
        // A body whose declared length is shorter than what is sent would
        // spill into the next request, so such a connection ends afterwards.
        if (reply.declaredLength >= 0 && reply.declaredLength < total)
            m_keepAlive = false;
        head += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        head += "\r\n";
        m_socket->write(head);

        if (reply.dropAfterHeaders) {
            drop();
            return;
        }
        if (noBody)
            m_parts.clear();
        m_sent = 0;
        m_partIndex = 0;
        writeNextPart();
    }

    void writeNextPart()
    {
        if (m_partIndex >= m_parts.size()) {
            finishBody();
            return;
        }
        const BodyPart &part = m_parts[m_partIndex];
        auto write = [this] {
            const BodyPart &p = m_parts[m_partIndex++];
            QByteArray bytes = p.bytes;
            bool dropNow = false;
            if (m_reply.dropAfterBytes >= 0 && m_sent + bytes.size() >= m_reply.dropAfterBytes) {
                bytes.truncate(m_reply.dropAfterBytes - m_sent);
                dropNow = true;
            }
            if (m_reply.chunked && !bytes.isEmpty())
                m_socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
            else
                m_socket->write(bytes);
            m_sent += bytes.size();
            if (dropNow)
                drop();
            else
                writeNextPart();
        };
        if (part.delayMs > 0)
            QTimer::singleShot(part.delayMs, this, write);
        else
            write();
    }

    void finishBody()
    {
        if (m_reply.dropAfterBytes >= 0 && m_sent >= m_reply.dropAfterBytes) {
            drop();
            return;
        }
        if (m_reply.chunked)
            m_socket->write("0\r\n\r\n");
        // A declared length longer than the body leaves the client waiting.
        if (m_reply.declaredLength > m_sent && !m_reply.chunked)
            return;
        if (!m_keepAlive) {
            close();
            return;
        }
        m_busy = false;
        processBuffer();
    }

    void close()
    {
        m_closing = true;
        m_socket->disconnectFromHost();
    }

    // A drop mid-reply waits a moment after the last bytes, so the client
    // has taken them in before it sees the close: data and close arriving
    // together can make Qt's HTTP client take a cut body for a whole one.
    void drop()
    {
        m_closing = true;
        m_socket->flush();
        QTimer::singleShot(50, this, [this] { m_socket->disconnectFromHost(); });
    }

    QTcpSocket *m_socket;
    std::shared_ptr<LoopbackHttpServer::State> m_state;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_closing = false;
    bool m_keepAlive = true;
    bool m_isHead = false;
    Reply m_reply;
    QList<BodyPart> m_parts;
    qsizetype m_partIndex = 0;
    qint64 m_sent = 0;
};

} // namespace

class LoopbackHttpServer::Engine : public LoopbackEngine<State> {
public:
    Engine(std::shared_ptr<State> state, bool tls) : LoopbackEngine(std::move(state), makeServer(tls)) {}

protected:
    void serve(QTcpSocket *socket) override { new Connection(socket, m_state, this); }

private:
    static QTcpServer *makeServer(bool tls)
    {
        if (!tls)
            return new QTcpServer;
        auto *server = new QSslServer;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(QByteArray(kTestCertificate)));
        config.setPrivateKey(QSslKey(QByteArray(kTestKey), QSsl::Ec));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        return server;
    }
};

LoopbackHttpServer::LoopbackHttpServer() : m_state(std::make_shared<State>()) {}

LoopbackHttpServer::~LoopbackHttpServer()
{
    if (!m_engine)
        return;
    if (m_thread) {
        QMetaObject::invokeMethod(m_engine, [e = m_engine] { e->shutdown(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_engine;
        delete m_thread;
    } else {
        m_engine->shutdown();
        delete m_engine;
    }
}

bool LoopbackHttpServer::start()
{
    if (m_engine)
        return m_port != 0;
    m_engine = new Engine(m_state, m_tls);
    m_port = m_engine->listen();
    return m_port != 0;
}

bool LoopbackHttpServer::startTls()
{
    if (m_engine)
        return false;
    m_tls = true;
    return start();
}

void LoopbackHttpServer::trustTestCertificate()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QSslCertificate certificate{QByteArray(kTestCertificate)};
    if (!config.caCertificates().contains(certificate)) {
        config.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }
}

bool LoopbackHttpServer::startOnThread()
{
    if (m_engine)
        return m_port != 0;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("LoopbackHttpServer"));
    m_engine = new Engine(m_state, m_tls);
    m_engine->moveToThread(m_thread);
    m_thread->start();
    quint16 port = 0;
    QMetaObject::invokeMethod(m_engine, [this, &port] { port = m_engine->listen(); }, Qt::BlockingQueuedConnection);
    m_port = port;
    return m_port != 0;
}

quint16 LoopbackHttpServer::port() const { return m_port; }

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port).arg(path.startsWith(u'/') ? path : u'/' + path));
}

void LoopbackHttpServer::route(const QByteArray &method, const QString &path, Reply reply)
{
    route(method, path, Handler([reply](const RecordedRequest &) { return reply; }));
}

void LoopbackHttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.append({method, path, std::move(handler)});
}

void LoopbackHttpServer::redirect(const QString &path, int status, const QString &location)
{
    route("*", path, Reply{.status = status, .headers = {{"Location", location.toUtf8()}}, .body = "redirect"});
}

QList<RecordedRequest> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

int LoopbackHttpServer::requestCount(const QString &path) const
{
    QMutexLocker lock(&m_state->mutex);
    return int(std::count_if(m_state->requests.cbegin(), m_state->requests.cend(),
                             [&](const RecordedRequest &r) { return r.path == path; }));
}

int LoopbackHttpServer::requestCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->requests.size());
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return requestCount() >= count; }, timeoutMs);
}

int LoopbackHttpServer::connectionCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->connections;
}

} // namespace qs::test
