#pragma once

#include "Error.h"
#include "Result.h"
#include "UrlRequest.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace qs {

class CurlMulti;
class UrlTask;
class UrlTaskRun;

struct UrlSessionConfiguration {
    // Ephemeral: no cookies kept or sent, no cache, no stored credentials.
    // Otherwise cookies live in memory for the life of the session, each
    // sent back only to the origin (scheme, host, port) that set it.
    bool ephemeral = true;
    // Transfers beyond this many to one host wait their turn.
    int maxConcurrentPerHost = 6;
    // Seconds without progress before -1001; a request's own timeoutSeconds
    // applies when it is shorter. Counted from resume(), also while the
    // task waits for a free slot.
    double timeoutIntervalForRequest = 60;
    // Seconds a whole transfer may take from resume(), redirects included.
    double timeoutIntervalForResource = 7 * 24 * 3600;
    // Name prefix of download files in the private temporary folder, so
    // leftovers of a crash can be found and pruned.
    QString downloadFilePrefix = QStringLiteral("QuillstoneBoundedDownload_");
};

// What a transfer reports. Every member is optional. All calls arrive on the
// session's thread, for one task one at a time. If `context` is given and it
// is destroyed, the task is cancelled and nothing more is reported.
struct UrlTaskDelegate {
    enum class Disposition { Allow, Cancel };

    QPointer<QObject> context;
    bool bindToContext = false;

    // Before any body byte; Cancel ends the task with -999 (or with the
    // error passed to UrlTask::cancel from inside the call).
    std::function<Disposition(UrlTask &, const UrlResponse &)> didReceiveResponse;
    // Each chunk of the (decoded) body; false stops reading, and the task
    // ends with -999 unless the call cancelled it with an error of its own.
    std::function<bool(UrlTask &, const QByteArray &)> didReceiveData;
    // (bytes sent now, total sent, total expected or -1)
    std::function<void(UrlTask &, qint64, qint64, qint64)> didSendBodyData;
    // Download tasks: (bytes written now, total written, total expected or -1)
    std::function<void(UrlTask &, qint64, qint64, qint64)> didWriteData;
    // Download tasks: the finished file. It is deleted after this call
    // unless the callee moved it away.
    std::function<void(UrlTask &, const QString &path)> didFinishDownloadingTo;
    // Each redirect: return the request to follow (the proposed one, maybe
    // changed) or nothing to stop; the redirect reply then completes the
    // task as an ordinary response. Without this member redirects are
    // followed. Whatever is returned, credential headers never go to
    // another origin and https never follows to http (-1022); a request
    // carrying a cookie set by hand never follows a redirect and is not
    // asked about it.
    std::function<std::optional<UrlRequest>(UrlTask &, const UrlResponse &, const UrlRequest &)> willPerformRedirect;
    // Exactly once per task, also after cancel and time-out.
    std::function<void(UrlTask &, const std::optional<Error> &)> didComplete;
};

// One transfer. Created suspended by a UrlSession; resume() starts it.
// Lives on the session's thread; cancel() may be called from any thread.
class UrlTask : public QObject, public std::enable_shared_from_this<UrlTask> {
    Q_OBJECT
public:
    enum class Kind { Data, Upload, Download };
    enum class State { Suspended, Running, Canceling, Completed };

    ~UrlTask() override;

    quint64 taskIdentifier() const { return m_identifier; }
    Kind kind() const { return m_kind; }
    State state() const { return m_state; }
    const UrlRequest &originalRequest() const { return m_original; }
    const UrlRequest &currentRequest() const { return m_current; }
    const std::optional<UrlResponse> &response() const { return m_response; }
    const std::optional<Error> &error() const { return m_error; }
    qint64 countOfBytesReceived() const { return m_bytesReceived; }
    qint64 countOfBytesSent() const { return m_bytesSent; }
    qint64 countOfBytesExpectedToSend() const { return m_bytesExpectedToSend; }

