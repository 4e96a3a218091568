#pragma once

#include "core/BoundedClientIO.h"
#include "core/BoundedCollectorLifecycle.h"

#include <memory>
#include <optional>

namespace qs::BoundedClientIO {

// A finished download the caller now owns, and its response.
struct DownloadedFile {
    QString path;
    UrlResponse response;
};

// Serves one request of downloadedData() as a download task on a URL session
// of its own; the result is delivered exactly once. The file passes from the
// session's temporary location to this collector ("QuillstoneBoundedDownload_"
// + UUID + ".tmp" in the private temporary folder) and then to the caller; a
// failure at any point deletes the file held at that point. Private to the kit.
class BoundedDownloadCollector : public BoundedCollectorLifecycle<DownloadedFile>,
                                 public std::enable_shared_from_this<BoundedDownloadCollector> {
public:

    BoundedDownloadCollector(UrlRequest request, UrlSessionConfiguration configuration, qint64 successLimit,
                             qint64 errorLimit);
    BoundedDownloadCollector() = delete;
    BoundedDownloadCollector(const BoundedDownloadCollector &) = delete;
    BoundedDownloadCollector &operator=(const BoundedDownloadCollector &) = delete;

    QCoro::Task<Outcome> run(TaskCancellation cancellation);

    // Before a response is known, the smaller of the two limits.
    qint64 limit(const std::optional<UrlResponse> &response) const;

private:
    void start(BoundedContinuation<DownloadedFile> continuation);
    void complete(Outcome outcome);
    UrlTaskDelegate makeDelegate();

    UrlTaskDelegate::Disposition didReceiveResponse(UrlTask &task, const UrlResponse &response);
    void didWriteData(UrlTask &task, qint64 totalWritten, qint64 totalExpected);
    void didFinishDownloadingTo(UrlTask &task, const QString &location);
    void didComplete(const std::optional<Error> &error);

    const UrlRequest m_request;
    const UrlSessionConfiguration m_configuration;
    const qint64 m_successLimit;
    const qint64 m_errorLimit;

    // Guarded by the lifecycle's lock.
    std::optional<QString> m_ownedURL;
};

} // namespace qs::BoundedClientIO
