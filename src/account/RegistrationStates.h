#pragma once

#include "account/EmailCodeState.h"
#include "core/AuthAPIResponse.h"
#include "platform/AccentPalette.h"

#include "core/AuthManager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace qs {



// The sign-up screen without pixels. A registration request freezes the
// e-mail address and password it was made for: the fields are read-only
// while it runs, and the code screen receives the frozen values, not
// whatever the fields hold by then.
class SignupState : public QObject {
    Q_OBJECT
public:
    explicit SignupState(QObject *parent = nullptr);

    QString email;
    QString password;
    QString confirmPassword;
    bool termsAccepted = false;
    bool keepSignedIn = true;
    bool rememberCredentials = false;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    bool awaitingCode = false;
    std::optional<RegistrationChallenge> registrationChallenge;
    // The values the challenge was issued for.
    QString challengeEmail;
    QString challengePassword;

    bool isValidForm() const;
    std::optional<QString> confirmPasswordError() const;
    // The fields accept edits only while no request runs.
    bool fieldsEditable() const { return !isLoading; }
    void setEmail(const QString &value);
    void setPassword(const QString &value);
    void setConfirmPassword(const QString &value);
    void setTermsAccepted(bool value);

    void performSignup();
    // The code screen's back action: the challenge is forgotten, the fields
    // stay as they were.
    void backFromCode();

signals:
    void changed();

private:
    static QCoro::Task<void> runRequest(QPointer<SignupState> self, QString email);
};

// The registration code screen and, once the code is accepted, the session
// token it hands to profile setup.
class RegisterVerifyState : public EmailCodeState {
    Q_OBJECT
public:
    RegisterVerifyState(QString email, QString password, RegistrationChallenge challenge, bool persistSession,
                        QObject *parent = nullptr);

    const QString email;
    const QString password;
    const RegistrationChallenge challenge;
    const bool persistSession;

    std::optional<QString> verifiedToken;

    QString subtitle() const;

protected:
    void startVerify(const QString &code) override;
    void startResend() override;

private:
    static QCoro::Task<void> runVerify(QPointer<RegisterVerifyState> self, QString code);
    static QCoro::Task<void> runResend(QPointer<RegisterVerifyState> self);
};

// The last registration step: name and accent saved with the new session,
// then the session handed to AuthManager.
class ProfileSetupState : public QObject {
    Q_OBJECT
public:
    using AccentOption = PaletteAccent;
    static const QList<AccentOption> &accentOptions();
    // Display names are trimmed of white space (newlines included) and kept
    // to the backend's 160 characters.
    static QString cleanDisplayName(const QString &raw);
    static constexpr int kDisplayNameLimit = 160;

    ProfileSetupState(AuthManager &authManager, QString token, QObject *parent = nullptr);

    QString displayName;
    QString selectedAccentID = QStringLiteral("indigo");
    bool isLoading = false;
    std::optional<QString> errorMessage;
    bool completed = false;

    bool canSubmit() const { return !cleanDisplayName(displayName).isEmpty() && !isLoading; }
    void finishSetup();
    void continueWithoutProfile();

signals:
    void changed();
    void signInCompleted();

private:
    static QCoro::Task<void> completeSignIn(QPointer<ProfileSetupState> self);

    QPointer<AuthManager> m_auth;
    QString m_token;
};

} // namespace qs
