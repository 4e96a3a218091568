#pragma once

#include <QObject>
#include <QString>

namespace qs {

// Watches the user's pairings and asks the backend for opponent briefs. Its
// settings keys end in a digest of the account id, never the id itself.
class TabroomOpponentScout : public QObject {
    Q_OBJECT
public:
    static TabroomOpponentScout &shared();

    // First 16 bytes of SHA-256 of the trimmed id, as 32 hex digits.
    static QString safeKey(const QString &uid);
    static QString enabledKey(const QString &uid);
    static QString seenKey(const QString &uid);
    static QString cacheKey(const QString &uid);

    void resetForAccountChange();
    void wipeLocalData(const QString &uid);

signals:
    void stateReset();
};

} // namespace qs
