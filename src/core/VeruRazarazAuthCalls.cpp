#include "core/VeruRazaraz.h"

#include "platform/Crypto.h"
#include "platform/DeviceIdentity.h"
#include "platform/Json.h"

#include <QSysInfo>

namespace qs {
namespace {

const QString kLoginDomain = QStringLiteral("LoginError");
const QString kRegisterDomain = QStringLiteral("RegisterError");
const QString kSecurityDomain = QStringLiteral("SecurityVerifyError");
const QString kNetworkError = QStringLiteral("Network error — try again.");

// How a message call reads success from the status and the body.
enum MessageRule {
    // 200 and "status" not the boolean false; the message is the "error" text.
    StatusNotFalse,
    // Same success rule; failures map registration slugs to texts.
    StatusNotFalseRegistration,
    // 200 and "status" exactly true; success carries "message".
    StatusTrue,
    // 200 whatever "status" says; success carries "message".
    AppealRule,
};

std::optional<boost::json::object> bodyObject(const QByteArray &data)
{
    Result<boost::json::object> object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    return std::move(object.value());
}

bool statusIsFalse(const std::optional<boost::json::object> &body)
{
    if (!body)
        return false;
    const boost::json::value *status = body->if_contains("status");
    return status && status->is_bool() && !status->get_bool();
}

bool statusIsTrue(const std::optional<boost::json::object> &body)
{
    if (!body)
        return false;
    const boost::json::value *status = body->if_contains("status");
    return status && status->is_bool() && status->get_bool();
}

std::optional<QString> bodyString(const std::optional<boost::json::object> &body, std::string_view key)
{
    return body ? json::stringAt(*body, key) : std::nullopt;
}

boost::json::object registrationFields(const RegistrationChallenge &challenge)
{
    boost::json::object body;
    body["registration_id"] = json::toJson(challenge.id);
    body["registration_secret"] = json::toJson(challenge.secret);
    body["registration_protocol"] = 2;
    return body;
}

} // namespace

// ---- device fields ----

std::optional<QString> VeruRazaraz::deviceFingerprint()
{
    const QString identifier = deviceIdentifier();
    if (identifier.isEmpty())
        return std::nullopt;
    // Only a digest leaves the machine, never the identifier itself.
    return crypto::sha256Hex(identifier.toUtf8());
}

boost::json::object VeruRazaraz::deviceAuthFields() const
{
    boost::json::object fields;
    const QString name = QSysInfo::machineHostName();
    fields["device_name"] = json::toJson(name.isEmpty() ? QStringLiteral("Linux") : name);
    if (const std::optional<QString> fingerprint = deviceFingerprint())
        fields["device_id"] = json::toJson(*fingerprint);
    return fields;
}

// ---- transport for the account endpoints ----

QCoro::Task<Result<BoundedHTTPResult>> VeruRazaraz::sendAuthRequest(QString path,
                                                                   std::optional<boost::json::object> body)
{
    Result<UrlRequest> request = createURLRequest(path, QByteArrayLiteral("POST"), body);
    if (!request)
        co_return request.error();
    co_return co_await BoundedHTTPTransport::data(request.value(), responseByteLimit(request.value()),
                                                  errorReplyByteLimit);
}

// ---- calls that end in a session ----

QCoro::Task<Result<QString>> VeruRazaraz::performSessionCall(QString path, boost::json::object body,
                                                             bool persistSession, QString errorDomain)
{
    const AuthTransitionTicket ticket = beginAuthTransition();
    for (const auto &field : deviceAuthFields()) {
        if (!body.contains(field.key()))
            body[field.key()] = field.value();
    }
    Result<UrlRequest> request = createURLRequest(path, QByteArrayLiteral("POST"), body);
    if (!request)
        co_return request.error();
    Result<BoundedHTTPResult> reply = co_await BoundedHTTPTransport::data(
        request.value(), responseByteLimit(request.value()), errorReplyByteLimit);
    if (!reply)
        co_return reply.error();
    if (reply->response.statusCode <= 0)
        co_return Error(errorDomain, -1, QStringLiteral("Invalid response type"));
    Result<ParsedAuthResponse> parsed = parseAuthAPIResponse(reply->data, reply->response.statusCode, errorDomain);
    if (!parsed)
        co_return parsed.error();
    if (!parsed->idToken || parsed->idToken->isEmpty())
        co_return Error(errorDomain, -1, QStringLiteral("Server did not return a session token."));
    Status installed = installAuthenticatedSession(*parsed->idToken, parsed->deviceSession, persistSession, ticket);
    if (!installed)
        co_return installed.error();
    co_return *parsed->idToken;
}

QCoro::Task<Result<QString>> VeruRazaraz::login(QString email, QString password, bool persistSession)
{
    boost::json::object body;
    body["email"] = json::toJson(email);
    body["password"] = json::toJson(password);
    co_return co_await performSessionCall(QStringLiteral("/login"), std::move(body), persistSession, kLoginDomain);
}

QCoro::Task<Result<QString>> VeruRazaraz::verifyRegistration(QString email, QString password,
                                                             RegistrationChallenge challenge, QString code,
                                                             bool persistSession)
{
    boost::json::object body = registrationFields(challenge);
    body["email"] = json::toJson(email);
    body["password"] = json::toJson(password);
    body["code"] = json::toJson(code);
    co_return co_await performSessionCall(QStringLiteral("/register_verify"), std::move(body), persistSession,
                                          kRegisterDomain);
}

QCoro::Task<Result<QString>> VeruRazaraz::completeSecurityVerification(QString email, QString password, QString code,
                                                                       bool persistSession)
{
    boost::json::object body;
    body["email"] = json::toJson(email);
    body["password"] = json::toJson(password);
    body["code"] = json::toJson(code);
    co_return co_await performSessionCall(QStringLiteral("/security/verify"), std::move(body), persistSession,
                                          kSecurityDomain);
}

// ---- calls that report a message ----

QCoro::Task<std::pair<std::optional<RegistrationChallenge>, std::optional<QString>>>
VeruRazaraz::requestRegistration(QString email)
{
    boost::json::object body;
    body["email"] = json::toJson(email);
    body["age_confirmed"] = true;
    body["registration_protocol"] = 2;
    Result<BoundedHTTPResult> reply = co_await sendAuthRequest(QStringLiteral("/register_request"), std::move(body));
    if (!reply || reply->response.statusCode <= 0)
        co_return std::pair{std::nullopt, std::optional<QString>(kNetworkError)};
    const std::optional<boost::json::object> object = bodyObject(reply->data);
    if (reply->response.statusCode == 200 && object && !statusIsFalse(object)) {
        const std::optional<QString> id = bodyString(object, "registration_id");
        const std::optional<QString> secret = bodyString(object, "registration_secret");
        if (id && !id->isEmpty() && secret && !secret->isEmpty())
            co_return std::pair{std::optional<RegistrationChallenge>(RegistrationChallenge{*id, *secret}),
                                std::optional<QString>()};
    }
    const QString slug = bodyString(object, "error").value_or(QStringLiteral("Couldn't start registration."));
    co_return std::pair{std::nullopt, std::optional<QString>(userFacingAuthError(slug))};
}

QCoro::Task<std::pair<bool, std::optional<QString>>>
VeruRazaraz::performMessageCall(QString path, std::optional<boost::json::object> body, int rule, QString fallback)
{
    Result<BoundedHTTPResult> reply = co_await sendAuthRequest(path, std::move(body));
    if (!reply || reply->response.statusCode <= 0)
        co_return std::pair{false, std::optional<QString>(kNetworkError)};
    const bool is200 = reply->response.statusCode == 200;
    const std::optional<boost::json::object> object = bodyObject(reply->data);
    switch (rule) {
    case StatusNotFalse:
    case StatusNotFalseRegistration: {
        if (is200 && !statusIsFalse(object))
            co_return std::pair{true, std::optional<QString>()};
        const QString text = bodyString(object, "error").value_or(fallback);
        co_return std::pair{false, std::optional<QString>(rule == StatusNotFalseRegistration
                                                              ? userFacingAuthError(text) : text)};
    }
    case StatusTrue:
        if (is200 && statusIsTrue(object))
            co_return std::pair{true, bodyString(object, "message")};
        co_return std::pair{false, std::optional<QString>(bodyString(object, "error").value_or(fallback))};
    case AppealRule:
    default: {
        if (is200)
            co_return std::pair{true, bodyString(object, "message")};
        const std::optional<QString> message = bodyString(object, "message");
        if (message && !message->isEmpty())
            co_return std::pair{false, message};
        if (bodyString(object, "error") == QStringLiteral("rate_limited"))
            co_return std::pair{false, std::optional<QString>(
                                           QStringLiteral("Too many attempts. Please wait a bit and try again."))};
        co_return std::pair{false, std::optional<QString>(fallback)};
    }
    }
}

QCoro::Task<std::pair<bool, std::optional<QString>>> VeruRazaraz::resendRegistration(RegistrationChallenge challenge)
{
    co_return co_await performMessageCall(QStringLiteral("/register_resend"), registrationFields(challenge),
                                          StatusNotFalseRegistration, QStringLiteral("Couldn't resend the code."));
}

QCoro::Task<std::pair<bool, std::optional<QString>>> VeruRazaraz::submitAppeal(QString token, QString message)
{
    boost::json::object body;
    body["token"] = json::toJson(token);
    body["message"] = json::toJson(message);
    co_return co_await performMessageCall(QStringLiteral("/appeal"), std::move(body), AppealRule,
                                          QStringLiteral("Couldn't submit the appeal — try again."));
}

QCoro::Task<std::pair<bool, std::optional<QString>>> VeruRazaraz::requestSecurityVerification(QString email,
                                                                                             QString password)
{
    boost::json::object body;
    body["email"] = json::toJson(email);
    body["password"] = json::toJson(password);
    co_return co_await performMessageCall(QStringLiteral("/security/verify_request"), std::move(body), StatusTrue,
                                          QStringLiteral("Couldn't send the code — try again."));
}

QCoro::Task<std::pair<bool, std::optional<QString>>> VeruRazaraz::verifyEmailCode(QString code)
{
    boost::json::object body;
    body["code"] = json::toJson(code);
    co_return co_await performMessageCall(QStringLiteral("/verify_email"), std::move(body), StatusNotFalse,
                                          QStringLiteral("Couldn't verify the code."));
}

QCoro::Task<std::pair<bool, std::optional<QString>>> VeruRazaraz::resendVerificationCode()
{
    co_return co_await performMessageCall(QStringLiteral("/resend_verification"), std::nullopt, StatusNotFalse,
                                          QStringLiteral("Couldn't resend the code."));
}

QCoro::Task<std::pair<bool, std::optional<QString>>> VeruRazaraz::validateSessionToken(QString token)
{
    boost::json::object body;
    body["token"] = json::toJson(token);
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/validate_token"), QByteArrayLiteral("POST"), body);
    if (!request)
        co_return std::pair{false, std::optional<QString>()};
    Result<BoundedHTTPResult> reply = co_await performRequestAwaitable(request.value());
    if (!reply)
        co_return std::pair{false, std::optional<QString>()};
    Result<TokenValidationResponse> decoded = TokenValidationResponse::decode(reply->data);
    if (!decoded)
        co_return std::pair{false, std::optional<QString>()};
    co_return std::pair{decoded->valid, decoded->user_id};
}

} // namespace qs