    void resume();
    // Ends the task with -999.
    void cancel();
    // Ends the task with the caller's error (e.g. -1103 for a reply too large).
    void cancel(const Error &error);

signals:
    // After the delegate's didComplete.
    void completed();

private:
    friend class UrlSession;
    friend class UrlTaskRun;
    UrlTask(class UrlSession *session, Kind kind, UrlRequest request, UrlTaskDelegate delegate);

    void startTransfer();
    void finish(std::optional<Error> error);
    bool delegateGone() const;

    QPointer<class UrlSession> m_session;
    quint64 m_identifier = 0;
    Kind m_kind;
    State m_state = State::Suspended;
    UrlRequest m_original;
    UrlRequest m_current;
    UrlTaskDelegate m_delegate;
    QString m_uploadFile;
    std::optional<UrlResponse> m_response;
    std::optional<Error> m_error;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
    qint64 m_bytesExpectedToSend = -1;
    QString m_hostKey;
    std::unique_ptr<UrlTaskRun> m_run;
};

using UrlTaskPtr = std::shared_ptr<UrlTask>;

struct UrlDataResult {
    UrlResponse response;
    QByteArray body;
};

// The stand-in for Foundation's URL loading, on libcurl (HTTP/1.1).
// Redirects, time-outs, content decoding, cookies and the per-host limit are
// ours, so that every one of them can be observed and bounded. Each attempt
// reaches the server at most once: nothing below resends a request whose
// connection failed. A body is complete only when it ended as HTTP says it
// ends (its length, the last chunk, the end of a compressed stream, a clean
// close); otherwise the task fails with -1005. A malformed or oversized
// response head fails at once with -1011. Tasks and their callbacks live on
// the thread that owns the session; HTTP error statuses are responses, not
// errors.
class UrlSession : public QObject {
    Q_OBJECT
public:
    explicit UrlSession(UrlSessionConfiguration configuration = {}, QObject *parent = nullptr);
    ~UrlSession() override;

    // A persistent (non-ephemeral) session for the main thread, kept for the
    // life of the process, so connections and cookies are reused.
    static UrlSession *shared();

    const UrlSessionConfiguration &configuration() const { return m_configuration; }

    UrlTaskPtr dataTask(const UrlRequest &request, UrlTaskDelegate delegate = {});
    UrlTaskPtr uploadTask(const UrlRequest &request, const QByteArray &body, UrlTaskDelegate delegate = {});
    UrlTaskPtr uploadTask(const UrlRequest &request, const QString &filePath, UrlTaskDelegate delegate = {});
    UrlTaskPtr downloadTask(const UrlRequest &request, UrlTaskDelegate delegate = {});

    // Collects the body of any status under maxBytes. A declared length
    // over the cap is refused before the body is read; a body that grows
    // past it fails with -1103 as soon as it does.
    QCoro::Task<Result<UrlDataResult>> data(UrlRequest request, qint64 maxBytes);

    // Cancels every transfer (-999) and refuses new ones.
    void invalidateAndCancel();

private:
    friend class UrlTask;
    friend class UrlTaskRun;
    UrlTaskPtr makeTask(UrlTask::Kind kind, const UrlRequest &request, UrlTaskDelegate delegate);
    void schedule(const UrlTaskPtr &task);
    void taskFinished(UrlTask *task);
    void startWaiting(const QString &hostKey);
    CurlMulti *multi();
    // Non-ephemeral sessions only: cookies kept per origin.
    void storeCookies(const QUrl &url, const HttpHeaders &responseHeaders);
    QByteArray cookieHeaderFor(const QUrl &url) const;

    struct StoredCookie {
        QByteArray name;
        QByteArray value;
        QByteArray path;
        qint64 expiresMs = -1; // -1: for the life of the session
    };

    UrlSessionConfiguration m_configuration;
    CurlMulti *m_multi = nullptr;
    QHash<QString, QList<StoredCookie>> m_cookies;
    quint64 m_nextIdentifier = 1;
    bool m_invalidated = false;
    QHash<quint64, UrlTaskPtr> m_active;
    QHash<QString, int> m_runningPerHost;
    QHash<QString, std::deque<std::weak_ptr<UrlTask>>> m_waiting;
};

} // namespace qs
