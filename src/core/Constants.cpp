#include "core/Constants.h"

#include "platform/UserDefaults.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

namespace qs {

namespace APIConfig {
namespace {

QMutex g_baseURLMutex;
std::optional<QString> g_baseURL;

// Whether a host is this machine: 127.0.0.0/8, ::1 or "localhost".
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

struct OriginVerdict {
    std::optional<QString> origin;
    QString problem; // why the text is not used, when it is not
};

// An origin is usable when it parses with a scheme and a host: https for
// any host, http only for this machine (tests and a local development
// backend). Any path, query or fragment is dropped so paths can be appended
// directly.
OriginVerdict judgeOrigin(const QString &trimmed)
{
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {std::nullopt, QStringLiteral("it has no scheme or host")};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!isLoopbackHost(url.host()))
            return {std::nullopt, QStringLiteral("plain http is allowed only for this machine")};
    } else if (scheme != QLatin1String("https")) {
        return {std::nullopt, QStringLiteral("only https (or http to this machine) is used")};
    }
    if (!url.userInfo().isEmpty())
        return {std::nullopt, QStringLiteral("it carries a user name or password")};
    return {url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded),
            QString()};
}

// The refused value as a log line may show it: no user name or password,
// no control characters, at most 200 characters.
QString shownValue(const QString &trimmed)
{
    const QUrl url(trimmed);
    QString shown = url.isValid() && !url.userInfo().isEmpty() ? url.toString(QUrl::RemoveUserInfo) : trimmed;
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar(0xFFFD);
    }
    if (shown.size() > 200)
        shown = shown.left(200) + QChar(0x2026);
    return shown;
}

struct Refusal {
    QString source;
    QString value;
    QString problem;
};

std::optional<QString> configuredSetting();

} // namespace

bool usesDevelopmentBackend() { return false; }

QString baseURL()
{
    QMutexLocker locker(&g_baseURLMutex);
    if (g_baseURL)
        return *g_baseURL;
    const std::pair<QString, std::optional<QString>> sources[] = {
        {kBaseURLEnvironmentVariable, qEnvironmentVariable(kBaseURLEnvironmentVariable.toLatin1().constData())},
        {QStringLiteral("The setting ") + kBaseURLDefaultsKey, configuredSetting()},
    };
    std::optional<QString> chosen;
    QList<Refusal> refusals;
    for (const auto &[source, value] : sources) {
        const QString trimmed = value.value_or(QString()).trimmed();
        if (trimmed.isEmpty())
            continue; // not set
        OriginVerdict verdict = judgeOrigin(trimmed);
        if (verdict.origin) {
            chosen = std::move(verdict.origin);
            break;
        }
        refusals.append({source, shownValue(trimmed), verdict.problem});
    }
    g_baseURL = chosen.value_or(kProductionBaseURL);
    // A value someone set on purpose and we ignore must not pass unnoticed.
    for (const Refusal &refusal : refusals)
        qWarning().noquote() << QStringLiteral("⚠️ %1 \"%2\" is not used (%3); the backend is %4")
                                    .arg(refusal.source, refusal.value, refusal.problem, *g_baseURL);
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
    return UserDefaults::standard().string(kBaseURLDefaultsKey);
}
} // namespace

} // namespace APIConfig

namespace FlowDateParsing {
namespace {

using Parser = std::optional<QDateTime> (*)(const QString &);

// Groups: 1-6 date and time, 7 fraction (when present), last the zone.
std::optional<QDateTime> fromMatch(const QRegularExpressionMatch &m, bool fractional, bool zoned)
{
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int millis = 0;
    if (fractional)
        millis = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    const QString zone = zoned ? m.captured(fractional ? 8 : 7) : QString();
    if (!zone.isEmpty() && zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// "\\z", not "$": "$" also matches before a final newline.
#define QS_END "\\z"
#define QS_DATE_TIME "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})"
#define QS_FRACTION "\\.(\\d{1,9})"
#define QS_ZONE "(Z|[+-]\\d{2}:\\d{2})" QS_END

std::optional<QDateTime> isoFractional(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(QS_DATE_TIME QS_FRACTION QS_ZONE));
    return fromMatch(pattern.match(text), true, true);
}

std::optional<QDateTime> isoPlain(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(QS_DATE_TIME QS_ZONE));
    return fromMatch(pattern.match(text), false, true);
}

std::optional<QDateTime> naiveFractional(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(QS_DATE_TIME QS_FRACTION QS_END));
    return fromMatch(pattern.match(text), true, false);
}

std::optional<QDateTime> naivePlain(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(QS_DATE_TIME QS_END));
    return fromMatch(pattern.match(text), false, false);
}

#undef QS_DATE_TIME
#undef QS_FRACTION
#undef QS_ZONE
#undef QS_END

} // namespace

std::optional<QDateTime> parse(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    static constexpr Parser kInOrder[] = {isoFractional, isoPlain, naiveFractional, naivePlain};
    for (const Parser parser : kInOrder) {
        if (std::optional<QDateTime> date = parser(text))
            return date;
    }
    return std::nullopt;
}

} // namespace FlowDateParsing

decoding::DateCoding flowFlexibleISO()
{
    decoding::DateCoding coding;
    coding.parseText = [](const QString &text) { return FlowDateParsing::parse(text); };
    return coding;
}

} // namespace qs
