#pragma once

#include "core/BoundedClientIO.h"
#include "core/BoundedCollectorLifecycle.h"

#include <memory>
#include <optional>

namespace qs::BoundedClientIO {

// Serves one request of data() on a URL session of its own and delivers its
// result exactly once, whatever the order in which the session's callbacks,
// the limits and a cancellation arrive. Private to the kit.
class BoundedDataCollector : public BoundedCollectorLifecycle<Reply>,
                             public std::enable_shared_from_this<BoundedDataCollector> {
public:

    BoundedDataCollector(UrlRequest request, std::optional<QString> uploadFileURL,
                         UrlSessionConfiguration configuration, qint64 successLimit, qint64 errorLimit,
                         RedirectPolicy redirectPolicy);
    BoundedDataCollector() = delete;
    BoundedDataCollector(const BoundedDataCollector &) = delete;
    BoundedDataCollector &operator=(const BoundedDataCollector &) = delete;

    // Starts the transfer on the calling thread and waits for its result.
    QCoro::Task<Outcome> run(TaskCancellation cancellation);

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

    // Guarded by the lifecycle's lock.
    std::optional<UrlResponse> m_response;
    QByteArray m_payload;
    qint64 m_chunkCount = 0;
};

} // namespace qs::BoundedClientIO
