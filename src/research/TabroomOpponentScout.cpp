#include "research/TabroomOpponentScout.h"

#include "core/VeruRazaraz.h"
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

void TabroomOpponentScout::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    emit isEnabledChanged(enabled);
}

void TabroomOpponentScout::activateUser(const QString &uid)
{
    if (m_activeUser == uid)
        return;
    m_activeUser = uid;
    setEnabled(UserDefaults::standard().boolValue(enabledKey(uid), false));
}

void TabroomOpponentScout::start(const QString &uid)
{
    activateUser(uid);
    if (!m_isEnabled || !VeruRazaraz::shared().currentSessionToken()) {
        stop();
        return;
    }
    // The pairing monitor builds on this flag; it runs for this generation.
    m_monitoring = true;
}

void TabroomOpponentScout::stop()
{
    m_monitoring = false;
}

void TabroomOpponentScout::resetForAccountChange()
{
    stop();
    ++m_generation;
    m_activeUser.reset();
    setEnabled(false);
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
