#include "UrlSession.h"

#include "CurlMulti.h"
#include "Files.h"
#include "Safety.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <cmath>

#include <sys/socket.h>

namespace qs {

namespace {

constexpr int kMaxRedirects = 16;
// Decoded output is handed on in slices of this size, so a small compressed
// body cannot blow up in memory before a caller's cap sees it.
constexpr int kInflateSlice = 64 * 1024;
// No real server sends a response head this large or with this many fields;
// a head beyond either is refused at once instead of being read to the end.
constexpr qint64 kMaxHeadBytes = 256 * 1024;
constexpr int kMaxHeadFields = 256;
constexpr int kMaxCookiesPerOrigin = 64;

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

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// A value that would end the header line or the head early is not sent.
bool isSafeHeaderValue(QByteArrayView value)
{
    return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// "HTTP/1.x NNN" with an optional reason phrase.
bool parseStatusLine(QByteArrayView line, int &status)
{
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || (line[7] != '0' && line[7] != '1') || line[8] != ' ')
        return false;
    if (line.size() > 12 && line[12] != ' ')
        return false;
    status = 0;
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        status = status * 10 + (line[i] - '0');
    }
    return status >= 100 && status <= 599;
}

// Only what the request pipeline may send again rides on a pooled
// connection: a pooled connection the server has just closed fails the
// attempt, and an attempt of any other method must not fail for that.
bool mayUsePooledConnection(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

bool methodSendsBody(const QByteArray &method)
{
    return method == "POST" || method == "PUT" || method == "PATCH";
}

int errorCodeFor(CURLcode code, bool headComplete)
{
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_URL_MALFORMAT:
        return UrlError::BadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
        return UrlError::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return UrlError::CannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return UrlError::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return UrlError::SecureConnectionFailed;
    // Not HTTP at all (for example TLS bytes on a plain port) or a status
    // line curl cannot read.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return UrlError::BadServerResponse;
    // curl refuses a single header line longer than it buffers.
    case CURLE_OUT_OF_MEMORY:
        return headComplete ? int(UrlError::Unknown) : int(UrlError::BadServerResponse);
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
        return UrlError::NetworkConnectionLost;
    default:
        return UrlError::Unknown;
    }
}

// Certificates added to Qt's default TLS configuration (the WebSocket
// client's trust) are trusted here too, on top of the system store.
CURLcode addConfiguredAnchors(CURL *, void *sslContext, void *)
{
    const QList<QSslCertificate> anchors = QSslConfiguration::defaultConfiguration().caCertificates();
    if (anchors.isEmpty())
        return CURLE_OK;
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    for (const QSslCertificate &anchor : anchors) {
        const QByteArray der = anchor.toDer();
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        if (X509 *certificate = d2i_X509(nullptr, &p, long(der.size()))) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
    }
    return CURLE_OK;
}

// The language preference sent with every request unless the caller set
// one: the system locale, then English, then anything.
QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    if (locale == QLatin1String("C"))
        return "en,*";
    if (locale.startsWith(QLatin1String("en-")))
        return (locale + QLatin1String(",*")).toLatin1();
    return (locale + QLatin1String(",en,*")).toLatin1();
}

// The proxy Qt's own network classes pick for this URL (an application
// proxy, or the system configuration with its exceptions and loopback
// bypass), so URL loading and WebSockets go the same way. Empty: direct.
QByteArray proxyFor(const QUrl &url, QByteArray &user, QByteArray &password)
{
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        QByteArray scheme;
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
            return {};
        case QNetworkProxy::HttpProxy:
            scheme = "http://";
            break;
        case QNetworkProxy::HttpCachingProxy:
            if (secure)
                continue; // cannot tunnel
            scheme = "http://";
            break;
        case QNetworkProxy::Socks5Proxy:
            scheme = "socks5h://";
            break;
        default:
            continue;
        }
        user = proxy.user().toUtf8();
        password = proxy.password().toUtf8();
        QUrl address;
        address.setHost(proxy.hostName());
        return scheme + address.toEncoded(QUrl::FullyEncoded).mid(2) + ':' + QByteArray::number(proxy.port());
    }
    return {};
}

} // namespace

