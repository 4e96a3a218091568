#include "app/ThemeStore.h"

#include "platform/UserDefaults.h"

namespace qs {

ThemeStore &ThemeStore::shared()
{
    static ThemeStore instance;
    return instance;
}

QString ThemeStore::accentKey(const QString &uid)
{
    return QStringLiteral("quillstone.user.") + uid + QStringLiteral(".appearance.accentID");
}

QString ThemeStore::startupTabKey(const QString &uid)
{
    return QStringLiteral("quillstone.user.") + uid + QStringLiteral(".appearance.startupTab");
}

QString ThemeStore::pendingSyncKey(const QString &uid)
{
    return QStringLiteral("quillstone.user.") + uid + QStringLiteral(".appearance.pendingSync");
}

void ThemeStore::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    // Adopting the unscoped appearance keys of older versions is left to the
    // appearance work; no such keys exist on this platform yet.
    Q_UNUSED(legacyOwnerUID);
    auto &defaults = UserDefaults::standard();
    m_activeUserID = uid;
    m_accentID = defaults.string(accentKey(uid));
    m_startupTab = defaults.string(startupTabKey(uid));
    emit appearanceChanged();
}

void ThemeStore::wipeLocalData(const QString &uid)
{
    auto &defaults = UserDefaults::standard();
    defaults.remove(accentKey(uid));
    defaults.remove(startupTabKey(uid));
    defaults.remove(pendingSyncKey(uid));
}

} // namespace qs
