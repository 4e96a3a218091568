#include "FaultyHttpServer.h"
#include "LoopbackEngine.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

namespace qs::test {

struct FaultyHttpServer::State {
    mutable QMutex mutex;
    QList<RecordedRequest> requests;
    QList<Fault> queued;
    Fault fault = Fault::None;
    QByteArray body = QByteArray("0123456789abcdef").repeated(256); // 4 KiB
    int trickleMs = 50;
    int connections = 0;

    // Records the request and picks its fault, under one lock, so that the
    // count a test reads always includes the request being answered.
    std::pair<Fault, QByteArray> take(const RecordedRequest &request, int &trickle)
    {
        QMutexLocker lock(&mutex);
        requests.append(request);
        trickle = trickleMs;
        return {queued.isEmpty() ? fault : queued.takeFirst(), body};
    }
};

namespace {

// A connection that reads requests one after another and answers each with
// its fault. Timers are bound to it, so they end with the connection.
class FaultConnection : public QObject {
public:
    FaultConnection(QTcpSocket *socket, std::shared_ptr<FaultyHttpServer::State> state, QObject *parent)
        : QObject(parent), m_socket(socket), m_state(std::move(state))
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_socket->readAll();
            serve();
        });
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    void serve()
    {
        while (!m_busy && !m_done) {
            RecordedRequest request;
            if (!parse(request))
                return;
            m_busy = true;
            int trickle = 0;
            const auto [fault, body] = m_state->take(request, trickle);
            answer(fault, body, trickle);
        }
    }

    // The loopback server's request reading; a request it cannot read ends
    // the connection.
    bool parse(RecordedRequest &request)
    {
        bool keepAlive = true;
        switch (takeRequest(m_buffer, request, keepAlive)) {
        case RequestParse::Complete:
            return true;
        case RequestParse::Invalid:
            close();
            return false;
        case RequestParse::Incomplete:
            return false;
        }
        return false;
    }

    static QByteArray gzip(const QByteArray &data) { return Reply::gzip(data); }

    void answer(Fault fault, const QByteArray &body, int trickleMs)
    {
        const QByteArray length = QByteArray::number(body.size());
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + length + "\r\n\r\n";
        const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray goodChunk = QByteArray::number(16, 16) + "\r\n" + body.left(16) + "\r\n";
        switch (fault) {
        case Fault::None:
            m_socket->write(head + body);
            m_busy = false;
            serve();
            return;
        case Fault::Hang:
            return;
        case Fault::ResetBeforeHead:
            reset();
            return;
        case Fault::CloseBeforeHead:
            close();
            return;
        case Fault::ResetInHead:
            m_socket->write(head.left(head.size() / 2));
            later([this] { reset(); });
            return;
        case Fault::CloseInHead:
            m_socket->write(head.left(head.size() / 2));
            later([this] { close(); });
            return;
        case Fault::ResetAfterHead:
            m_socket->write(head);
            later([this] { reset(); });
            return;
        case Fault::CloseAfterHead:
            m_socket->write(head);
            later([this] { close(); });
            return;
        case Fault::LengthLongerThanBody:
            m_socket->write(head + body.left(body.size() / 2));
            later([this] { close(); });
            return;
        case Fault::ChunkSizeNotHex:
            // A lax parser reads this as the end of the body.
            m_socket->write(chunkedHead + goodChunk + "zz\r\n" + body.left(16) + "\r\n0\r\n\r\n");
            return;
        case Fault::ChunkSizeNegative:
            m_socket->write(chunkedHead + goodChunk + "-10\r\n" + body.left(16) + "\r\n0\r\n\r\n");
            return;
        case Fault::ChunkSizeHuge:
            m_socket->write(chunkedHead + goodChunk + "123456789012345678\r\n" + body.left(16));
            later([this] { close(); });
            return;
        case Fault::ShortChunkThenClose:
            m_socket->write(chunkedHead + goodChunk + "64\r\n" + body.left(40));
            later([this] { close(); });
            return;
        case Fault::ChunkedWithoutLastChunk:
            m_socket->write(chunkedHead + goodChunk + goodChunk);
            later([this] { close(); });
            return;
        case Fault::CloseDelimited:
            m_socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body);
            later([this] { close(); });
            return;
        case Fault::CloseDelimitedCutByReset:
            m_socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body.left(body.size() / 2));
            later([this] { reset(); });
            return;
        case Fault::GzipCut: {
            const QByteArray cut = gzip(body).left(gzip(body).size() / 2);
            m_socket->write("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(cut.size())
                            + "\r\n\r\n" + cut);
            m_busy = false;
            serve();
            return;
        }
        case Fault::Trickle:
            m_socket->write(head);
            trickle(body, 0, trickleMs);
            return;
        case Fault::BadStatusLine:
            m_socket->write("HTTP/1.1 abc OK\r\nContent-Length: " + length + "\r\n\r\n" + body);
            return;
        case Fault::DuplicateStatusLine:
            m_socket->write("HTTP/1.1 200 OK\r\n" + head + body);
            return;
        case Fault::ManyHeaderFields: {
            QByteArray many = "HTTP/1.1 200 OK\r\n";
            for (int i = 0; i < 1200; ++i)
                many += "X-Field-" + QByteArray::number(i) + ": v\r\n";
            m_socket->write(many + "Content-Length: " + length + "\r\n\r\n" + body);
            return;
        }
        case Fault::HugeHeaderBlock: {
            QByteArray huge = "HTTP/1.1 200 OK\r\n";
            for (int i = 0; i < 128; ++i)
                huge += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(16 * 1024, 'p') + "\r\n";
            m_socket->write(huge + "Content-Length: " + length + "\r\n\r\n" + body);
            return;
        }
        case Fault::HugeHeaderLine:
            m_socket->write("HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(2 * 1024 * 1024, 'p') + "\r\nContent-Length: "
                            + length + "\r\n\r\n" + body);
            return;
        case Fault::TlsOnPlainPort:
            // A TLS 1.2 handshake record header and the start of a ServerHello.
            m_socket->write(QByteArray::fromHex("160303003d020000390303") + QByteArray(32, '\x5a'));
            return;
        }
    }

    void trickle(const QByteArray &body, qsizetype at, int intervalMs)
    {
        if (at >= body.size()) {
            m_busy = false;
            serve();
            return;
        }
        m_socket->write(body.mid(at, 1));
        QTimer::singleShot(intervalMs, this, [this, body, at, intervalMs] { trickle(body, at + 1, intervalMs); });
    }

    // The bytes already written reach the client before the connection ends.
    void later(std::function<void()> action)
    {
        m_done = true;
        m_socket->flush();
        QTimer::singleShot(30, this, std::move(action));
    }

    void close()
    {
        m_done = true;
        m_socket->disconnectFromHost();
    }

    // SO_LINGER with a zero time makes the close a reset (RST), as a crashed
    // peer or a middlebox would send.
    void reset()
    {
        m_done = true;
        m_socket->flush();
        const linger hard{1, 0};
        ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        m_socket->abort();
        deleteLater();
    }

    QTcpSocket *m_socket;
    std::shared_ptr<FaultyHttpServer::State> m_state;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_done = false;
};

} // namespace

