#pragma once

#include "core/BoundedClientIO.h"
#include "core/BoundedContinuation.h"

#include <memory>
#include <mutex>
#include <optional>

namespace qs::BoundedClientIO {

// Serves one request of data() on a URL session of its own and delivers its
// result exactly once, whatever the order in which the session's callbacks,
// the limits and a cancellation arrive. Private to the kit.
class BoundedDataCollector : public std::enable_shared_from_this<BoundedDataCollector> {
public:
    using Outcome = Result<Reply>;

    BoundedDataCollector(UrlRequest request, std::optional<QString> uploadFileURL,
                         UrlSessionConfiguration configuration, qint64 successLimit, qint64 errorLimit,
                         RedirectPolicy redirectPolicy);
    BoundedDataCollector() = delete;
    BoundedDataCollector(const BoundedDataCollector &) = delete;
    BoundedDataCollector &operator=(const BoundedDataCollector &) = delete;

    // Starts the transfer on the calling thread and waits for its result.
    QCoro::Task<Outcome> run(TaskCancellation cancellation);
    // Any thread. Before the start: the start ends at once. During the
    // transfer: the result is CancellationError at once. After: nothing.
    void cancel();

private:
    void start(BoundedContinuation<Reply> continuation);
    void complete(Outcome outcome);
    UrlTaskDelegate makeDelegate();

    UrlTaskDelegate::Disposition didReceiveResponse(UrlTask &task, const UrlResponse &response);
    bool didReceiveData(UrlTask &task, const QByteArray &chunk);
    std::optional<UrlRequest> willPerformRedirect(const UrlRequest &proposed) const;
    void didComplete(const std::optional<Error> &error);

    const UrlRequest m_request;
    const std::optional<QString> m_uploadFileURL;
    const UrlSessionConfiguration m_configuration;
    const qint64 m_successLimit;
    const qint64 m_errorLimit;
    const RedirectPolicy m_redirectPolicy;

    std::mutex m_lock; // guards every field below
    std::optional<BoundedContinuation<Reply>> m_continuation;
    UrlSession *m_session = nullptr;
    UrlTaskPtr m_task;
    std::optional<UrlResponse> m_response;
    QByteArray m_payload;
    qint64 m_chunkCount = 0;
    bool m_finished = false;
    bool m_cancellationRequested = false;
};

// Ends a collector's session on the session's own thread: every task is
// cancelled, then the session is deleted. Safe from any thread and from
// inside the session's callbacks.
void retireSession(UrlSession *session);

} // namespace qs::BoundedClientIO
