#pragma once

#include "research/ScopedSessionAccount.h"

#include <QString>

namespace qs {

// The OpenCaselist session of the application user, a Keychain item
// "openCaselistSession.<key>". Main thread.
class OpenCaselistAccount : public ScopedSessionAccount {
    Q_OBJECT
public:
    OpenCaselistAccount();

    static OpenCaselistAccount &shared();

    static QString storageAccount(const QString &uid);
    static QString explicitSignOutKey(const QString &uid);
};

} // namespace qs
