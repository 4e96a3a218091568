#include "UrlSession.h"

#include "Files.h"
#include "Safety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <zlib.h>

#include <cmath>

namespace qs {

namespace {

constexpr int kMaxRedirects = 16;
// Decoded output is handed on in slices of this size, so a small compressed
// body cannot blow up in memory before a caller's cap sees it.
constexpr int kInflateSlice = 64 * 1024;

// Cookies are neither sent nor kept by an ephemeral session.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QLatin1String("://") + url.host().toLower() + u':' + QString::number(port);
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Qt turns HTTP error statuses into reply errors; here they are responses.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

double effectiveIdleTimeout(double requestSeconds, double sessionSeconds)
{
    const bool r = std::isfinite(requestSeconds) && requestSeconds > 0;
    const bool s = std::isfinite(sessionSeconds) && sessionSeconds > 0;
    if (r && s)
        return std::min(requestSeconds, sessionSeconds);
    return r ? requestSeconds : (s ? sessionSeconds : 60);
}

int toTimerMs(double seconds)
{
    return int(std::clamp(seconds * 1000.0, 1.0, double(std::numeric_limits<int>::max())));
}

} // namespace

// The moving parts of one running task: the current reply, timers, the
// decoder and the download file. Torn down as a whole when the task ends.
class UrlTaskRun : public QObject {
public:
    explicit UrlTaskRun(UrlTask *task) : m_task(task)
    {
        const UrlSessionConfiguration &config = task->m_session->configuration();
        m_idle.setSingleShot(true);
        m_resource.setSingleShot(true);
        const auto timedOut = [this] {
            auto self = m_task->shared_from_this();
            m_task->finish(UrlError::make(UrlError::TimedOut));
        };
        connect(&m_idle, &QTimer::timeout, this, timedOut);
        connect(&m_resource, &QTimer::timeout, this, timedOut);
        if (std::isfinite(config.timeoutIntervalForResource) && config.timeoutIntervalForResource > 0)
            m_resource.start(toTimerMs(config.timeoutIntervalForResource));
    }

    ~UrlTaskRun() override { teardown(); }

    // Everything a finished task must let go of at once: the reply, timers,
    // the decoder and an unfinished download file.
    void teardown()
    {
        dropReply();
        stopTimers();
        if (m_inflating) {
            inflateEnd(&m_zs);
            m_inflating = false;
        }
        if (m_file) {
            m_file->close();
            QFile::remove(m_file->fileName());
            m_file.reset();
        }
    }

    void send()
    {
        const UrlRequest &request = m_task->m_current;
        const QString scheme = request.url.scheme().toLower();
        if (request.url.isValid() && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            fail(UrlError::make(UrlError::UnsupportedURL));
            return;
        }
        if (!request.url.isValid() || request.url.host().isEmpty()) {
            fail(UrlError::make(UrlError::BadURL));
            return;
        }
        const bool ephemeral = m_task->m_session->configuration().ephemeral;
        QNetworkRequest qreq(request.url);
        for (const auto &h : request.headers)
            qreq.setRawHeader(h.first, h.second);
        qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        qreq.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        qreq.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        if (ephemeral) {
            qreq.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            qreq.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
            qreq.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        }
        // Qt only decodes what it asked for itself; an explicit header means
        // the caller wants the encoded bytes measured, so we decode them.
        m_manualDecoding = request.hasHeader("Accept-Encoding");

        QNetworkAccessManager *manager = m_task->m_session->m_manager;
        QFile *upload = nullptr;
        if (!m_task->m_uploadFile.isEmpty()) {
            upload = new QFile(m_task->m_uploadFile, this);
            if (!upload->open(QIODevice::ReadOnly)) {
                delete upload;
                fail(UrlError::make(UrlError::FileDoesNotExist, QStringLiteral("The file to upload could not be opened.")));
                return;
            }
            m_task->m_bytesExpectedToSend = upload->size();
        } else {
            m_task->m_bytesExpectedToSend = request.body.isEmpty() ? 0 : request.body.size();
        }
        m_task->m_bytesSent = 0;

        if (upload) {
            m_reply = manager->sendCustomRequest(qreq, request.method, upload);
            // Qt may read the file until the reply is gone, so it goes with it.
            upload->setParent(m_reply);
        } else if (!request.body.isEmpty())
            m_reply = manager->sendCustomRequest(qreq, request.method, request.body);
        else
            m_reply = manager->sendCustomRequest(qreq, request.method);

        m_responseSeen = false;
        m_rawBytes = 0;
        // Each handler keeps the task alive: a delegate may drop the last
        // reference to it from inside a callback.
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            auto self = m_task->shared_from_this();
            onMetaData();
        });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            auto self = m_task->shared_from_this();
            onReadyRead();
        });
        connect(m_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            auto self = m_task->shared_from_this();
            onUploadProgress(sent, total);
        });
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this] { touch(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] {
            auto self = m_task->shared_from_this();
            onFinished();
        });
        touch();
    }

    void dropReply()
    {
        if (!m_reply)
            return;
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }

    void stopTimers()
    {
        m_idle.stop();
        m_resource.stop();
    }

