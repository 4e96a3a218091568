#pragma once

namespace qs {

// The stored credential of biometric sign-in: a Keychain item
// "biometricCredentials" and two settings keys describing it.
class BiometricCredentialStore {
public:
    // Removes the credential and its settings keys.
    static void clear();

    BiometricCredentialStore() = delete;
};

} // namespace qs
