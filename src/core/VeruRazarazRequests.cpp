#include "core/VeruRazaraz.h"

#include "core/OfflineState.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qs {

qint64 VeruRazaraz::responseByteLimit(const QString &path)
{
    const QString lower = path.toLower();
    if (lower == QLatin1String("/join_flow") || lower == QLatin1String("/share_flow"))
        return 65536;
    if (lower == QLatin1String("/flows"))
        return 33554432;
    if (lower.contains(QLatin1String("download")) || lower.contains(QLatin1String("/team/resources/")))
        return 52428800;
    if (lower.contains(QLatin1String("flow")))
        return 16777216;
    for (const QString &prefix : aiPathPrefixes()) {
        if (lower.startsWith(prefix))
            return 16777216;
    }
    return 8388608;
}

bool VeruRazaraz::shouldRetry(const Error &error)
{
    return error.domain == UrlError::Domain
        && (error.code == UrlError::TimedOut || error.code == UrlError::NotConnectedToInternet
            || error.code == UrlError::NetworkConnectionLost);
}

std::optional<QString> VeruRazaraz::serverErrorMessage(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    Result<boost::json::object> object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    for (const char *key : {"error", "message", "status"}) {
        std::optional<QString> text = json::stringAt(object.value(), key);
        if (text && !text->isEmpty())
            return text;
    }
    return std::nullopt;
}

std::optional<QString> VeruRazaraz::serverHumanMessage(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    Result<boost::json::object> object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    std::optional<QString> text = json::stringAt(object.value(), "message");
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

Error VeruRazaraz::staleSessionRequestError()
{
    return Error(UrlError::Domain, UrlError::Cancelled, QStringLiteral("Request belonged to a previous sign-in session"));
}

Error VeruRazaraz::staleAuthTransitionError()
{
    return Error(UrlError::Domain, UrlError::Cancelled,
                 QStringLiteral("This sign-in attempt was superseded by another session action."));
}

void VeruRazaraz::setOfflineMode(bool offline)
{
    m_isOfflineMode.store(offline);
    dispatch::toMain([offline] {
        if (OfflineState::shared().isOffline() != offline)
            OfflineState::shared().setOffline(offline);
    });
}

void VeruRazaraz::cancelAllRequests()
{
    QList<std::shared_ptr<BoundedHTTPTask>> tasks;
    {
        std::lock_guard lock(requestsLock);
        tasks = activeRequests.values();
        activeRequests.clear();
    }
    for (const std::shared_ptr<BoundedHTTPTask> &task : tasks)
        task->cancel();
    retireFlowListTraversals();
}

int VeruRazaraz::activeRequestCount() const
{
    std::lock_guard lock(requestsLock);
    return int(activeRequests.size());
}

} // namespace qs

namespace qs {
namespace {

const QByteArray kAuthorization = QByteArrayLiteral("Authorization");
const QByteArray kDeviceSessionHeader = QByteArrayLiteral("X-Device-Session");

Error clientError(const QString &description)
{
    return Error(QStringLiteral("VeruRazaraz"), -1, description);
}

// Paths are appended to the origin as they are; the result must still be an
// absolute http(s) URL.
std::optional<QUrl> backendURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    return url;
}

// NaN and infinities have no JSON form; the writer would put null in their
// place and send a body that says something else than the caller's.
bool hasJSONForm(const boost::json::value &value)
{
    if (value.is_double())
        return std::isfinite(value.get_double());
    if (const auto *array = value.if_array())
        return std::all_of(array->begin(), array->end(), [](const boost::json::value &v) { return hasJSONForm(v); });
    if (const auto *object = value.if_object())
        return std::all_of(object->begin(), object->end(),
                           [](const boost::json::key_value_pair &p) { return hasJSONForm(p.value()); });
    return true;
}

Error unserializableBody()
{
    return clientError(QStringLiteral("Failed to serialize request body"));
}

} // namespace

std::optional<QString> VeruRazaraz::authTokenProvider() const
{
    return currentSessionToken();
}

Result<UrlRequest> VeruRazaraz::signedRequest(const QString &path, const QByteArray &method,
                                              const std::optional<boost::json::object> &body) const
{
    const QString text = baseURL() + path;
    const std::optional<QUrl> url = backendURL(text);
    if (!url)
        return clientError(QStringLiteral("Invalid URL: ") + text);
    if (body && !hasJSONForm(*body))
        return unserializableBody();
    UrlRequest request(*url);
    request.method = method;
    if (const std::optional<QString> token = authTokenProvider())
        request.setHeader(kAuthorization, "Bearer " + token->toUtf8());
    if (const std::optional<QString> deviceSession = currentDeviceSession())
        request.setHeader(kDeviceSessionHeader, deviceSession->toUtf8());
    if (body)
        request.body = json::writeCompact(*body);
    return request;
}

Result<UrlRequest> VeruRazaraz::createURLRequest(const QString &path, const QByteArray &method,
                                                 const std::optional<boost::json::object> &body) const
{
    Result<UrlRequest> request = signedRequest(path, method, body);
    if (!request)
        return request;
    request->timeoutSeconds = requestTimeout;
    for (const QString &prefix : aiPathPrefixes()) {
        if (path.startsWith(prefix)) {
            request->timeoutSeconds = aiRequestTimeout;
            break;
        }
    }
    request->setHeader("Content-Type", "application/json");
    request->setHeader("Accept-Encoding", "gzip, deflate");
    return request;
}

Result<UrlRequest> VeruRazaraz::makeRequest(const QString &path, const QByteArray &method,
                                            const std::optional<boost::json::object> &body) const
{
    Result<UrlRequest> request = signedRequest(path, method, body);
    if (!request)
        return request;
    request->timeoutSeconds = 60;
    if (body)
        request->setHeader("Content-Type", "application/json");
    return request;
}

qint64 VeruRazaraz::responseByteLimit(const UrlRequest &request)
{
    return responseByteLimit(request.url.path());
}

bool VeruRazaraz::isAutomaticallyRetryable(const UrlRequest &request)
{
    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method.toUpper();
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

bool VeruRazaraz::requestSessionIsCurrent(const UrlRequest &request, quint64 epoch) const
{
    if (!request.hasHeader(kAuthorization))
        return true;
    std::optional<QString> token;
    std::optional<QString> deviceSession;
    {
        std::lock_guard lock(volatileAuthTokenLock);
        if (authSessionEpoch != epoch)
            return false;
        token = currentSessionTokenLocked();
        if (token && request.hasHeader(kDeviceSessionHeader))
            deviceSession = currentDeviceSessionLocked();
    }
    if (!token || request.header(kAuthorization) != "Bearer " + token->toUtf8())
        return false;
    if (!request.hasHeader(kDeviceSessionHeader))
        return true;
    return deviceSession && request.header(kDeviceSessionHeader) == deviceSession->toUtf8();
}

} // namespace qs