private:
    bool running() const { return m_task->m_state == UrlTask::State::Running; }

    void touch()
    {
        m_idle.start(toTimerMs(effectiveIdleTimeout(m_task->m_current.timeoutSeconds,
                                                    m_task->m_session->configuration().timeoutIntervalForRequest)));
    }

    // Errors found while starting are reported from the event loop, never
    // from inside resume().
    void fail(const Error &error)
    {
        QMetaObject::invokeMethod(this, [this, error] {
            auto self = m_task->shared_from_this();
            m_task->finish(error);
        }, Qt::QueuedConnection);
    }

    void onMetaData()
    {
        if (m_responseSeen || !m_reply)
            return;
        const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            return;
        touch();
        const int status = statusValue.toInt();
        const QByteArray location = m_reply->rawHeader("Location");
        if (isRedirectStatus(status) && !location.isEmpty()) {
            if (handleRedirect(status, location))
                return;
        }
        deliverResponse(status);
    }

    UrlResponse responseFrom(int status) const
    {
        UrlResponse response;
        response.statusCode = status;
        response.url = m_reply->url();
        for (const auto &pair : m_reply->rawHeaderPairs())
            response.headers.append(pair);
        bool ok = false;
        const qint64 length = response.header("Content-Length").trimmed().toLongLong(&ok);
        response.expectedContentLength = ok && length >= 0 ? length : -1;
        return response;
    }

    void deliverResponse(int status)
    {
        m_responseSeen = true;
        UrlResponse response = responseFrom(status);
        m_task->m_response = response;
        const QByteArray encoding = response.header("Content-Encoding").trimmed().toLower();
        m_autoDecoded = !m_manualDecoding && !encoding.isEmpty() && encoding != "identity";
        if (m_manualDecoding && (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")) {
            m_zs = {};
            // 32 + 15: accept both gzip and zlib framing.
            m_inflating = inflateInit2(&m_zs, 32 + 15) == Z_OK;
            m_rawDeflate = false;
        }
        if (m_task->m_kind == UrlTask::Kind::Download && !openDownloadFile())
            return;

        auto self = m_task->shared_from_this();
        if (m_task->delegateGone()) {
            m_task->cancel();
            return;
        }
        if (m_task->m_delegate.didReceiveResponse) {
            const auto disposition = m_task->m_delegate.didReceiveResponse(*m_task, response);
            if (!running())
                return;
            if (disposition == UrlTaskDelegate::Disposition::Cancel) {
                m_task->cancel();
                return;
            }
        }
    }

    bool openDownloadFile()
    {
        const Result<QString> dir = files::privateTempDir();
        if (!dir) {
            m_task->finish(UrlError::make(UrlError::CannotCreateFile, dir.error().description));
            return false;
        }
        const QString name = m_task->m_session->configuration().downloadFilePrefix
                             + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
        m_file = std::make_unique<QFile>(QDir(*dir).filePath(name));
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            m_file.reset();
            m_task->finish(UrlError::make(UrlError::CannotCreateFile));
            return false;
        }
        return true;
    }

    // Returns true when the reply was taken over by a redirect (followed or
    // failed); false when the redirect reply is to be delivered as it is.
    bool handleRedirect(int status, const QByteArray &location)
    {
        const UrlRequest &current = m_task->m_current;
        const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(location));
        const QString scheme = target.scheme().toLower();
        if (++m_redirects > kMaxRedirects) {
            m_task->finish(UrlError::make(UrlError::HTTPTooManyRedirects));
            return true;
        }
        if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            m_task->finish(UrlError::make(UrlError::RedirectToNonExistentLocation));
            return true;
        }

        UrlRequest next = current;
        next.url = target;
        const bool toGet = status == 303 ? current.method != "HEAD"
                                         : (status == 301 || status == 302) && current.method == "POST";
        if (toGet) {
            next.method = "GET";
            next.body.clear();
            next.removeHeader("Content-Type");
            next.removeHeader("Content-Length");
            next.removeHeader("Transfer-Encoding");
        }
        safety::dropCredentialsForRedirect(next, current.url);
        // A request with a cookie set by hand gets the redirect reply itself.
        if (safety::judgeRedirect(current, target) == safety::RedirectVerdict::Refuse)
            return false;

        std::optional<UrlRequest> chosen = next;
        if (m_task->m_delegate.willPerformRedirect) {
            auto self = m_task->shared_from_this();
            if (m_task->delegateGone()) {
                m_task->cancel();
                return true;
            }
            chosen = m_task->m_delegate.willPerformRedirect(*m_task, responseFrom(status), next);
            if (!running())
                return true;
        }
        if (!chosen)
            return false;
        if (safety::judgeRedirect(current, chosen->url) == safety::RedirectVerdict::RefuseInsecure) {
            m_task->finish(UrlError::make(UrlError::RequiresSecureConnection,
                                          QStringLiteral("A redirect from a secure to an insecure address was refused.")));
            return true;
        }
        // Whatever the delegate changed, credentials stay with their origin.
        safety::dropCredentialsForRedirect(*chosen, current.url);
        dropReply();
        m_task->m_current = *chosen;
        if (toGet)
            m_task->m_uploadFile.clear();
        send();
        return true;
    }

    void onReadyRead()
    {
        if (!m_reply || !running())
            return;
        if (!m_responseSeen) {
            onMetaData();
            if (!m_responseSeen || !m_reply || !running())
                return;
        }
        const QByteArray bytes = m_reply->readAll();
        if (bytes.isEmpty())
            return;
        touch();
        m_rawBytes += bytes.size();
        if (m_inflating)
            inflateSlices(bytes);
        else
            deliverBody(bytes);
    }

    void inflateSlices(const QByteArray &input)
    {
        m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        m_zs.avail_in = uInt(input.size());
        QByteArray out(kInflateSlice, Qt::Uninitialized);
        while (running() && !m_inflateEnded && (m_zs.avail_in > 0)) {
            m_zs.next_out = reinterpret_cast<Bytef *>(out.data());
            m_zs.avail_out = uInt(out.size());
            int rc = inflate(&m_zs, Z_NO_FLUSH);
            if (rc == Z_DATA_ERROR && !m_rawDeflate && m_zs.total_out == 0 && m_zs.total_in <= uLong(input.size())) {
                // Some servers send "deflate" without the zlib wrapper.
                inflateEnd(&m_zs);
                m_zs = {};
                m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
                m_zs.avail_in = uInt(input.size());
                m_inflating = inflateInit2(&m_zs, -15) == Z_OK;
                m_rawDeflate = true;
                if (!m_inflating)
                    break;
                continue;
            }
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                m_task->finish(UrlError::make(UrlError::CannotDecodeContentData,
                                              QStringLiteral("The response body could not be decoded.")));
                return;
            }
            const int produced = out.size() - int(m_zs.avail_out);
            if (rc == Z_STREAM_END)
                m_inflateEnded = true;
            if (produced > 0)
                deliverBody(QByteArray(out.constData(), produced));
            if (rc == Z_BUF_ERROR && produced == 0)
                break;
        }
    }

    void deliverBody(const QByteArray &slice)
    {
        if (!running())
            return;
        m_task->m_bytesReceived += slice.size();
        auto self = m_task->shared_from_this();
        if (m_task->delegateGone()) {
            m_task->cancel();
            return;
        }
        const UrlTaskDelegate &d = m_task->m_delegate;
        if (m_task->m_kind == UrlTask::Kind::Download) {
            if (m_file->write(slice) != slice.size()) {
                m_task->finish(UrlError::make(UrlError::CannotWriteToFile));
                return;
            }
            if (d.didWriteData) {
                const qint64 expected = m_autoDecoded || m_inflating ? -1 : m_task->m_response->expectedContentLength;
                d.didWriteData(*m_task, slice.size(), m_task->m_bytesReceived, expected);
            }
            return;
        }
        if (d.didReceiveData && !d.didReceiveData(*m_task, slice) && running())
            m_task->cancel();
    }

    void onUploadProgress(qint64 sent, qint64 total)
    {
        if (!running())
            return;
        touch();
        if (sent <= m_task->m_bytesSent)
            return;
        const qint64 delta = sent - m_task->m_bytesSent;
        m_task->m_bytesSent = sent;
        if (total > 0)
            m_task->m_bytesExpectedToSend = total;
        auto self = m_task->shared_from_this();
        if (m_task->delegateGone()) {
            m_task->cancel();
            return;
        }
        if (m_task->m_delegate.didSendBodyData)
            m_task->m_delegate.didSendBodyData(*m_task, delta, sent, m_task->m_bytesExpectedToSend);
    }

    void onFinished()
    {
        if (!m_reply || !running())
            return;
        if (!m_responseSeen)
            onMetaData();
        if (!m_reply || !running())
            return;
        onReadyRead();
        if (!m_reply || !running())
            return;

        const QNetworkReply::NetworkError error = m_reply->error();
        const bool hasStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (error != QNetworkReply::NoError && !(hasStatus && isHttpStatusError(error))) {
            m_task->finish(UrlError::make(UrlError::codeFor(error), m_reply->errorString()));
            return;
        }
        if (!m_responseSeen) {
            m_task->finish(UrlError::make(UrlError::BadServerResponse));
            return;
        }
        // Qt can report a body cut short by a closed connection as complete;
        // where the length was declared and not decoded by Qt, we can tell.
        const UrlResponse &response = *m_task->m_response;
        const bool bodyless = m_task->m_current.method == "HEAD" || response.statusCode == 204 || response.statusCode == 304
                              || response.statusCode < 200;
        if (!bodyless && !m_autoDecoded && response.expectedContentLength >= 0 && m_rawBytes < response.expectedContentLength) {
            m_task->finish(UrlError::make(UrlError::NetworkConnectionLost));
            return;
        }
        if (m_inflating && !m_inflateEnded && m_rawBytes > 0) {
            m_task->finish(UrlError::make(UrlError::CannotDecodeContentData,
                                          QStringLiteral("The response body ended before it could be decoded.")));
            return;
        }
        dropReply();
        if (m_task->m_kind == UrlTask::Kind::Download) {
            const QString path = m_file->fileName();
            m_file->close();
            m_file.reset();
            auto self = m_task->shared_from_this();
            if (!m_task->delegateGone() && m_task->m_delegate.didFinishDownloadingTo)
                m_task->m_delegate.didFinishDownloadingTo(*m_task, path);
            // Not moved away by the delegate: nobody owns it now.
            QFile::remove(path);
            if (!running())
                return;
        }
        m_task->finish(std::nullopt);
    }

    UrlTask *m_task;
    QPointer<QNetworkReply> m_reply;
    QTimer m_idle;
    QTimer m_resource;
    std::unique_ptr<QFile> m_file;
    z_stream m_zs{};
    bool m_inflating = false;
    bool m_inflateEnded = false;
    bool m_rawDeflate = false;
    bool m_manualDecoding = false;
    bool m_autoDecoded = false;
    bool m_responseSeen = false;
    qint64 m_rawBytes = 0;
    int m_redirects = 0;
};

