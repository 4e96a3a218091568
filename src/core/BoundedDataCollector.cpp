#include "core/BoundedDataCollector.h"

namespace qs::BoundedClientIO {

BoundedDataCollector::BoundedDataCollector(UrlRequest request, std::optional<QString> uploadFileURL,
                                           UrlSessionConfiguration configuration, qint64 successLimit,
                                           qint64 errorLimit, RedirectPolicy redirectPolicy)
    : m_request(std::move(request)),
      m_uploadFileURL(std::move(uploadFileURL)),
      m_configuration(std::move(configuration)),
      m_successLimit(successLimit),
      m_errorLimit(errorLimit),
      m_redirectPolicy(redirectPolicy)
{
}

QCoro::Task<BoundedDataCollector::Outcome> BoundedDataCollector::run(TaskCancellation cancellation)
{
    return awaitCollector<Reply>(shared_from_this(), std::move(cancellation), &BoundedDataCollector::start);
}

void BoundedDataCollector::start(BoundedContinuation<Reply> continuation)
{
    begin(std::move(continuation), m_configuration, [this](UrlSession &session) {
        return m_uploadFileURL ? session.uploadTask(m_request, *m_uploadFileURL, makeDelegate())
                               : session.dataTask(m_request, makeDelegate());
    });
}

UrlTaskDelegate BoundedDataCollector::makeDelegate()
{
    // The session holds the collector through its delegate until the
    // session is retired; complete() does that.
    auto self = shared_from_this();
    UrlTaskDelegate delegate;
    delegate.didReceiveResponse = [self](UrlTask &task, const UrlResponse &response) {
        return self->didReceiveResponse(task, response);
    };
    delegate.didReceiveData = [self](UrlTask &task, const QByteArray &chunk) {
        return self->didReceiveData(task, chunk);
    };
    delegate.willPerformRedirect = [self](UrlTask &, const UrlResponse &, const UrlRequest &proposed) {
        return self->willPerformRedirect(proposed);
    };
    delegate.didComplete = [self](UrlTask &, const std::optional<Error> &error) { self->didComplete(error); };
    return delegate;
}

UrlTaskDelegate::Disposition BoundedDataCollector::didReceiveResponse(UrlTask &, const UrlResponse &response)
{
    if (response.statusCode <= 0) {
        complete(BoundedClientIOError::invalidResponse());
        return UrlTaskDelegate::Disposition::Cancel;
    }
    const qint64 limit = detail::limitFor(response, m_successLimit, m_errorLimit);
    if (response.expectedContentLength > limit) {
        complete(BoundedClientIOError::payloadTooLarge(limit));
        return UrlTaskDelegate::Disposition::Cancel;
    }
    std::lock_guard guard(m_lock);
    m_response = response;
    if (response.expectedContentLength >= 1)
        m_payload.reserve(qsizetype(std::min(response.expectedContentLength, limit)));
    return UrlTaskDelegate::Disposition::Allow;
}

bool BoundedDataCollector::didReceiveData(UrlTask &, const QByteArray &chunk)
{
    std::unique_lock lock(m_lock);
    // Bytes before any accepted response are not counted.
    if (m_finished || !m_response)
        return !m_finished;
    // The chunk test comes first: a chunk that breaks both limits reports
    // fragmentation.
    if (++m_chunkCount > kMaximumChunks) {
        lock.unlock();
        complete(BoundedClientIOError::responseTooFragmented(kMaximumChunks));
        return false;
    }
    const qint64 limit = detail::limitFor(*m_response, m_successLimit, m_errorLimit);
    if (qint64(chunk.size()) <= limit - qint64(m_payload.size())) {
        m_payload.append(chunk);
        return true;
    }
    lock.unlock();
    complete(BoundedClientIOError::payloadTooLarge(limit));
    return false;
}

std::optional<UrlRequest> BoundedDataCollector::willPerformRedirect(const UrlRequest &proposed) const
{
    if (m_redirectPolicy == RedirectPolicy::Refuse)
        return std::nullopt;
    return detail::prepareRequest(proposed);
}

void BoundedDataCollector::didComplete(const std::optional<Error> &error)
{
    if (error) {
        complete(*error);
        return;
    }
    std::unique_lock lock(m_lock);
    if (m_response) {
        Reply reply{m_payload, *m_response};
        lock.unlock();
        complete(std::move(reply));
        return;
    }
    lock.unlock();
    complete(BoundedClientIOError::invalidResponse());
}

void BoundedDataCollector::complete(Outcome outcome)
{
    deliver(std::move(outcome), [this](const Outcome &) { m_payload = QByteArray(); });
}

} // namespace qs::BoundedClientIO
