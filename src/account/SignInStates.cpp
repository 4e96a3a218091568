#include "account/SignInStates.h"

#include "account/PasswordStrength.h"
#include "core/AuthManager.h"
#include "core/BoundedClientIO.h"
#include "core/Constants.h"
#include "core/VeruRazaraz.h"
#include "platform/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace qs {

namespace {

// The first `limit` user-perceived characters of `text`.
QString firstGraphemes(const QString &text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        position = next;
        ++count;
    }
    return text.left(position);
}

} // namespace

// ---- security verification ----

SecurityVerifyState::SecurityVerifyState(AuthManager &authManager, QString email, QString password,
                                         bool persistSession, QObject *parent)
    : QObject(parent)
    , email(std::move(email))
    , persistSession(persistSession)
    , m_auth(&authManager)
    , m_password(std::move(password))
{
}

SecurityVerifyState::~SecurityVerifyState()
{
    // A sheet that goes away without a verified sign-in counts as cancelled.
    *m_cancelled = true;
}

QString SecurityVerifyState::normalizeCode(const QString &raw)
{
    QString out;
    for (char32_t c : raw.toUpper().toUcs4()) {
        if (out.size() >= 8)
            break;
        if (QChar::isLetterOrNumber(c))
            out += QString::fromUcs4(&c, 1);
    }
    // Eight characters, not eight UTF-16 units.
    return out.toUcs4().size() > 8 ? QString::fromUcs4(out.toUcs4().constData(), 8) : out;
}

QString SecurityVerifyState::explanation() const
{
    return QStringLiteral("We detected unusual account sharing activity and signed out all devices to protect your "
                          "account. Enter the verification code we emailed to ")
        + email + QStringLiteral(" to continue — other devices will stay signed out.");
}

void SecurityVerifyState::setCode(const QString &raw)
{
    code = normalizeCode(raw);
    emit changed();
}

void SecurityVerifyState::verify()
{
    if (!canVerify() || *m_cancelled)
        return;
    isWorking = true;
    errorMessage.reset();
    emit changed();
    runVerify(QPointer<SecurityVerifyState>(this), m_cancelled, m_auth, email, m_password, code, persistSession);
}

void SecurityVerifyState::resend()
{
    if (isWorking || *m_cancelled)
        return;
    isWorking = true;
    errorMessage.reset();
    emit changed();
    runResend(QPointer<SecurityVerifyState>(this), email, m_password);
}

void SecurityVerifyState::cancel()
{
    *m_cancelled = true;
    emit done();
}

QCoro::Task<void> SecurityVerifyState::runVerify(QPointer<SecurityVerifyState> self, std::shared_ptr<bool> cancelled,
                                                 QPointer<AuthManager> auth, QString email, QString password,
                                                 QString code, bool persist)
{
    VeruRazaraz &client = VeruRazaraz::shared();
    auto pending = client.completeSecurityVerification(email, password, code, persist);
    Result<QString> token = co_await pending;
    if (*cancelled) {
        // The user left the sheet: the session this call stored is not
        // wanted. Only that session is ended, never a newer one.
        if (token && client.currentSessionToken() == *token)
            client.logout();
        co_return;
    }
    if (!self)
        co_return;
    if (!token) {
        self->errorMessage = token.error().description;
        self->isWorking = false;
        emit self->changed();
        co_return;
    }
    if (auth) {
        auto entering = auth->establishSessionFromLogin(*token);
        co_await entering;
    }
    if (!self)
        co_return;
    emit self->done();
    self->isWorking = false;
    emit self->changed();
}

QCoro::Task<void> SecurityVerifyState::runResend(QPointer<SecurityVerifyState> self, QString email, QString password)
{
    auto pending = VeruRazaraz::shared().requestSecurityVerification(email, password);
    auto [sent, message] = co_await pending;
    if (!self)
        co_return;
    if (sent)
        self->statusMessage = message.value_or(QStringLiteral("Code sent — check your email."));
    else
        self->errorMessage = message.value_or(QStringLiteral("Couldn't send the code — try again."));
    self->isWorking = false;
    emit self->changed();
}