// ---- UrlTask

UrlTask::UrlTask(UrlSession *session, Kind kind, UrlRequest request, UrlTaskDelegate delegate)
    : m_session(session), m_kind(kind), m_original(request), m_current(std::move(request)), m_delegate(std::move(delegate))
{
}

UrlTask::~UrlTask() = default;

bool UrlTask::delegateGone() const { return m_delegate.bindToContext && m_delegate.context.isNull(); }

void UrlTask::resume()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [self = shared_from_this()] { self->resume(); }, Qt::QueuedConnection);
        return;
    }
    if (m_state != State::Suspended)
        return;
    m_state = State::Running;
    if (!m_session) {
        finish(UrlError::make(UrlError::Cancelled));
        return;
    }
    m_session->schedule(shared_from_this());
}

void UrlTask::cancel() { cancel(UrlError::make(UrlError::Cancelled)); }

void UrlTask::cancel(const Error &error)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [self = shared_from_this(), error] { self->cancel(error); }, Qt::QueuedConnection);
        return;
    }
    if (m_state == State::Completed || m_state == State::Canceling)
        return;
    m_state = State::Canceling;
    m_error = error;
    // Nothing more reaches the delegate but the completion, which comes
    // from the event loop so that a cancel inside a callback never re-enters it.
    if (m_run) {
        m_run->dropReply();
        m_run->stopTimers();
    }
    QMetaObject::invokeMethod(this, [self = shared_from_this(), error] { self->finish(error); }, Qt::QueuedConnection);
}

