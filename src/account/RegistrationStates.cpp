#include "account/RegistrationStates.h"

#include "account/BiometricCredentialStore.h"
#include "account/LoginState.h"
#include "account/PasswordStrength.h"
#include "core/AuthManager.h"
#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"

namespace qs {

// ---- sign-up ----

SignupState::SignupState(QObject *parent)
    : QObject(parent)
    , keepSignedIn(readKeepSignedIn())
    , rememberCredentials(BiometricCredentialStore::biometricsAvailable())
{
}

bool SignupState::isValidForm() const
{
    return !email.isEmpty() && !password.isEmpty() && password == confirmPassword
        && passwordstrength::perceivedLength(password) >= 6 && termsAccepted;
}

std::optional<QString> SignupState::confirmPasswordError() const
{
    if (confirmPassword.isEmpty() || confirmPassword == password)
        return std::nullopt;
    return QStringLiteral("Passwords don't match");
}

void SignupState::setEmail(const QString &value)
{
    if (!fieldsEditable())
        return;
    email = value;
    emit changed();
}

void SignupState::setPassword(const QString &value)
{
    if (!fieldsEditable())
        return;
    password = value;
    emit changed();
}

void SignupState::setConfirmPassword(const QString &value)
{
    if (!fieldsEditable())
        return;
    confirmPassword = value;
    emit changed();
}

void SignupState::setTermsAccepted(bool value)
{
    if (!fieldsEditable())
        return;
    termsAccepted = value;
    emit changed();
}

void SignupState::performSignup()
{
    if (!isValidForm() || isLoading)
        return;
    isLoading = true;
    errorMessage.reset();
    challengeEmail = email;
    challengePassword = password;
    emit changed();
    // Sent exactly as typed; only the e-mail address leaves the device here.
    runRequest(QPointer<SignupState>(this), email);
}

void SignupState::backFromCode()
{
    registrationChallenge.reset();
    awaitingCode = false;
    challengeEmail.clear();
    challengePassword.clear();
    emit changed();
}

QCoro::Task<void> SignupState::runRequest(QPointer<SignupState> self, QString email)
{
    auto pending = VeruRazaraz::shared().requestRegistration(email);
    auto [challenge, message] = co_await pending;
    if (!self)
        co_return;
    self->isLoading = false;
    if (challenge) {
        self->registrationChallenge = *challenge;
        self->awaitingCode = true;
    } else {
        // The view slides the error row in.
        self->errorMessage = message.value_or(QStringLiteral("Couldn't start registration."));
    }
    emit self->changed();
}

// ---- registration code ----

RegisterVerifyState::RegisterVerifyState(QString email, QString password, RegistrationChallenge challenge,
                                         bool persistSession, QObject *parent)
    : EmailCodeState(parent)
    , email(std::move(email))
    , password(std::move(password))
    , challenge(std::move(challenge))
    , persistSession(persistSession)
{
}

QString RegisterVerifyState::subtitle() const
{
    if (email.isEmpty())
        return QStringLiteral("Enter the code we emailed you to finish creating your account.");
    return QStringLiteral("We emailed a code to ") + email
        + QStringLiteral(". Enter it to finish creating your account.");
}

void RegisterVerifyState::startVerify(const QString &code)
{
    runVerify(QPointer<RegisterVerifyState>(this), code);
}

void RegisterVerifyState::startResend()
{
    runResend(QPointer<RegisterVerifyState>(this));
}

QCoro::Task<void> RegisterVerifyState::runVerify(QPointer<RegisterVerifyState> self, QString code)
{
    auto pending = VeruRazaraz::shared().verifyRegistration(self->email, self->password, self->challenge, code,
                                                            self->persistSession);
    Result<QString> token = co_await pending;
    if (!self)
        co_return;
    if (token) {
        self->verifiedToken = *token;
    } else {
        self->isLoading = false;
        self->isError = true;
        self->message = token.error().description;
    }
    emit self->changed();
}

QCoro::Task<void> RegisterVerifyState::runResend(QPointer<RegisterVerifyState> self)
{
    auto pending = VeruRazaraz::shared().resendRegistration(self->challenge);
    auto [accepted, message] = co_await pending;
    if (!self)
        co_return;
    self->resendFinished(accepted, message);
}

// ---- profile setup ----

const QList<ProfileSetupState::AccentOption> &ProfileSetupState::accentOptions()
{
    return accentPalette();
}

QString ProfileSetupState::cleanDisplayName(const QString &raw)
{
    return raw.trimmed().left(kDisplayNameLimit).trimmed();
}

ProfileSetupState::ProfileSetupState(AuthManager &authManager, QString token, QObject *parent)
    : QObject(parent)
    , m_auth(&authManager)
    , m_token(std::move(token))
{
}

void ProfileSetupState::finishSetup()
{
    if (!canSubmit())
        return;
    isLoading = true;
    errorMessage.reset();
    emit changed();
    QPointer<ProfileSetupState> self(this);
    const QString accent = selectedAccentID;
    VeruRazaraz::shared().updateUserProfile(
        cleanDisplayName(displayName), ProfilePhotoUpdate::unchanged(),
        [self, accent](bool saved, std::optional<QString> message) {
            dispatch::toMain(self.data(), [self, accent, saved, message] {
                if (!self)
                    return;
                // The accent is sent whatever the profile save gave; its
                // answer is not looked at.
                VeruRazaraz::shared().updateAppearancePreferences(
                    accent, QStringLiteral("Home"), [self, saved, message](bool) {
                        dispatch::toMain(self.data(), [self, saved, message] {
                            if (!self)
                                return;
                            if (saved) {
                                completeSignIn(self);
                                return;
                            }
                            self->isLoading = false;
                            self->errorMessage = message.value_or(QStringLiteral("Failed to save profile."));
                            emit self->changed();
                        });
                    });
            });
        });
}

void ProfileSetupState::continueWithoutProfile()
{
    if (isLoading)
        return;
    isLoading = true;
    errorMessage.reset();
    emit changed();
    completeSignIn(QPointer<ProfileSetupState>(this));
}

QCoro::Task<void> ProfileSetupState::completeSignIn(QPointer<ProfileSetupState> self)
{
    if (self->m_auth) {
        auto entering = self->m_auth->establishSessionFromLogin(self->m_token);
        co_await entering;
    }
    if (!self)
        co_return;
    // No credential is kept for biometric sign-in here; clear what an older
    // build may have left.
    BiometricCredentialStore::clear();
    self->isLoading = false;
    self->completed = true;
    emit self->changed();
    emit self->signInCompleted();
}

} // namespace qs
