#pragma once

#include "research/ScopedSessionAccount.h"

#include <QString>

namespace qs {

// The Tabroom session of the application user, a Keychain item
// "tabroomSession.<key>". Main thread. Sign-in and the API build on this.
class TabroomAccount : public ScopedSessionAccount {
    Q_OBJECT
public:
    TabroomAccount();

    static TabroomAccount &shared();

    static QString storageAccount(const QString &uid);
    static QString explicitSignOutKey(const QString &uid);

private:
    void resetAfterSignOut() override;
};

} // namespace qs
