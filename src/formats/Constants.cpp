#include "formats/Constants.h"

#include "platform/UserDefaults.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

namespace qs {

namespace APIConfig {
namespace {

QMutex g_baseURLMutex;
std::optional<QString> g_baseURL;

// An origin is usable when it parses with an http(s) scheme and a host; any
// path, query or fragment is dropped so paths can be appended directly.
std::optional<QString> usableOrigin(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    if (!url.userInfo().isEmpty())
        return std::nullopt;
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

std::optional<QString> configuredSetting();

} // namespace

bool usesDevelopmentBackend() { return false; }

QString baseURL()
{
    QMutexLocker locker(&g_baseURLMutex);
    if (!g_baseURL) {
        std::optional<QString> chosen = usableOrigin(qEnvironmentVariable(
            kBaseURLEnvironmentVariable.toLatin1().constData()));
        if (!chosen)
            chosen = configuredSetting();
        g_baseURL = chosen.value_or(kProductionBaseURL);
    }
    return *g_baseURL;
}

UrlRequest applyingDevelopmentAccess(UrlRequest request)
{
    request.removeHeader(kDevelopmentAccessHeader);
    return request;
}

void resetForTesting()
{
    QMutexLocker locker(&g_baseURLMutex);
    g_baseURL.reset();
}

namespace {
std::optional<QString> configuredSetting()
{
    const std::optional<QString> stored = UserDefaults::standard().string(kBaseURLDefaultsKey);
    return stored ? usableOrigin(*stored) : std::nullopt;
}
} // namespace

} // namespace APIConfig

namespace FlowDateParsing {

std::optional<QDateTime> parse(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int millis = 0;
    if (m.hasCaptured(7)) {
        const QString fraction = (m.captured(7) + QStringLiteral("00")).left(3);
        millis = fraction.toInt();
    }
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    QDateTime result(date, time, Qt::UTC);
    result = result.addSecs(-offsetSeconds);
    return result;
}

} // namespace FlowDateParsing

} // namespace qs
