#include "research/TabroomOpponentScout.h"

#include "platform/UserDefaults.h"

#include <QCryptographicHash>

namespace qs {

TabroomOpponentScout &TabroomOpponentScout::shared()
{
    static TabroomOpponentScout instance;
    return instance;
}

QString TabroomOpponentScout::safeKey(const QString &uid)
{
    const QByteArray digest = QCryptographicHash::hash(uid.trimmed().toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(16).toHex());
}

QString TabroomOpponentScout::enabledKey(const QString &uid)
{
    return QStringLiteral("quillstone.tabroom.opponentScout.enabled.") + safeKey(uid);
}

QString TabroomOpponentScout::seenKey(const QString &uid)
{
    return QStringLiteral("quillstone.tabroom.opponentScout.seen.") + safeKey(uid);
}

QString TabroomOpponentScout::cacheKey(const QString &uid)
{
    return QStringLiteral("quillstone.tabroom.opponentScout.cache.") + safeKey(uid);
}

void TabroomOpponentScout::resetForAccountChange()
{
    emit stateReset();
}

void TabroomOpponentScout::wipeLocalData(const QString &uid)
{
    auto &defaults = UserDefaults::standard();
    defaults.remove(enabledKey(uid));
    defaults.remove(seenKey(uid));
    defaults.remove(cacheKey(uid));
    resetForAccountChange();
}

} // namespace qs
