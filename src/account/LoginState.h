#pragma once

#include "core/AuthManager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace qs {



// The sign-in screen without pixels: its fields, which page shows, the busy
// flag, the call it makes and how each refusal reads.
class LoginState : public QObject {
    Q_OBJECT
public:
    enum class Route { Login, Forgot, Appeal };
    enum class Field { None, Email, Password };

    explicit LoginState(AuthManager &authManager, QObject *parent = nullptr);

    QString email;
    QString password;
    // "quillstoneKeepSignedIn", true when absent; passed on as the session
    // persistence choice.
    bool keepSignedIn = true;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    std::optional<QString> appealToken;
    Route route = Route::Login;
    bool showSecurityVerify = false;
    Field focusedField = Field::Email;
    // Always false on Linux (see BiometricCredentialStore): the biometric
    // button and "OR" never show.
    bool biometricsAvailable = false;
    bool showsBiometricButton() const { return false; }

    AuthManager *authManager() const { return m_auth; }

    void revealPasswordField();
    // Signs in when a password was typed (any character counts), else moves
    // to the password field.
    void handleEmailContinue();
    void performLogin();
    void setRoute(Route route);
    void setShowSecurityVerify(bool show);

signals:
    void changed();
    void focusRequested(qs::LoginState::Field field);

private:
    static QCoro::Task<void> runLogin(QPointer<LoginState> self, QString email, QString password, bool persist);

    QPointer<AuthManager> m_auth;
};

// The settings key of the keep-signed-in choice; nothing writes it here.
bool readKeepSignedIn();

} // namespace qs
