#include "account/BiometricCredentialStore.h"

#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include <QLoggingCategory>

namespace qs {

bool BiometricCredentialStore::save(const QString &, const QString &)
{
    return false;
}

std::optional<std::pair<QString, QString>> BiometricCredentialStore::load(const QString &)
{
    return std::nullopt;
}

void BiometricCredentialStore::clear()
{
    Status st = Keychain::remove(Keychain::Service, QStringLiteral("biometricCredentials"));
    if (!st)
        qWarning().noquote() << "⚠️ Biometric credential could not be removed:" << st.error().description;
    auto &defaults = UserDefaults::standard();
    defaults.remove(QStringLiteral("quillstoneBiometricEnabled"));
    defaults.remove(QStringLiteral("quillstoneBiometricEmailHint"));
}

} // namespace qs
