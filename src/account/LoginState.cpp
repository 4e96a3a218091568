#include "account/LoginState.h"

#include "core/AuthManager.h"
#include "core/VeruRazaraz.h"
#include "platform/UserDefaults.h"

namespace qs {

bool readKeepSignedIn()
{
    return UserDefaults::standard().boolValue(QStringLiteral("quillstoneKeepSignedIn"), true);
}

LoginState::LoginState(AuthManager &authManager, QObject *parent)
    : QObject(parent)
    , keepSignedIn(readKeepSignedIn())
    , m_auth(&authManager)
{
}

void LoginState::revealPasswordField()
{
    focusedField = Field::Password;
    emit focusRequested(Field::Password);
}

void LoginState::handleEmailContinue()
{
    if (!password.isEmpty())
        performLogin();
    else
        revealPasswordField();
}

void LoginState::performLogin()
{
    if (isLoading)
        return;
    isLoading = true;
    errorMessage.reset();
    appealToken.reset();
    emit changed();
    // The fields are sent exactly as typed: no trimming, no change of case.
    runLogin(QPointer<LoginState>(this), email, password, keepSignedIn);
}

void LoginState::setRoute(Route value)
{
    // motion: the page moves in from 14 points below while fading in (0.32 s ease-out).
    route = value;
    emit changed();
}

void LoginState::setShowSecurityVerify(bool show)
{
    showSecurityVerify = show;
    emit changed();
}

QCoro::Task<void> LoginState::runLogin(QPointer<LoginState> self, QString email, QString password, bool persist)
{
    auto pending = VeruRazaraz::shared().login(email, password, persist);
    Result<QString> result = co_await pending;
    if (!self)
        co_return;
    if (result) {
        if (!result->isEmpty() && self->m_auth) {
            auto entering = self->m_auth->establishSessionFromLogin(*result);
            co_await entering;
            if (!self)
                co_return;
        }
        // No credential is kept for biometric sign-in on this platform.
        self->isLoading = false;
        emit self->changed();
        co_return;
    }
    const Error &error = result.error();
    const QString slug = error.userInfoString(kErrorSlugKey);
    if (slug == QLatin1String("verification_required")) {
        self->showSecurityVerify = true;
    } else if (slug == QLatin1String("account_suspended")) {
        self->errorMessage = error.description; // the view slides the row in
        const QVariant token = error.userInfo.value(kAppealTokenKey);
        if (token.typeId() == QMetaType::QString && !token.toString().isEmpty())
            self->appealToken = token.toString();
        if (self->appealToken)
            self->route = Route::Appeal;
    } else {
        self->errorMessage = QStringLiteral("Login failed: ") + error.description;
    }
    self->isLoading = false;
    emit self->changed();
}

} // namespace qs