// ---- password reset ----

ForgotPasswordState::ForgotPasswordState(QString prefillEmail, QObject *parent)
    : QObject(parent)
    , email(std::move(prefillEmail))
{
}

bool ForgotPasswordState::canSubmit() const
{
    if (isLoading)
        return false;
    if (step == Step::RequestCode)
        return !email.isEmpty();
    return !code.isEmpty() && passwordstrength::perceivedLength(newPassword) >= 6;
}

void ForgotPasswordState::setCode(const QString &value)
{
    code = value.toUpper();
    emit changed();
}

void ForgotPasswordState::submit()
{
    if (!canSubmit())
        return;
    isLoading = true;
    message.reset();
    emit changed();
    if (step == Step::EnterCode)
        runReset(QPointer<ForgotPasswordState>(this), email, code, newPassword);
    else
        runRequest(QPointer<ForgotPasswordState>(this), email);
}

void ForgotPasswordState::startOver()
{
    step = Step::RequestCode;
    code.clear();
    newPassword.clear();
    message.reset();
    emit changed();
}

QCoro::Task<ForgotPasswordState::PostResult> ForgotPasswordState::postJSON(QString path, QVariantMap body)
{
    const QUrl url(APIConfig::baseURL() + path);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return PostResult{false, QStringLiteral("Bad server URL.")};
    UrlRequest request(url);
    request.method = "POST";
    request.timeoutSeconds = 60;
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
    // The new password is in the body: a redirect is an answer, never a
    // second trip.
    auto pending = BoundedClientIO::data(std::move(request), nullptr, 262144, BoundedClientIO::RedirectPolicy::Refuse);
    Result<BoundedClientIO::Reply> reply = co_await pending;
    if (!reply) {
        if (reply.error().domain == CancellationError::Domain)
            co_return PostResult{false, QStringLiteral("Request cancelled.")};
        co_return PostResult{false, QStringLiteral("Network error — try again.")};
    }
    PostResult result;
    Result<boost::json::object> object = json::parseObject(reply->body);
    if (object) {
        if (const boost::json::value *error = object->if_contains("error"); error && error->is_string()) {
            const boost::json::string &text = error->get_string();
            result.error = QString::fromUtf8(text.data(), qsizetype(text.size())).left(2048);
        }
        bool status = true;
        if (const boost::json::value *value = object->if_contains("status"); value && value->is_bool())
            status = value->get_bool();
        // Only a JSON object counts as an answer: an empty or garbled 200 is
        // not a reset.
        result.ok = reply->response.statusCode == 200 && status;
    }
    co_return result;
}

QCoro::Task<void> ForgotPasswordState::runRequest(QPointer<ForgotPasswordState> self, QString email)
{
    auto pending = postJSON(QStringLiteral("/request_password_reset"), {{QStringLiteral("email"), email}});
    PostResult result = co_await pending;
    if (!self)
        co_return;
    self->isLoading = false;
    if (result.ok) {
        self->isError = false;
        self->message = QStringLiteral("If that account exists, a reset code is on its way. Check your inbox.");
        self->step = Step::EnterCode;
    } else {
        self->isError = true;
        self->message = result.error.value_or(QStringLiteral("Couldn't request a reset code. Please try again."));
    }
    emit self->changed();
}

QCoro::Task<void> ForgotPasswordState::runReset(QPointer<ForgotPasswordState> self, QString email, QString code,
                                                QString password)
{
    auto pending = postJSON(QStringLiteral("/reset_password"), {{QStringLiteral("email"), email},
                                                                {QStringLiteral("code"), code},
                                                                {QStringLiteral("new_password"), password}});
    PostResult result = co_await pending;
    if (!self)
        co_return;
    self->isLoading = false;
    if (result.ok) {
        self->isError = false;
        self->finished = true;
        self->message = QStringLiteral("Password updated — you can sign in now.");
        QTimer::singleShot(1200, self.data(), [self] {
            if (self)
                emit self->backRequested();
        });
    } else {
        self->isError = true;
        self->message = result.error.value_or(QStringLiteral("Couldn't reset the password."));
    }
    emit self->changed();
}

