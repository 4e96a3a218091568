#pragma once

#include "platform/Result.h"
#include "team/TeamFlowFormat.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qs {

// The team's shared debate formats for the signed-in account, kept in
// <support root>/accounts/<account folder>/team_formats.json as
// {"ownerUID": ..., "formats": [...]}. Everything but deleteData runs on the
// main thread.
class TeamFormatStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxFormats = 64;
    static constexpr qint64 kMaxFileBytes = 524288;
    static constexpr qint64 kFreshSeconds = 300;

    static TeamFormatStore &shared();

    static Result<QString> formatsFile(const QString &uid);

    const QList<TeamFlowFormat> &formats() const { return m_formats; }
    bool isLoading() const { return m_isLoading; }
    bool isStale() const { return m_isStale; }
    std::optional<QString> loadedUID() const { return m_loadedUID; }

    // Restores the account's copy when the signed-in user changed, then
    // fetches unless a fetch succeeded under 300 s ago (force skips that) or
    // one is running. Returns at once.
    void load(bool force);
    // Replaces the format with the same id in place, or puts it first (the
    // list then keeps its first 64); saves the account's copy.
    void upsertLocally(const TeamFlowFormat &format);
    // Forgets the list and the user and fences off a running fetch.
    void clear();
    // Clears the list when `uid` is the loaded user, then deletes the file
    // (a missing one counts as deleted).
    QCoro::Task<bool> deleteData(QString uid);

    void setClockForTesting(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void formatsChanged();
    void loadingChanged();

private:
    void restoreFromDisk(const QString &uid);
    void persist(const QString &uid);
    void applyReply(qint64 generation, const QString &uid, std::optional<QList<TeamFlowFormat>> list,
                    std::optional<QString> message);
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }

    QList<TeamFlowFormat> m_formats;
    bool m_isLoading = false;
    bool m_isStale = false;
    std::optional<QDateTime> m_lastLoaded;
    bool m_inFlight = false;
    qint64 m_generation = 0;
    std::optional<QString> m_loadedUID;
    std::function<QDateTime()> m_now;
};

} // namespace qs
