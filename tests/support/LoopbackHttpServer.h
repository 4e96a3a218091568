#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QThread;

namespace qs::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server parsed it. The path is kept as sent
// (percent-encoding intact) so tests can check how a client encoded it.
struct RecordedRequest {
    QByteArray method;
    QString path;
    QString query;
    HeaderList headers;
    QByteArray body;

    // First value of a header, compared case-insensitively; empty if absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

enum class RequestParse { Incomplete, Complete, Invalid };

// Takes the first whole HTTP/1.x request off the front of a connection's
// `buffer` (Content-Length or chunked body). Incomplete leaves the buffer as
// it is; Invalid means the connection cannot go on. keepAlive tells whether
// the client asked to keep the connection open after this request.
RequestParse takeRequest(QByteArray &buffer, RecordedRequest &request, bool &keepAlive);

// A part of a streamed body, written after waiting delayMs.
struct BodyPart {
    QByteArray bytes = {};
    int delayMs = 0;
};

// What the server answers. An aggregate, so tests can write
// Reply{.status = 500, .body = "x"}.
struct Reply {
    int status = 200;
    QByteArray reason = {};          // empty: the standard phrase
    HeaderList headers = {};         // written in this order
    QByteArray body = {};
    int delayMs = 0;                 // wait before the status line
    bool chunked = false;            // Transfer-Encoding: chunked
    int chunkSize = 0;               // > 0: write the body in chunks of this size...
    int chunkDelayMs = 0;            // ...with this pause between them
    QList<BodyPart> parts = {};      // when set, replaces body/chunkSize
    qint64 declaredLength = -1;      // >= 0: the Content-Length sent, true or not
    bool dropAfterHeaders = false;   // close once the head is written
    qint64 dropAfterBytes = -1;      // >= 0: close after this many body bytes
    bool closeWithoutResponse = false;

    Reply &withHeader(QByteArray name, QByteArray value)
    {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }

    static QByteArray gzip(const QByteArray &data);
    static QByteArray deflate(const QByteArray &data); // zlib-wrapped, as HTTP "deflate" means
};

// A real HTTP/1.1 server on 127.0.0.1 with a free port, built on QTcpServer
// so that tests control every byte (lying lengths, drops, slow bodies).
// start() serves from the calling thread's event loop; startOnThread() gives
// it a thread of its own for tests that block the calling thread. Route
// handlers run on the server's thread.
class LoopbackHttpServer {
public:
    using Handler = std::function<Reply(const RecordedRequest &)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    bool start();
    bool startOnThread();
    // Serves https with a built-in self-signed certificate for 127.0.0.1.
    // Clients accept it once trustTestCertificate() has run in the process.
    bool startTls();
    static void trustTestCertificate();
    quint16 port() const;
    // path may carry a query ("/a?b=c").
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Method "*" matches any method; path excludes the query. Later routes
    // for the same method and path replace earlier ones. Unmatched: 404.
    void route(const QByteArray &method, const QString &path, Reply reply);
    void route(const QByteArray &method, const QString &path, Handler handler);
    void redirect(const QString &path, int status, const QString &location);

    QList<RecordedRequest> requests() const;
    int requestCount(const QString &path) const;
    int requestCount() const;
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    // Connections accepted so far (shows whether a client reused one).
    int connectionCount() const;

    struct State;

private:
    class Engine;
    std::shared_ptr<State> m_state;
    Engine *m_engine = nullptr;
    QThread *m_thread = nullptr;
    quint16 m_port = 0;
    bool m_tls = false;
};

} // namespace qs::test