// The moving parts of one task: time-outs (running from resume()), the
// current exchange ("hop") on its curl handle, the decoder and the download
// file. Torn down as a whole when the task ends.
//
// curl's callbacks only record what arrived (head lines, body bytes, bytes
// sent); all of it is acted on in curlProgress() / curlDone(), outside curl,
// where the delegate may cancel, redirect or start other tasks.
class UrlTaskRun : public QObject, public CurlTransfer {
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
        touch();
    }

    ~UrlTaskRun() override { teardown(); }

    // Everything a finished task must let go of at once: the exchange,
    // timers, the decoder and an unfinished download file.
    void teardown()
    {
        dropHop();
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
        // The method goes into the request line as it is.
        if (!isToken(request.method)) {
            fail(UrlError::make(UrlError::Unknown, QStringLiteral("The request method is not valid.")));
            return;
        }
        dropHop();
        ++m_hop;
        m_status = 0;
        m_fields.clear();
        m_inHead = false;
        m_headComplete = false;
        m_headHandled = false;
        m_headBytes = 0;
        m_headFields = 0;
        m_protocolError = false;
        m_requestsSent = 0;
        m_resendRefused = false;
        m_responseSeen = false;
        m_rawBytes = 0;

        const bool hasBody = !request.body.isEmpty() || !m_task->m_uploadFile.isEmpty();
        m_uploadBytes = request.body;
        m_uploadOffset = 0;
        m_sentDirty = false;
        if (!m_task->m_uploadFile.isEmpty()) {
            m_uploadFile = std::make_unique<QFile>(m_task->m_uploadFile);
            if (!m_uploadFile->open(QIODevice::ReadOnly)) {
                m_uploadFile.reset();
                fail(UrlError::make(UrlError::FileDoesNotExist, QStringLiteral("The file to upload could not be opened.")));
                return;
            }
            m_uploadTotal = m_uploadFile->size();
        } else {
            m_uploadTotal = m_uploadBytes.size();
        }
        m_task->m_bytesExpectedToSend = m_uploadTotal;
        m_task->m_bytesSent = 0;

        CurlMulti *multi = m_task->m_session->multi();
        m_multi = multi;
        m_easy = curl_easy_init();
        if (!m_easy) {
            fail(UrlError::make(UrlError::Unknown, QStringLiteral("The transfer could not be set up.")));
            return;
        }
        m_error[0] = 0;
        const QByteArray url = request.url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        CURL *e = m_easy;
        curl_easy_setopt(e, CURLOPT_URL, url.constData());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_error);
        // Our code applies the redirect rules and decodes bodies itself, so
        // that it can see where a compressed stream ends.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(e, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 0L);
        // curl never reads the environment itself: Qt's choice is final.
        QByteArray proxyUser, proxyPassword;
        const QByteArray proxy = proxyFor(request.url, proxyUser, proxyPassword);
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
        if (!proxyUser.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
        // The proxy's answer to CONNECT is not the server's response head.
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &UrlTaskRun::onHeaderLine);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &UrlTaskRun::onBodyBytes);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &UrlTaskRun::onOpenSocket);
        curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &UrlTaskRun::onPrerequest);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
        if (scheme == QLatin1String("https"))
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &addConfiguredAnchors);
        if (!mayUsePooledConnection(request.method))
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);

        if (hasBody || methodSendsBody(request.method)) {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_uploadTotal));
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &UrlTaskRun::onReadBody);
            curl_easy_setopt(e, CURLOPT_READDATA, this);
            if (request.method != "POST")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.constData());
        } else if (request.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
            if (request.method != "GET")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.constData());
        }
        m_method = request.method;

        m_headerList = buildHeaders(request, hasBody || methodSendsBody(request.method));
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerList);

        if (!multi->add(e, this)) {
            dropHop();
            fail(UrlError::make(UrlError::Unknown, QStringLiteral("The transfer could not be started.")));
        }
    }

    // Ends the current exchange; its connection is closed unless curl had
    // already finished with it.
    void dropHop()
    {
        if (m_easy) {
            if (m_multi)
                m_multi->remove(m_easy);
            curl_easy_cleanup(m_easy);
            m_easy = nullptr;
        }
        if (m_headerList) {
            curl_slist_free_all(m_headerList);
            m_headerList = nullptr;
        }
        m_uploadFile.reset();
        m_uploadBytes.clear();
        m_pendingBody.clear();
    }

    void stopTimers()
    {
        m_idle.stop();
        m_resource.stop();
    }

    void curlProgress() override
    {
        auto self = m_task->shared_from_this();
        const int hop = m_hop;
        const auto sameHop = [&] { return running() && m_easy && hop == m_hop; };
        if (!sameHop())
            return;
        if (m_sentDirty) {
            m_sentDirty = false;
            onUploadProgress(m_uploadOffset, m_uploadTotal);
            if (!sameHop())
                return;
        }
        if (m_headComplete && !m_headHandled) {
            m_headHandled = true;
            onHead();
            if (!sameHop())
                return;
        }
        if (m_responseSeen && !m_pendingBody.isEmpty()) {
            const QByteArray bytes = std::exchange(m_pendingBody, {});
            m_rawBytes += bytes.size();
            if (m_inflating)
                inflateSlices(bytes);
            else
                deliverBody(bytes);
        }
    }

    void curlDone(CURLcode code) override
    {
        auto self = m_task->shared_from_this();
        const int hop = m_hop;
        curlProgress();
        if (!running() || !m_easy || hop != m_hop)
            return;
        if (m_protocolError) {
            m_task->finish(UrlError::make(UrlError::BadServerResponse));
            return;
        }
        if (m_resendRefused) {
            m_task->finish(UrlError::make(UrlError::NetworkConnectionLost));
            return;
        }
        if (code != CURLE_OK) {
            const int mapped = errorCodeFor(code, m_headComplete);
            m_task->finish(UrlError::make(mapped, mapped == UrlError::Unknown ? QString::fromUtf8(m_error) : QString()));
            return;
        }
        // curl takes a head cut by a clean close for an empty reply.
        if (!m_responseSeen) {
            m_task->finish(UrlError::make(UrlError::NetworkConnectionLost));
            return;
        }
        // curl reports a body cut short by a closed connection itself; the
        // count is checked again so that nothing shorter than declared passes.
        const UrlResponse &response = *m_task->m_response;
        const bool bodyless = m_method == "HEAD" || response.statusCode == 204 || response.statusCode == 304
                              || response.statusCode < 200;
        if (!bodyless && response.expectedContentLength >= 0 && m_rawBytes < response.expectedContentLength) {
            m_task->finish(UrlError::make(UrlError::NetworkConnectionLost));
            return;
        }
        // The transfer ended before the compressed stream did: a cut body.
        if (m_inflating && !m_inflateEnded && m_rawBytes > 0) {
            m_task->finish(UrlError::make(UrlError::NetworkConnectionLost));
            return;
        }
        dropHop();
        if (m_task->m_kind == UrlTask::Kind::Download) {
            const QString path = m_file->fileName();
            m_file->close();
            m_file.reset();
            if (!m_task->delegateGone() && m_task->m_delegate.didFinishDownloadingTo)
                m_task->m_delegate.didFinishDownloadingTo(*m_task, path);
            // Not moved away by the delegate: nobody owns it now.
            QFile::remove(path);
            if (!running())
                return;
        }
        m_task->finish(std::nullopt);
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

    curl_slist *buildHeaders(const UrlRequest &request, bool sendsBody) const
    {
        curl_slist *list = nullptr;
        const auto add = [&list](const QByteArray &line) { list = curl_slist_append(list, line.constData()); };
        for (const auto &h : request.headers) {
            if (!isToken(h.first) || !isSafeHeaderValue(h.second))
                continue;
            // curl frames the body itself.
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0
                || h.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
                continue;
            // "Name;" is curl's way of sending a header with an empty value.
            add(h.second.isEmpty() ? h.first + ';' : h.first + ": " + h.second);
        }
        // The headers every request carries unless the caller set them, and
        // none of the ones curl would add on its own.
        if (!request.hasHeader("Accept-Encoding"))
            add("Accept-Encoding: gzip, deflate");
        if (!request.hasHeader("Accept-Language"))
            add("Accept-Language: " + acceptLanguage());
        if (!request.hasHeader("User-Agent"))
            add("User-Agent: Mozilla/5.0");
        if (!request.hasHeader("Accept"))
            add("Accept:");
        if (!request.hasHeader("Expect"))
            add("Expect:");
        if (sendsBody && !request.hasHeader("Content-Type"))
            add("Content-Type:");
        if (!m_task->m_session->configuration().ephemeral && !request.hasHeader("Cookie")) {
            const QByteArray cookies = m_task->m_session->cookieHeaderFor(request.url);
            if (!cookies.isEmpty())
                add("Cookie: " + cookies);
        }
        return list;
    }

    // ---- curl callbacks: record only; never call back into curl or the delegate.

    static size_t onHeaderLine(char *data, size_t size, size_t count, void *self)
    {
        const size_t length = size * count;
        return static_cast<UrlTaskRun *>(self)->recordHeaderLine(QByteArrayView(data, qsizetype(length))) ? length : 0;
    }

    bool recordHeaderLine(QByteArrayView raw)
    {
        touch();
        m_headBytes += raw.size();
        if (m_headBytes > kMaxHeadBytes)
            return protocolError();
        QByteArrayView line = raw;
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        // Trailers after a chunked body are not part of the response.
        if (m_headComplete)
            return true;
        if (!m_inHead) {
            int status = 0;
            if (!parseStatusLine(line, status) || status == 101)
                return protocolError();
            m_inHead = true;
            m_status = status;
            m_fields.clear();
            m_headFields = 0;
            return true;
        }
        if (line.isEmpty()) {
            m_inHead = false;
            // An interim response (100 Continue): the real head follows.
            if (m_status < 200)
                return true;
            m_headComplete = true;
            return true;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (m_fields.isEmpty())
                return protocolError();
            m_fields.last().second += ' ' + line.trimmed().toByteArray();
            return true;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return protocolError();
        if (++m_headFields > kMaxHeadFields)
            return protocolError();
        m_fields.append({line.first(colon).toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
        return true;
    }

    bool protocolError()
    {
        m_protocolError = true;
        return false;
    }

    static size_t onBodyBytes(char *data, size_t size, size_t count, void *self)
    {
        const size_t length = size * count;
        auto *run = static_cast<UrlTaskRun *>(self);
        // Body bytes before a complete head: not a response we can read.
        if (!run->m_headComplete) {
            run->protocolError();
            return 0;
        }
        run->touch();
        run->m_pendingBody.append(data, qsizetype(length));
        return length;
    }

    static size_t onReadBody(char *buffer, size_t size, size_t count, void *self)
    {
        auto *run = static_cast<UrlTaskRun *>(self);
        const qint64 room = qint64(size * count);
        qint64 n = 0;
        if (run->m_uploadFile) {
            n = run->m_uploadFile->read(buffer, std::min(room, run->m_uploadTotal - run->m_uploadOffset));
            if (n < 0)
                return CURL_READFUNC_ABORT;
        } else {
            n = std::min(room, qint64(run->m_uploadBytes.size()) - run->m_uploadOffset);
            std::memcpy(buffer, run->m_uploadBytes.constData() + run->m_uploadOffset, size_t(std::max<qint64>(n, 0)));
        }
        n = std::max<qint64>(n, 0);
        run->m_uploadOffset += n;
        if (n > 0) {
            run->m_sentDirty = true;
            run->touch();
        }
        return size_t(n);
    }

    // curl resends a request by itself when a pooled connection fails before
    // any reply byte. Our code decides about every attempt, so once the
    // request has gone out, the exchange opens no other connection and
    // sends nothing again: the attempt fails with -1005 instead.
    static int onPrerequest(void *self, char *, char *, int, int)
    {
        auto *run = static_cast<UrlTaskRun *>(self);
        if (++run->m_requestsSent > 1) {
            run->m_resendRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        return CURL_PREREQFUNC_OK;
    }

    static curl_socket_t onOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
    {
        auto *run = static_cast<UrlTaskRun *>(self);
        if (run->m_requestsSent > 0) {
            run->m_resendRefused = true;
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    // ---- acting on what arrived

    void onHead()
    {
        const int status = m_status;
        if (!m_task->m_session->configuration().ephemeral)
            m_task->m_session->storeCookies(m_task->m_current.url, m_fields);
        const QByteArray location = http::headerValue(m_fields, "Location");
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
        response.url = m_task->m_current.url;
        response.headers = m_fields;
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
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
            m_zs = {};
            // 32 + 15: accept both gzip and zlib framing.
            m_inflating = inflateInit2(&m_zs, 32 + 15) == Z_OK;
            m_inflateEnded = false;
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

    // Returns true when the exchange was taken over by a redirect (followed
    // or failed); false when the redirect reply is to be delivered as it is.
    bool handleRedirect(int status, const QByteArray &location)
    {
        const UrlRequest &current = m_task->m_current;
        const QUrl target = current.url.resolved(QUrl::fromEncoded(location));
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
        dropHop();
        m_task->m_current = *chosen;
        if (toGet)
            m_task->m_uploadFile.clear();
        touch();
        send();
        return true;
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
                const qint64 expected = m_inflating ? -1 : m_task->m_response->expectedContentLength;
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

    UrlTask *m_task;
    QPointer<CurlMulti> m_multi;
    QTimer m_idle;
    QTimer m_resource;
    std::unique_ptr<QFile> m_file;
    z_stream m_zs{};
    bool m_inflating = false;
    bool m_inflateEnded = false;
    bool m_rawDeflate = false;
    bool m_responseSeen = false;
    qint64 m_rawBytes = 0;
    int m_redirects = 0;

    // The current exchange.
    int m_hop = 0;
    CURL *m_easy = nullptr;
    curl_slist *m_headerList = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_method;
    QByteArray m_uploadBytes;
    std::unique_ptr<QFile> m_uploadFile;
    qint64 m_uploadOffset = 0;
    qint64 m_uploadTotal = 0;
    bool m_sentDirty = false;
    int m_requestsSent = 0;
    bool m_resendRefused = false;
    // The response head as curl hands it over, line by line.
    int m_status = 0;
    HttpHeaders m_fields;
    bool m_inHead = false;
    bool m_headComplete = false;
    bool m_headHandled = false;
    qint64 m_headBytes = 0;
    int m_headFields = 0;
    bool m_protocolError = false;
    QByteArray m_pendingBody;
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
        m_run->dropHop();
        m_run->stopTimers();
    }
    QMetaObject::invokeMethod(this, [self = shared_from_this(), error] { self->finish(error); }, Qt::QueuedConnection);
}

void UrlTask::startTransfer()
{
    if (m_run)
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
    : QObject(parent), m_configuration(std::move(configuration))
{
    if (m_configuration.maxConcurrentPerHost < 1)
        m_configuration.maxConcurrentPerHost = 1;
}

UrlSession::~UrlSession()
{
    invalidateAndCancel();
    delete std::exchange(m_multi, nullptr);
}

// Created on first use, so that it lives on the thread the session was
// moved to before any transfer began.
CurlMulti *UrlSession::multi()
{
    if (!m_multi)
        m_multi = new CurlMulti(this);
    return m_multi;
}

void UrlSession::storeCookies(const QUrl &url, const HttpHeaders &responseHeaders)
{
    QList<StoredCookie> &jar = m_cookies[originOf(url)];
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The default path: the request path up to its last "/".
    QByteArray defaultPath = url.path(QUrl::FullyEncoded).toUtf8();
    defaultPath.truncate(std::max<qsizetype>(1, defaultPath.lastIndexOf('/')));
    if (!defaultPath.startsWith('/'))
        defaultPath = "/";
    for (const auto &field : responseHeaders) {
        if (field.first.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            continue;
        // The Domain attribute is ignored on purpose: a cookie goes back only
        // to the origin that set it, never to its sibling hosts or ports.
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(field.second)) {
            if (cookie.name().isEmpty())
                continue;
            StoredCookie stored;
            stored.name = cookie.name();
            stored.value = cookie.value();
            stored.path = cookie.path().isEmpty() || !cookie.path().startsWith(u'/') ? defaultPath : cookie.path().toUtf8();
            stored.expiresMs = cookie.isSessionCookie() ? -1 : cookie.expirationDate().toMSecsSinceEpoch();
            jar.removeIf([&](const StoredCookie &c) { return c.name == stored.name && c.path == stored.path; });
            if (stored.expiresMs >= 0 && stored.expiresMs <= now)
                continue;
            if (jar.size() >= kMaxCookiesPerOrigin)
                jar.removeFirst();
            jar.append(stored);
        }
    }
}

QByteArray UrlSession::cookieHeaderFor(const QUrl &url) const
{
    const auto it = m_cookies.constFind(originOf(url));
    if (it == m_cookies.cend())
        return {};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    QByteArray header;
    for (const StoredCookie &cookie : *it) {
        if (cookie.expiresMs >= 0 && cookie.expiresMs <= now)
            continue;
        const bool pathMatches = path == cookie.path
                                 || (path.startsWith(cookie.path)
                                     && (cookie.path.endsWith('/') || path.at(cookie.path.size()) == '/'));
        if (!pathMatches)
            continue;
        if (!header.isEmpty())
            header += "; ";
        header += cookie.name + '=' + cookie.value;
    }
    return header;
}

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
    // The run's time-outs start now, also for a task that waits for a slot.
    task->m_run = std::make_unique<UrlTaskRun>(task.get());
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
