#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qs {

// The remembered Tabroom login, a Keychain item per application user.
class TabroomCredentialStore {
public:
    // "tabroomRememberedLogin.<key>", or the unscoped name without a user id.
    static QString account(const std::optional<QString> &uid);
    static bool deleteData(const QString &account);
    // The stored login bytes, none when absent or unreadable.
    static std::optional<QByteArray> load(const std::optional<QString> &uid);

    TabroomCredentialStore() = delete;
};

} // namespace qs
