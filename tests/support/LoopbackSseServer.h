#pragma once

#include "support/LoopbackHttpServer.h"

#include <QList>
#include <QString>

namespace qs::test {

// One Server-Sent Event; empty fields are left out of the wire form.
struct SseEvent {
    QString event = {};
    QString data = {}; // may hold newlines: each line becomes a "data:" line
    QString id = {};
    int delayMs = 0; // pause before this event is written

    QByteArray encoded() const;
};

struct SseStream {
    QList<SseEvent> events = {};
    int status = 200;
    QByteArray contentType = "text/event-stream";
    HeaderList headers = {};
    int dropAfterEvents = -1; // >= 0: the connection drops after this many events
};

// Streams scripted event lists over chunked HTTP/1.1 responses; a thin layer
// over LoopbackHttpServer, whose routes and records stay available.
class LoopbackSseServer {
public:
    bool start() { return m_http.start(); }
    bool startOnThread() { return m_http.startOnThread(); }
    quint16 port() const { return m_http.port(); }
    QUrl url(const QString &path = QStringLiteral("/")) const { return m_http.url(path); }

    void stream(const QByteArray &method, const QString &path, SseStream stream);

    LoopbackHttpServer &http() { return m_http; }

    static Reply replyFor(const SseStream &stream);

private:
    LoopbackHttpServer m_http;
};

} // namespace qs::test
