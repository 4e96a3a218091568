#pragma once

#include "platform/Error.h"
#include "platform/Result.h"
#include "platform/UrlRequest.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace qs {

class UrlTask;

// A reply collected within its byte cap, whatever its status.
struct BoundedHTTPResult {
    QByteArray data;
    UrlResponse response;
};

// One transfer made by a loader: created unstarted, started once with
// resume(), cancellable from any thread, before or after it starts. A task
// cancelled before it starts still completes once, with -999.
class BoundedHTTPTask {
public:
    void resume();
    void cancel();

private:
    friend class BoundedHTTPResponseLoader;
    struct Impl;
    explicit BoundedHTTPTask(std::shared_ptr<Impl> impl) : d(std::move(impl)) {}
    std::shared_ptr<Impl> d;
};

// Collects one reply in memory under two caps: one for 2xx replies, one for
// every other status. A declared length over the cap is refused before any
// body byte is read; a body that grows past it, or arrives in more than
// 8,192 pieces, fails with -1103. Never a shortened reply, never a retry.
//
// The completion is called exactly once, on the transport thread (never the
// caller's). Redirects are followed without "X-Quillstone-Dev-Key"; one that
// leaves the origin also drops the credentials, and https never goes to http.
class BoundedHTTPResponseLoader : public std::enable_shared_from_this<BoundedHTTPResponseLoader> {
public:
    using Completion = std::function<void(Result<BoundedHTTPResult>)>;
    // (bytes sent so far, bytes expected to send or -1)
    using Progress = std::function<void(qint64, qint64)>;

    static constexpr qint64 kMaxChunks = 8192;

    static std::shared_ptr<BoundedHTTPResponseLoader> create(qint64 successByteLimit, qint64 errorByteLimit,
                                                            Progress progress, Completion completion);

    qint64 successByteLimit() const { return m_successByteLimit; }
    qint64 errorByteLimit() const { return m_errorByteLimit; }

    // The one task of this loader. The development header is removed from
    // the request; `uploadFile` streams the body from that file.
    std::shared_ptr<BoundedHTTPTask> dataTask(const UrlRequest &request);
    std::shared_ptr<BoundedHTTPTask> uploadTask(const UrlRequest &request, const QString &uploadFile);

    static Error responseTooLargeError(qint64 limit);
    static Error tooManyChunksError();
    static Error noResponseError();

private:
    BoundedHTTPResponseLoader(qint64 successByteLimit, qint64 errorByteLimit, Progress progress,
                              Completion completion);
    std::shared_ptr<BoundedHTTPTask> makeTask(const UrlRequest &request, const QString &uploadFile);

    friend class BoundedHTTPTask;
    // Delegate callbacks, all on the transport thread.
    bool didReceiveResponse(UrlTask &task, const UrlResponse &response);
    bool didReceiveData(UrlTask &task, const QByteArray &chunk);
    void didComplete(const std::optional<Error> &error);
    qint64 capFor(const std::optional<UrlResponse> &response) const;

    const qint64 m_successByteLimit;
    const qint64 m_errorByteLimit;
    const Progress m_progress;
    const Completion m_completion;
    QByteArray m_receivedData;
    std::optional<UrlResponse> m_receivedResponse;
    std::optional<Error> m_terminalError;
    bool m_didComplete = false;
    qint64 m_receivedChunkCount = 0;
};

// Lets whoever awaits a transfer cancel it, before the transfer exists or
// while it runs; cancelling after completion does nothing.
class BoundedHTTPCancellation {
public:
    void cancel();
    bool isCancelled() const;

    // Called by the transport when the task exists; a cancellation that
    // came first cancels it at once.
    void installForTransport(const std::shared_ptr<BoundedHTTPTask> &task);

private:

    mutable std::mutex m_lock;
    std::shared_ptr<BoundedHTTPTask> m_task;
    bool m_cancelled = false;
};

// Awaitable forms for clients that collect a whole reply. The awaiting
// coroutine resumes on its own thread.
class BoundedHTTPTransport {
public:
    static QCoro::Task<Result<BoundedHTTPResult>>
    data(UrlRequest request, qint64 successByteLimit, qint64 errorByteLimit,
         std::shared_ptr<BoundedHTTPCancellation> cancellation = {});

    static QCoro::Task<Result<BoundedHTTPResult>>
    upload(UrlRequest request, QString fromFile, qint64 successByteLimit, qint64 errorByteLimit,
           BoundedHTTPResponseLoader::Progress progress = {},
           std::shared_ptr<BoundedHTTPCancellation> cancellation = {});

    BoundedHTTPTransport() = delete;
};

} // namespace qs
