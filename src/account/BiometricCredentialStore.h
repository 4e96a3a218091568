#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace qs {

// The stored credential of biometric sign-in: a keychain item
// "biometricCredentials" and two settings keys describing it.
//
// Linux has no store that releases a secret only after the user proves
// presence: the Secret Service hands an item to any process of the same user
// once the keyring is unlocked. So this build never stores a password, never
// reports biometrics, and the screens hide the biometric path. clear() still
// removes anything an earlier build may have left.
class BiometricCredentialStore {
public:
    // Whether biometric owner authentication can be evaluated: never here.
    static bool biometricsAvailable() { return false; }
    // Refuses: a password is never stored for biometric sign-in.
    static bool save(const QString &email, const QString &password);
    // Nothing is ever stored, so nothing comes back.
    static std::optional<std::pair<QString, QString>> load(const QString &reason);
    // Removes the credential and its settings keys.
    static void clear();

    BiometricCredentialStore() = delete;
};

} // namespace qs
