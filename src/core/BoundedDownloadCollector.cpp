#include "core/BoundedDownloadCollector.h"

#include "platform/Files.h"

#include <QFile>
#include <QUuid>

#include <sys/stat.h>

namespace qs::BoundedClientIO {

BoundedDownloadCollector::BoundedDownloadCollector(UrlRequest request, UrlSessionConfiguration configuration,
                                                   qint64 successLimit, qint64 errorLimit)
    : m_request(std::move(request)),
      m_configuration(std::move(configuration)),
      m_successLimit(successLimit),
      m_errorLimit(errorLimit)
{
}

QCoro::Task<BoundedDownloadCollector::Outcome> BoundedDownloadCollector::run(TaskCancellation cancellation)
{
    return awaitCollector<DownloadedFile>(shared_from_this(), std::move(cancellation), &BoundedDownloadCollector::start);
}

void BoundedDownloadCollector::start(BoundedContinuation<DownloadedFile> continuation)
{
    begin(std::move(continuation), m_configuration,
          [this](UrlSession &session) { return session.downloadTask(m_request, makeDelegate()); });
}

UrlTaskDelegate BoundedDownloadCollector::makeDelegate()
{
    auto self = shared_from_this();
    UrlTaskDelegate delegate;
    // A declared length over the limit is refused before any body byte is
    // written, as for collected replies.
    delegate.didReceiveResponse = [self](UrlTask &task, const UrlResponse &response) {
        return self->didReceiveResponse(task, response);
    };
    delegate.didWriteData = [self](UrlTask &task, qint64, qint64 totalWritten, qint64 totalExpected) {
        self->didWriteData(task, totalWritten, totalExpected);
    };
    delegate.didFinishDownloadingTo = [self](UrlTask &task, const QString &location) {
        self->didFinishDownloadingTo(task, location);
    };
    // Downloads always follow redirects, through the development-key rule.
    delegate.willPerformRedirect = [](UrlTask &, const UrlResponse &, const UrlRequest &proposed) {
        return std::optional<UrlRequest>(detail::prepareRequest(proposed));
    };
    delegate.didComplete = [self](UrlTask &, const std::optional<Error> &error) { self->didComplete(error); };
    return delegate;
}

qint64 BoundedDownloadCollector::limit(const std::optional<UrlResponse> &response) const
{
    if (!response)
        return std::min(m_successLimit, m_errorLimit);
    return detail::limitFor(*response, m_successLimit, m_errorLimit);
}

UrlTaskDelegate::Disposition BoundedDownloadCollector::didReceiveResponse(UrlTask &, const UrlResponse &response)
{
    if (response.statusCode <= 0) {
        complete(BoundedClientIOError::invalidResponse());
        return UrlTaskDelegate::Disposition::Cancel;
    }
    const qint64 max = limit(response);
    if (response.expectedContentLength > max) {
        complete(BoundedClientIOError::payloadTooLarge(max));
        return UrlTaskDelegate::Disposition::Cancel;
    }
    return UrlTaskDelegate::Disposition::Allow;
}

void BoundedDownloadCollector::didWriteData(UrlTask &task, qint64 totalWritten, qint64 totalExpected)
{
    const std::optional<UrlResponse> &response = task.response();
    const qint64 max = limit(response);
    const qint64 expected = std::max(totalExpected, response ? response->expectedContentLength : qint64(-1));
    if (totalWritten >= 0 && totalWritten <= max && (expected < 1 || expected <= max))
        return;
    task.cancel();
    complete(BoundedClientIOError::payloadTooLarge(max));
}

void BoundedDownloadCollector::didFinishDownloadingTo(UrlTask &task, const QString &location)
{
    const std::optional<UrlResponse> &response = task.response();
    if (!response || response->statusCode <= 0) {
        complete(BoundedClientIOError::invalidResponse());
        return;
    }
    const qint64 max = limit(response);
    if (response->expectedContentLength >= 1 && response->expectedContentLength > max) {
        complete(BoundedClientIOError::payloadTooLarge(max));
        return;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(location).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0
        || qint64(st.st_size) > max) {
        complete(BoundedClientIOError::payloadTooLarge(max));
        return;
    }

    const Result<QString> tempDir = files::privateTempDir();
    if (!tempDir) {
        complete(tempDir.error());
        return;
    }
    const QString destination = *tempDir + QStringLiteral("/QuillstoneBoundedDownload_")
                                + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                + QStringLiteral(".tmp");
    QFile file(location);
    if (!file.rename(destination)) {
        complete(Error(FileError::Domain, FileError::WriteUnknown,
                       QStringLiteral("The downloaded file couldn’t be moved: ") + file.errorString()));
        return;
    }

    std::unique_lock lock(m_lock);
    if (m_finished) {
        // A cancellation won; the moved file is nobody's.
        lock.unlock();
        QFile::remove(destination);
        return;
    }
    m_ownedURL = destination;
    lock.unlock();
    complete(DownloadedFile{destination, *response});
}

void BoundedDownloadCollector::didComplete(const std::optional<Error> &error)
{
    if (error) {
        complete(*error);
        return;
    }
    // The finished file is reported before a successful completion, so this
    // only matters if the session never reported one: the caller must not
    // wait forever.
    complete(BoundedClientIOError::invalidResponse());
}

void BoundedDownloadCollector::complete(Outcome outcome)
{
    // On success the file is now the caller's; otherwise nobody's.
    std::optional<QString> orphan;
    deliver(
        std::move(outcome),
        [&](const Outcome &delivered) {
            if (delivered.ok())
                m_ownedURL.reset();
            else
                orphan = std::exchange(m_ownedURL, std::nullopt);
        },
        [&] {
            if (orphan)
                QFile::remove(*orphan);
        });
}

} // namespace qs::BoundedClientIO