class FaultyHttpServer::Engine : public LoopbackEngine<State> {
public:
    explicit Engine(std::shared_ptr<State> state) : LoopbackEngine(std::move(state), new QTcpServer) {}

protected:
    void serve(QTcpSocket *socket) override { new FaultConnection(socket, m_state, this); }
};

FaultyHttpServer::FaultyHttpServer() : m_state(std::make_shared<State>()) {}

FaultyHttpServer::~FaultyHttpServer()
{
    if (!m_engine)
        return;
    QMetaObject::invokeMethod(m_engine, [e = m_engine] { e->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_engine;
    delete m_thread;
}

bool FaultyHttpServer::start()
{
    if (m_engine)
        return m_port != 0;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("FaultyHttpServer"));
    m_engine = new Engine(m_state);
    m_engine->moveToThread(m_thread);
    m_thread->start();
    quint16 port = 0;
    QMetaObject::invokeMethod(m_engine, [this, &port] { port = m_engine->listen(); }, Qt::BlockingQueuedConnection);
    m_port = port;
    return m_port != 0;
}

QUrl FaultyHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path.startsWith(u'/') ? path : u'/' + path));
}

void FaultyHttpServer::setFault(Fault fault)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->fault = fault;
}

void FaultyHttpServer::queueFaults(const QList<Fault> &faults)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->queued += faults;
}

void FaultyHttpServer::setBody(const QByteArray &body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->body = body;
}

void FaultyHttpServer::setTrickleInterval(int ms)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->trickleMs = ms;
}

QList<RecordedRequest> FaultyHttpServer::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

int FaultyHttpServer::requestCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->requests.size());
}

int FaultyHttpServer::requestCount(const QString &path) const
{
    QMutexLocker lock(&m_state->mutex);
    return int(std::count_if(m_state->requests.cbegin(), m_state->requests.cend(),
                             [&](const RecordedRequest &r) { return r.path == path; }));
}

int FaultyHttpServer::connectionCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->connections;
}

bool FaultyHttpServer::waitForRequests(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return requestCount() >= count; }, timeoutMs);
}

} // namespace qs::test
