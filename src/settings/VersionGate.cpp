#include "VersionGate.h"

#include "core/BoundedHTTPTransport.h"
#include "core/Constants.h"
#include "platform/Json.h"
#include "platform/Safety.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <limits>

#ifndef QS_BUILD_NUMBER
#define QS_BUILD_NUMBER "0"
#endif
#ifndef QS_SHORT_VERSION
#define QS_SHORT_VERSION ""
#endif

namespace qs {

namespace {

const QString kDownloadPageKey = QStringLiteral("QSReleaseDownloadPage");
const QString kDefaultDownloadPage = QStringLiteral("https://quillstone.app/download");

QString textAt(const boost::json::object &object, std::string_view key)
{
    return json::stringAt(object, key).value_or(QString());
}

// A whole JSON number within 64 bits; a string, a fraction or anything out
// of range is 0.
qint64 wholeNumberAt(const boost::json::object &object, std::string_view key)
{
    const auto *value = object.if_contains(key);
    if (!value)
        return 0;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64()) {
        const auto unsignedValue = value->get_uint64();
        return unsignedValue <= quint64(std::numeric_limits<qint64>::max()) ? qint64(unsignedValue) : 0;
    }
    if (value->is_double()) {
        const double number = value->get_double();
        // 2^63 itself is out of range, so the bound is exclusive.
        if (std::isfinite(number) && std::floor(number) == number && number >= -9223372036854775808.0
            && number < 9223372036854775808.0)
            return qint64(number);
    }
    return 0;
}

// The first `limit` user-perceived characters of `text`.
QString firstGraphemes(const QString &text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

} // namespace

std::optional<ReleaseGateInfo> ReleaseGateInfo::decode(const QByteArray &body)
{
    auto parsed = json::parseObject(body);
    if (!parsed)
        return std::nullopt;
    const boost::json::object &object = parsed.value();
    ReleaseGateInfo info;
    info.latestVersion = textAt(object, "latestVersion");
    info.latestBuild = wholeNumberAt(object, "latestBuild");
    info.minSupportedBuild = wholeNumberAt(object, "minSupportedBuild");
    info.downloadUrl = textAt(object, "downloadUrl");
    info.releaseNotesUrl = textAt(object, "releaseNotesUrl");
    info.message = json::stringAt(object, "message");
    return info;
}

namespace VersionGate {

qint64 parseBuildNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    int start = 0;
    if (trimmed.front() == QLatin1Char('+') || trimmed.front() == QLatin1Char('-'))
        start = 1;
    if (start == trimmed.size())
        return 0;
    for (int i = start; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < QLatin1Char('0') || trimmed.at(i) > QLatin1Char('9'))
            return 0;
    }
    // toLongLong refuses values outside 64 bits; it does not take a "+".
    bool ok = false;
    const qint64 value = (start == 1 && trimmed.front() == QLatin1Char('+') ? trimmed.mid(1) : trimmed).toLongLong(&ok);
    return ok ? value : 0;
}

QString shortVersionFrom(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("\u2014");
}

qint64 currentBuild()
{
    return parseBuildNumber(QStringLiteral(QS_BUILD_NUMBER));
}

QString currentShortVersion()
{
    const QString version = QStringLiteral(QS_SHORT_VERSION);
    return shortVersionFrom(version.isEmpty() ? std::nullopt : std::optional<QString>(version));
}

VersionGateDecision decide(qint64 clientBuild, qint64 latestBuild, qint64 minSupportedBuild)
{
    if (clientBuild < 1)
        return VersionGateDecision::current;
    if (clientBuild < minSupportedBuild)
        return VersionGateDecision::blocked;
    if (clientBuild < latestBuild)
        return VersionGateDecision::updateAvailable;
    return VersionGateDecision::current;
}

VersionGateDecision decide(qint64 clientBuild, const ReleaseGateInfo &info)
{
    return decide(clientBuild, info.latestBuild, info.minSupportedBuild);
}