// ---- appeal ----

AppealState::AppealState(QString email, QString token, std::optional<QString> suspensionNotice, QObject *parent)
    : QObject(parent)
    , email(std::move(email))
    , token(std::move(token))
    , suspensionNotice(std::move(suspensionNotice))
{
}

QString AppealState::noticeText() const
{
    const QString notice = suspensionNotice.value_or(QStringLiteral("Your account has been suspended."));
    return notice.section(QStringLiteral("\n\n"), 0, 0);
}

bool AppealState::canSubmit() const
{
    return !isWorking && passwordstrength::perceivedLength(message.trimmed()) >= kMinChars;
}

QString AppealState::counter() const
{
    return QString::number(passwordstrength::perceivedLength(message)) + u'/' + QString::number(kMaxChars);
}

void AppealState::setMessage(const QString &value)
{
    message = passwordstrength::perceivedLength(value) > kMaxChars ? firstGraphemes(value, kMaxChars) : value;
    emit changed();
}

void AppealState::openForm()
{
    step = Step::Form; // the view cross-fades from the notice to the form
    emit changed();
}

void AppealState::submit()
{
    if (!canSubmit())
        return;
    isWorking = true;
    errorMessage.reset();
    emit changed();
    runSubmit(QPointer<AppealState>(this), message.trimmed());
}

QCoro::Task<void> AppealState::runSubmit(QPointer<AppealState> self, QString text)
{
    auto pending = VeruRazaraz::shared().submitAppeal(self->token, text);
    auto [accepted, message] = co_await pending;
    if (!self)
        co_return;
    if (accepted)
        self->step = Step::Submitted;
    else
        self->errorMessage = message.value_or(QStringLiteral("Couldn't submit the appeal — try again."));
    self->isWorking = false;
    emit self->changed();
}

// ---- e-mail verification ----

VerifyEmailState::VerifyEmailState(AuthManager &authManager, QString email, QObject *parent)
    : EmailCodeState(parent)
    , email(std::move(email))
    , m_auth(&authManager)
{
}

QString VerifyEmailState::subtitle() const
{
    if (email.isEmpty())
        return QStringLiteral("Enter the code we emailed you to finish setting up your account.");
    return QStringLiteral("Enter the code we emailed to ") + email
        + QStringLiteral(" to finish setting up your account.");
}

void VerifyEmailState::startVerify(const QString &code)
{
    runVerify(QPointer<VerifyEmailState>(this), code);
}

void VerifyEmailState::startResend()
{
    runResend(QPointer<VerifyEmailState>(this));
}

void VerifyEmailState::signOut()
{
    if (m_auth)
        m_auth->signOut();
}

QCoro::Task<void> VerifyEmailState::runVerify(QPointer<VerifyEmailState> self, QString code)
{
    auto pending = VeruRazaraz::shared().verifyEmailCode(code);
    auto [accepted, message] = co_await pending;
    if (!self)
        co_return;
    self->isLoading = false;
    if (accepted) {
        self->isError = false;
        self->message = QStringLiteral("Email verified! Taking you in...");
        VeruRazaraz::shared().clearAllCache();
        if (self->m_auth)
            self->m_auth->loadUserProfile();
    } else {
        self->isError = true;
        self->message = message.value_or(QStringLiteral("Couldn't verify the code."));
    }
    emit self->changed();
}

QCoro::Task<void> VerifyEmailState::runResend(QPointer<VerifyEmailState> self)
{
    auto pending = VeruRazaraz::shared().resendVerificationCode();
    auto [accepted, message] = co_await pending;
    if (!self)
        co_return;
    self->resendFinished(accepted, message);
}

} // namespace qs
