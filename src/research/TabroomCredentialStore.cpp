#include "research/TabroomCredentialStore.h"

#include "platform/Keychain.h"
#include "research/SafeKeyComponent.h"

namespace qs {

QString TabroomCredentialStore::account(const std::optional<QString> &uid)
{
    if (!uid || uid->isEmpty())
        return QStringLiteral("tabroomRememberedLogin");
    return QStringLiteral("tabroomRememberedLogin.") + safeKeyComponent(*uid);
}

bool TabroomCredentialStore::deleteData(const QString &account)
{
    return Keychain::remove(Keychain::Service, account).ok();
}

std::optional<QByteArray> TabroomCredentialStore::load(const std::optional<QString> &uid)
{
    auto stored = Keychain::read(Keychain::Service, account(uid));
    if (!stored || !stored->has_value())
        return std::nullopt;
    return **stored;
}

} // namespace qs