QString forcedUpdateExplanation(const ReleaseGateInfo &info)
{
    if (info.message) {
        const QString trimmed = info.message->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    const QString target = info.latestVersion.isEmpty() ? QStringLiteral("a newer version")
                                                        : QStringLiteral("version ") + info.latestVersion;
    return QStringLiteral("This version of Quillstone is no longer supported. ") + QStringLiteral("Please update to ")
           + target + QStringLiteral(" to keep working.");
}

QString runningVersionLine()
{
    return QStringLiteral("You\u2019re on version ") + currentShortVersion() + QStringLiteral(" (")
           + QString::number(currentBuild()) + QStringLiteral(").");
}

QString updateBannerBody(const ReleaseGateInfo &info)
{
    const QString trimmed = info.message.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        return firstGraphemes(trimmed, 400);
    const QString lead = info.latestVersion.isEmpty() ? QStringLiteral("A newer version")
                                                      : QStringLiteral("Version ") + info.latestVersion;
    return lead + QStringLiteral(" of Quillstone is ready to install.");
}

} // namespace VersionGate

VersionGateModel &VersionGateModel::shared()
{
    static auto *model = new VersionGateModel;
    return *model;
}

VersionGateModel::VersionGateModel(QObject *parent)
    : QObject(parent)
    , m_dismissedBuild(UserDefaults::standard().integer(kDismissedBuildKey, 0))
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

std::optional<ReleaseGateInfo> VersionGateModel::updateNotice() const
{
    if (m_decision != VersionGateDecision::updateAvailable || !m_info || m_dismissedBuild >= m_info->latestBuild)
        return std::nullopt;
    return m_info;
}

bool VersionGateModel::isOutOfDate() const
{
    return m_decision == VersionGateDecision::updateAvailable || m_decision == VersionGateDecision::blocked;
}

std::optional<ReleaseGateInfo> VersionGateModel::outOfDateInfo() const
{
    return isOutOfDate() ? m_info : std::nullopt;
}

QCoro::Task<void> VersionGateModel::refreshIfNeeded(bool force)
{
    if (!force && m_lastFetch) {
        // A clock set back gives a negative age: still too soon.
        if (m_lastFetch->secsTo(m_now()) < kMinimumIntervalSeconds)
            co_return;
    }
    auto refreshing = refresh();
    co_await refreshing;
}

QCoro::Task<void> VersionGateModel::refresh()
{
    QUrl url(APIConfig::baseURL() + QStringLiteral("/app_version"));
    if (!url.isValid())
        co_return;
    QUrlQuery query;
    // The backend keeps one release record per platform.
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("linux"));
    url.setQuery(query);
    if (!url.isValid())
        co_return;
    // Sent as it stands: no session, no development key, nothing cached.
    UrlRequest request(url);
    request.method = "GET";
    request.timeoutSeconds = 15;
    request.removeHeader("X-Quillstone-Dev-Key");
    QPointer<VersionGateModel> self(this);
    auto fetching = BoundedHTTPTransport::data(request, kSuccessByteLimit, kErrorByteLimit);
    const Result<BoundedHTTPResult> reply = co_await fetching;
    if (!self || !reply || reply->response.statusCode != 200)
        co_return;
    const auto info = ReleaseGateInfo::decode(reply->data);
    if (!info)
        co_return;
    self->apply(*info);
}

void VersionGateModel::apply(const ReleaseGateInfo &info)
{
    m_lastFetch = m_now();
    m_info = info;
    m_decision = VersionGate::decide(m_clientBuild.value_or(VersionGate::currentBuild()), info);
    emit changed();
}

void VersionGateModel::dismissUpdateNotice()
{
    if (!m_info || m_info->latestBuild < 1)
        return;
    UserDefaults::standard().set(kDismissedBuildKey, m_info->latestBuild);
    m_dismissedBuild = m_info->latestBuild;
    emit changed();
}

namespace ReleaseLink {

QString resolve(const QString &address)
{
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty())
        return trimmed;
    return UserDefaults::standard().string(kDownloadPageKey).value_or(kDefaultDownloadPage);
}

void open(const QString &address)
{
    const QUrl url(resolve(address), QUrl::StrictMode);
    if (url.isValid())
        safety::openExternalUrl(url);
}

} // namespace ReleaseLink

} // namespace qs
