#include "core/BoundedClientIO.h"

#include "core/BoundedDataCollector.h"
#include "core/BoundedDownloadCollector.h"
#include "core/StaleDownloadCleanup.h"
#include "core/Constants.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace qs::BoundedClientIO {

namespace detail {

UrlRequest prepareRequest(const UrlRequest &request)
{
    return APIConfig::applyingDevelopmentAccess(request);
}

double positiveTimeout(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 120.0;
}

void applyTimeouts(UrlSessionConfiguration &configuration, bool inherits)
{
    if (!inherits) {
        configuration.timeoutIntervalForRequest = 45;
        configuration.timeoutIntervalForResource = 120;
        return;
    }
    configuration.timeoutIntervalForRequest = std::min(300.0, positiveTimeout(configuration.timeoutIntervalForRequest));
    configuration.timeoutIntervalForResource =
        std::min(600.0, positiveTimeout(configuration.timeoutIntervalForResource));
}

UrlSessionConfiguration prepareConfiguration(const UrlSession *session)
{
    // Inherited settings (cookies, per-host limit, download prefix) are kept;
    // a session of ours has no response cache to bypass.
    UrlSessionConfiguration configuration = session ? session->configuration() : UrlSessionConfiguration{};
    applyTimeouts(configuration, session != nullptr);
    return configuration;
}

Status validateDeclaredLength(qint64 length, qint64 maximumBytes)
{
    if (length > maximumBytes)
        return BoundedClientIOError::payloadTooLarge(maximumBytes);
    return {};
}

qint64 limitFor(const UrlResponse &response, qint64 successLimit, qint64 errorLimit)
{
    return response.isSuccess() ? successLimit : errorLimit;
}

} // namespace detail

QCoro::Task<Result<Reply>> data(UrlRequest request, const UrlSession *session, qint64 maximumBytes,
                                RedirectPolicy redirectPolicy, TaskCancellation cancellation)
{
    scheduleStaleDownloadCleanup();
    if (maximumBytes < 1)
        co_return BoundedClientIOError::invalidLimit();
    auto collector = std::make_shared<BoundedDataCollector>(
        detail::prepareRequest(request), std::nullopt, detail::prepareConfiguration(session), maximumBytes,
        std::min(maximumBytes, kErrorLimitCap), redirectPolicy);
    co_return co_await collector->run(std::move(cancellation));
}

QCoro::Task<Result<Reply>> downloadedData(UrlRequest request, const UrlSession *session, qint64 maximumBytes,
                                          TaskCancellation cancellation)
{
    scheduleStaleDownloadCleanup();
    if (maximumBytes < 1)
        co_return BoundedClientIOError::invalidLimit();
    const qint64 successLimit = maximumBytes;
    const qint64 errorLimit = std::min(maximumBytes, kErrorLimitCap);
    auto collector = std::make_shared<BoundedDownloadCollector>(
        detail::prepareRequest(request), detail::prepareConfiguration(session), successLimit, errorLimit);
    Result<DownloadedFile> downloaded = co_await collector->run(std::move(cancellation));
    if (!downloaded)
        co_return downloaded.error();

    // The file is ours now and goes on every way out.
    struct Remover {
        QString path;
        ~Remover() { QFile::remove(path); }
    } remover{downloaded->path};

    const qint64 limit = detail::limitFor(downloaded->response, successLimit, errorLimit);
    if (Status declared = detail::validateDeclaredLength(downloaded->response.expectedContentLength, limit); !declared)
        co_return declared.error();
    Result<QByteArray> bytes = data(downloaded->path, limit);
    if (!bytes)
        co_return bytes.error();
    co_return Reply{std::move(bytes).value(), downloaded->response};
}

} // namespace qs::BoundedClientIO
