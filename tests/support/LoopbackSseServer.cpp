#include "LoopbackSseServer.h"

namespace qs::test {

QByteArray SseEvent::encoded() const
{
    QByteArray out;
    if (!id.isEmpty())
        out += "id: " + id.toUtf8() + '\n';
    if (!event.isEmpty())
        out += "event: " + event.toUtf8() + '\n';
    for (const QString &line : data.split(u'\n'))
        out += "data: " + line.toUtf8() + '\n';
    out += '\n';
    return out;
}

Reply LoopbackSseServer::replyFor(const SseStream &stream)
{
    Reply reply{.status = stream.status, .headers = stream.headers, .chunked = true};
    reply.headers.prepend({"Cache-Control", "no-cache"});
    reply.headers.prepend({"Content-Type", stream.contentType});
    qint64 bytes = 0;
    for (qsizetype i = 0; i < stream.events.size(); ++i) {
        const QByteArray encoded = stream.events[i].encoded();
        reply.parts.append({encoded, stream.events[i].delayMs});
        if (stream.dropAfterEvents >= 0 && i < stream.dropAfterEvents)
            bytes += encoded.size();
    }
    if (stream.dropAfterEvents >= 0)
        reply.dropAfterBytes = bytes;
    return reply;
}

void LoopbackSseServer::stream(const QByteArray &method, const QString &path, SseStream stream)
{
    m_http.route(method, path, replyFor(stream));
}

} // namespace qs::test
