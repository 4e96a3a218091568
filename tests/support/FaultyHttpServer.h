#pragma once

#include "LoopbackHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <memory>

class QThread;

namespace qs::test {

// What the server does with one request.
enum class Fault {
    None,                     // 200 with the body and its Content-Length; the connection stays open
    Hang,                     // reads the request and never answers
    ResetBeforeHead,          // a TCP reset before any response byte
    CloseBeforeHead,          // a clean close before any response byte
    ResetInHead,              // half a status line and head, then a reset
    CloseInHead,              // half a status line and head, then a clean close
    ResetAfterHead,           // the whole head (with Content-Length), then a reset
    CloseAfterHead,           // the whole head (with Content-Length), then a clean close
    LengthLongerThanBody,     // Content-Length of the body, half of it, then a clean close
    ChunkSizeNotHex,          // one good chunk, then the size line "zz"
    ChunkSizeNegative,        // one good chunk, then the size line "-10"
    ChunkSizeHuge,            // one good chunk, then an 18-digit size, a few bytes and a close
    ShortChunkThenClose,      // a chunk shorter than its size line says, then a clean close
    ChunkedWithoutLastChunk,  // good chunks, then a clean close instead of the last chunk
    CloseDelimited,           // HTTP/1.0, no length: the whole body, then a clean close (a success)
    CloseDelimitedCutByReset, // HTTP/1.0, no length: half the body, then a reset
    GzipCut,                  // gzip whose Content-Length matches a cut stream
    Trickle,                  // the body one byte at a time, trickleMs apart
    BadStatusLine,            // "HTTP/1.1 abc OK"
    DuplicateStatusLine,      // the status line twice
    ManyHeaderFields,         // 1,200 header fields
    HugeHeaderBlock,          // a 2 MiB head made of 16 KiB fields
    HugeHeaderLine,           // one 2 MiB header field
    TlsOnPlainPort,           // a TLS handshake record where the status line belongs
};

// A raw HTTP/1.1 server on 127.0.0.1 (its own thread) that answers each
// request with one fault chosen by the test, and records every request it
// receives, so a test can count what reached it against what the client
// reported.
class FaultyHttpServer {
public:
    FaultyHttpServer();
    ~FaultyHttpServer();
    FaultyHttpServer(const FaultyHttpServer &) = delete;
    FaultyHttpServer &operator=(const FaultyHttpServer &) = delete;

    bool start();
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // The fault for every request from now on (None at first).
    void setFault(Fault fault);
    // Faults for the next requests, in order; after them the default again.
    void queueFaults(const QList<Fault> &faults);
    // The body of a well-formed reply and the source of every cut one.
    void setBody(const QByteArray &body);
    void setTrickleInterval(int ms);

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    int requestCount(const QString &path) const;
    int connectionCount() const;
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    struct State;

private:
    class Engine;
    std::shared_ptr<State> m_state;
    Engine *m_engine = nullptr;
    QThread *m_thread = nullptr;
    quint16 m_port = 0;
};

} // namespace qs::test
