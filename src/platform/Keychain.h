#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qs {

namespace KeychainError {
inline const QString Domain = QStringLiteral("QSKeychainErrorDomain");
enum Code : int {
    // No keyring, a locked one, or access refused: the item may well exist.
    Unavailable = 1,
    // The keyring answered with some other failure.
    Failed = 2,
};
} // namespace KeychainError

// Generic-password items addressed by service and account. The application
// stores its items under `Keychain::Service`.
//
// Backends: the Secret Service (through qtkeychain) in the application; an
// in-memory store after useMemoryBackendForTesting() (tests/support/TestHome
// selects it for every test).
// When the Secret Service is missing altogether the process logs it once
// and keeps what it writes in memory only, for this run; secrets are never
// written to a file.
//
// Calls block until the keyring answers and may come from any thread. The
// Secret Service is driven from a worker thread of its own, so the caller's
// event loop is never re-entered.
class Keychain {
public:
    static inline const QString Service = QStringLiteral("Quillstone");

    enum class Backend { SecretService, Memory };

    // The item's bytes, no value when there is no such item, or an error
    // when the keyring cannot tell (never "no item" in that case).
    static Result<std::optional<QByteArray>> read(const QString &service, const QString &account);
    // Creates or replaces the item.
    static Status write(const QString &service, const QString &account, const QByteArray &bytes);
    // Deletes the item; a missing item counts as deleted.
    static Status remove(const QString &service, const QString &account);

    static Backend backend();

    // A fresh, empty in-memory store for what follows.
    static void useMemoryBackendForTesting();
    // The in-memory store answers every call with Unavailable while set, as a
    // locked keyring would.
    static void setMemoryBackendUnavailableForTesting(bool unavailable);
    // Back to the Secret Service, forgetting an earlier "missing" verdict.
    static void useSecretServiceForTesting();

    Keychain() = delete;
};

} // namespace qs
