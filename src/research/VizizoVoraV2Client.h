#pragma once

#include "platform/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// Client of the backend's Vizizo Vora mirror, bound to one account at a
// time. The entity calls and the on-disk entity cache build on the scope.
class VizizoVoraV2Client {
public:
    static VizizoVoraV2Client &shared();

    static inline const QString ErrorDomain = QStringLiteral("VizizoVoraV2Client.ClientError");
    enum ClientError : int {
        InvalidAccount = 1,
        AccountNotSignedIn = 2,
    };

    struct Scope {
        QString accountID;
        bool operator==(const Scope &) const = default;
    };

    // Binds the client to `accountID`, which must be bounded text and the
    // Keychain session's user id.
    QCoro::Task<Result<Scope>> activate(QString accountID);
    // Clears the scope when no session token exists.
    QCoro::Task<void> deactivateIfSessionIsAbsent();

    std::optional<Scope> activeScope() const { return m_scope; }

private:
    std::optional<Scope> m_scope;
};

} // namespace qs
