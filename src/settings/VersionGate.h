#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qs {

// The backend's release record (GET "/app_version"). Every field is read on
// its own: a missing, null or mistyped one takes its default.
struct ReleaseGateInfo {
    QString latestVersion;
    qint64 latestBuild = 0;
    qint64 minSupportedBuild = 0;
    QString downloadUrl;
    QString releaseNotesUrl;
    std::optional<QString> message;

    bool operator==(const ReleaseGateInfo &) const = default;

    // Nothing when the body is not JSON or its top level is not an object.
    static std::optional<ReleaseGateInfo> decode(const QByteArray &body);
};

enum class VersionGateDecision { current, updateAvailable, blocked };

namespace VersionGate {

// The running build's number and short version, from the build's own
// settings (QS_BUILD_NUMBER, the project version).
qint64 currentBuild();
QString currentShortVersion();

// The build-number text rule: trimmed, an optional sign and decimal digits
// only, within 64 bits; anything else is 0.
qint64 parseBuildNumber(const QString &text);
// The short version shown: the text unchanged, or "—" when there is none.
QString shortVersionFrom(const std::optional<QString> &text);

VersionGateDecision decide(qint64 clientBuild, qint64 latestBuild, qint64 minSupportedBuild);
VersionGateDecision decide(qint64 clientBuild, const ReleaseGateInfo &info);

// Texts of the forced-update screen and the update banner.
QString forcedUpdateExplanation(const ReleaseGateInfo &info);
QString runningVersionLine();
QString updateBannerBody(const ReleaseGateInfo &info);

} // namespace VersionGate

// Whether this build may still run and whether a newer one exists, from a
// release record fetched at most once a day while fetches succeed. Main
// thread only; views observe `changed`.
class VersionGateModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinimumIntervalSeconds = 86400;
    static constexpr qint64 kSuccessByteLimit = 65536;
    static constexpr qint64 kErrorByteLimit = 1048576;
    static inline const QString kDismissedBuildKey = QStringLiteral("QSDismissedReleaseNoticeBuild");

    static VersionGateModel &shared();

    // Tests make their own, with their own clock and build number.
    explicit VersionGateModel(QObject *parent = nullptr);
    void setClockForTesting(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setClientBuildForTesting(qint64 build) { m_clientBuild = build; }

    VersionGateDecision decision() const { return m_decision; }
    const std::optional<ReleaseGateInfo> &info() const { return m_info; }
    qint64 dismissedBuild() const { return m_dismissedBuild; }

    std::optional<ReleaseGateInfo> updateNotice() const;
    bool isOutOfDate() const;
    std::optional<ReleaseGateInfo> outOfDateInfo() const;

    // Never fails: a failed fetch changes nothing and the next call tries
    // again at once.
    QCoro::Task<void> refreshIfNeeded(bool force);
    QCoro::Task<void> refresh();
    void dismissUpdateNotice();

signals:
    void changed();

private:
    void apply(const ReleaseGateInfo &info);

    VersionGateDecision m_decision = VersionGateDecision::current;
    std::optional<ReleaseGateInfo> m_info;
    qint64 m_dismissedBuild = 0;
    std::optional<QDateTime> m_lastFetch;
    std::function<QDateTime()> m_now;
    std::optional<qint64> m_clientBuild;
};

namespace ReleaseLink {

// The address that open() hands to the browser: the trimmed address when
// it is https with a host, else the maker's download page (the setting
// "QSReleaseDownloadPage", with a built-in default).
QString resolve(const QString &address);
void open(const QString &address);

} // namespace ReleaseLink

} // namespace qs