void UrlTask::startTransfer()
{
    m_run = std::make_unique<UrlTaskRun>(this);
    m_run->send();
}

void UrlTask::finish(std::optional<Error> error)
{
    if (m_state == State::Completed)
        return;
    auto self = shared_from_this();
    m_state = State::Completed;
    m_error = std::move(error);
    // Tear down first: the download file goes, no reply signal comes late.
    // The run may be the sender of the signal we are in, so it is deleted later.
    if (m_run) {
        m_run->teardown();
        m_run.release()->deleteLater();
    }
    if (!delegateGone() && m_delegate.didComplete)
        m_delegate.didComplete(*this, m_error);
    m_delegate = {};
    emit completed();
    if (m_session)
        m_session->taskFinished(this);
}

// ---- UrlSession

UrlSession::UrlSession(UrlSessionConfiguration configuration, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_manager(new QNetworkAccessManager(this))
{
    if (m_configuration.maxConcurrentPerHost < 1)
        m_configuration.maxConcurrentPerHost = 1;
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
    if (m_configuration.ephemeral)
        m_manager->setCookieJar(new NoCookieJar(m_manager));
}

UrlSession::~UrlSession() { invalidateAndCancel(); }

UrlSession *UrlSession::shared()
{
    static QPointer<UrlSession> session;
    if (!session) {
        UrlSessionConfiguration config;
        config.ephemeral = false;
        session = new UrlSession(config, QCoreApplication::instance());
    }
    return session;
}

UrlTaskPtr UrlSession::makeTask(UrlTask::Kind kind, const UrlRequest &request, UrlTaskDelegate delegate)
{
    UrlTaskPtr task(new UrlTask(this, kind, request, std::move(delegate)));
    task->m_identifier = m_nextIdentifier++;
    return task;
}

UrlTaskPtr UrlSession::dataTask(const UrlRequest &request, UrlTaskDelegate delegate)
{
    return makeTask(UrlTask::Kind::Data, request, std::move(delegate));
}

UrlTaskPtr UrlSession::uploadTask(const UrlRequest &request, const QByteArray &body, UrlTaskDelegate delegate)
{
    UrlRequest withBody = request;
    withBody.body = body;
    return makeTask(UrlTask::Kind::Upload, withBody, std::move(delegate));
}

UrlTaskPtr UrlSession::uploadTask(const UrlRequest &request, const QString &filePath, UrlTaskDelegate delegate)
{
    UrlRequest fromFile = request;
    fromFile.body.clear();
    auto task = makeTask(UrlTask::Kind::Upload, fromFile, std::move(delegate));
    task->m_uploadFile = filePath;
    return task;
}

UrlTaskPtr UrlSession::downloadTask(const UrlRequest &request, UrlTaskDelegate delegate)
{
    return makeTask(UrlTask::Kind::Download, request, std::move(delegate));
}

void UrlSession::schedule(const UrlTaskPtr &task)
{
    if (m_invalidated) {
        task->cancel();
        return;
    }
    m_active.insert(task->taskIdentifier(), task);
    task->m_hostKey = originOf(task->m_current.url);
    int &running = m_runningPerHost[task->m_hostKey];
    if (running < m_configuration.maxConcurrentPerHost) {
        ++running;
        task->startTransfer();
    } else {
        m_waiting[task->m_hostKey].push_back(task);
    }
}

void UrlSession::taskFinished(UrlTask *task)
{
    const UrlTaskPtr kept = m_active.take(task->taskIdentifier());
    if (!kept)
        return;
    // Only a task that got a slot gives one back.
    auto waiting = m_waiting.find(task->m_hostKey);
    bool wasWaiting = false;
    if (waiting != m_waiting.end()) {
        for (auto it = waiting->begin(); it != waiting->end(); ++it) {
            if (it->lock().get() == task) {
                waiting->erase(it);
                wasWaiting = true;
                break;
            }
        }
    }
    if (!wasWaiting) {
        int &running = m_runningPerHost[task->m_hostKey];
        running = std::max(0, running - 1);
        startWaiting(task->m_hostKey);
    }
}

void UrlSession::startWaiting(const QString &hostKey)
{
    auto waiting = m_waiting.find(hostKey);
    if (waiting == m_waiting.end())
        return;
    int &running = m_runningPerHost[hostKey];
    while (running < m_configuration.maxConcurrentPerHost && !waiting->empty()) {
        UrlTaskPtr next = waiting->front().lock();
        waiting->pop_front();
        if (!next || next->state() != UrlTask::State::Running)
            continue;
        ++running;
        next->startTransfer();
    }
}

void UrlSession::invalidateAndCancel()
{
    m_invalidated = true;
    const auto tasks = m_active.values();
    for (const UrlTaskPtr &task : tasks)
        task->finish(UrlError::make(UrlError::Cancelled));
    m_active.clear();
    m_waiting.clear();
}

// ---- Awaitable form

QCoro::Task<Result<UrlDataResult>> UrlSession::data(UrlRequest request, qint64 maxBytes)
{
    maxBytes = std::max<qint64>(maxBytes, 1);
    const auto tooLarge = [maxBytes] {
        return UrlError::make(UrlError::DataLengthExceedsMaximum,
                              QStringLiteral("The response exceeded the maximum of %1 bytes.").arg(maxBytes));
    };
    auto body = std::make_shared<QByteArray>();
    UrlTaskDelegate delegate;
    delegate.didReceiveResponse = [maxBytes, tooLarge, body](UrlTask &task, const UrlResponse &response) {
        if (response.expectedContentLength > maxBytes) {
            task.cancel(tooLarge());
            return UrlTaskDelegate::Disposition::Cancel;
        }
        if (response.expectedContentLength > 0)
            body->reserve(qsizetype(std::min<qint64>(response.expectedContentLength, std::min<qint64>(maxBytes, 1 << 20))));
        return UrlTaskDelegate::Disposition::Allow;
    };
    delegate.didReceiveData = [maxBytes, tooLarge, body](UrlTask &task, const QByteArray &chunk) {
        if (body->size() + chunk.size() > maxBytes) {
            task.cancel(tooLarge());
            return false;
        }
        body->append(chunk);
        return true;
    };
    UrlTaskPtr task = dataTask(request, std::move(delegate));
    task->resume();
    if (task->state() != UrlTask::State::Completed)
        co_await qCoro(task.get(), &UrlTask::completed);
    if (task->error())
        co_return *task->error();
    co_return UrlDataResult{*task->response(), *body};
}

} // namespace qs
