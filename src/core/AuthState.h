#pragma once

#include <QMetaType>
#include <QString>

namespace qs {

// Whether a user is signed in. The root view routes on it: a loading screen
// while checking, the signed-in screens, the welcome screen, the offline
// screen, or an error screen.
struct AuthState {
    enum class Kind {
        // Validation is running; nothing may be shown as signed in yet.
        Checking,
        // A session is active for `userId` (online or restored offline).
        Authenticated,
        // No usable session; the user must sign in.
        Unauthenticated,
        // No usable session and no usable network.
        Offline,
        // An error to show with `message`.
        Error,
    };

    Kind kind = Kind::Checking;
    QString userId;  // Authenticated only
    QString message; // Error only

    static AuthState checking() { return {}; }
    static AuthState authenticated(QString userId) { return {Kind::Authenticated, std::move(userId), {}}; }
    static AuthState unauthenticated() { return {Kind::Unauthenticated, {}, {}}; }
    static AuthState offline() { return {Kind::Offline, {}, {}}; }
    static AuthState error(QString message) { return {Kind::Error, {}, std::move(message)}; }

    bool isChecking() const { return kind == Kind::Checking; }
    bool isAuthenticated() const { return kind == Kind::Authenticated; }

    bool operator==(const AuthState &) const = default;
};

} // namespace qs

Q_DECLARE_METATYPE(qs::AuthState)
