#include "core/VeruRazaraz.h"

#include "core/Constants.h"

#include <QLocale>
#include <QRegularExpression>

namespace qs {
namespace {

const QString kRequestFailed = QStringLiteral("Request failed.");
const QString kRateLimited = QStringLiteral("Too many attempts. Please wait a minute and try again.");
const QString kNoSessionToken = QStringLiteral("Server did not return a session token.");

// Texts shared by session refusals and registration slugs.
std::optional<QString> registrationMessage(const QString &slug)
{
    static const QHash<QString, QString> messages = {
        {QStringLiteral("too_many_verification_emails"),
         QStringLiteral("Too many verification emails were requested. Please wait and try again.")},
        {QStringLiteral("registration_temporarily_unavailable"),
         QStringLiteral("Registration is temporarily unavailable. Please try again in a minute.")},
        {QStringLiteral("invalid_registration_challenge"),
         QStringLiteral("This registration challenge expired or was already used. Please start again.")},
        {QStringLiteral("resend_cooldown"), QStringLiteral("Please wait before requesting another code.")},
        {QStringLiteral("registration_protocol_required"),
         QStringLiteral("Update Quillstone and start registration again.")},
        {QStringLiteral("password_not_accepted"), QStringLiteral("Update Quillstone and start registration again.")},
        {QStringLiteral("development_access_required"),
         QStringLiteral("Development API access key missing. In Xcode, set the scheme environment variable "
                        "QUILLSTONE_DEV_ACCESS_KEY to the Workers/.development.secrets value, then relaunch.")},
        {QStringLiteral("development_access_not_configured"),
         QStringLiteral("Development API access key missing. In Xcode, set the scheme environment variable "
                        "QUILLSTONE_DEV_ACCESS_KEY to the Workers/.development.secrets value, then relaunch.")},
    };
    const auto it = messages.constFind(slug);
    if (it == messages.constEnd())
        return std::nullopt;
    return *it;
}

// The user's medium date style with a short time, in local time. Qt has no
// medium style, so the long date form loses its weekday and full month name.
QString mediumDateShortTime(const QDateTime &date)
{
    const QLocale locale = QLocale::system();
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*|[,\\s]*d{4}"));
    dateFormat.remove(weekday);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), dateFormat.trimmed()) + QStringLiteral(" ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QString suspensionMessage(const AuthAPIResponse &reply)
{
    const QString reason = reply.reason.value_or(QStringLiteral("a violation of our Terms of Service"));
    const QString closing = reply.appeal_token && !reply.appeal_token->isEmpty()
        ? QStringLiteral("You can submit an appeal right here in the app.")
        : QStringLiteral("Check your email for details and your personal appeal link.");
    if (reply.suspended_until) {
        if (const std::optional<QDateTime> until = FlowDateParsing::parse(*reply.suspended_until)) {
            return QStringLiteral("Your account is suspended until ") + mediumDateShortTime(*until)
                + QStringLiteral(".\nReason: ") + reason + QStringLiteral("\n\n") + closing;
        }
    }
    return QStringLiteral("Your account has been suspended.\nReason: ") + reason + QStringLiteral("\n\n") + closing;
}

QString friendly(const AuthAPIResponse &reply)
{
    const QString slug = reply.error.value_or(QString());
    if (slug.isEmpty())
        return kRequestFailed;
    if (slug == QLatin1String("rate_limited"))
        return kRateLimited;
    if (slug == QLatin1String("verification_required"))
        return QStringLiteral("We detected unusual account sharing activity. Verify this device to continue — "
                              "check your email for a verification code.");
    if (slug == QLatin1String("account_suspended"))
        return suspensionMessage(reply);
    return registrationMessage(slug).value_or(slug);
}

Error authError(const AuthAPIResponse &reply, int httpStatus, const QString &domain)
{
    QVariantMap info;
    if (reply.error && !reply.error->isEmpty())
        info.insert(kErrorSlugKey, *reply.error);
    if (reply.appeal_token && !reply.appeal_token->isEmpty())
        info.insert(kAppealTokenKey, *reply.appeal_token);
    return Error(domain, httpStatus, friendly(reply), info);
}

} // namespace

QString VeruRazaraz::userFacingAuthError(const QString &slug)
{
    return registrationMessage(slug).value_or(slug);
}

Result<VeruRazaraz::ParsedAuthResponse> VeruRazaraz::parseAuthAPIResponse(const QByteArray &data, int httpStatus,
                                                                          const QString &errorDomain)
{
    const bool ok2xx = httpStatus >= 200 && httpStatus <= 299;
    Result<AuthAPIResponse> decoded = AuthAPIResponse::decode(data);
    if (!decoded) {
        const QString text = ok2xx
            ? QStringLiteral("Unexpected response from server (not JSON). Check API URL and server status.")
            : QStringLiteral("Server error (HTTP %1). Response was not valid JSON.").arg(httpStatus);
        return Error(errorDomain, httpStatus, text);
    }
    const AuthAPIResponse &reply = decoded.value();
    if (reply.status) {
        if (*reply.status) {
            if (!reply.id_token || reply.id_token->isEmpty())
                return Error(errorDomain, -1, kNoSessionToken);
            if (!ok2xx)
                return authError(reply, httpStatus, errorDomain);
            return ParsedAuthResponse{true, reply.id_token, reply.device_session};
        }
        return authError(reply, httpStatus, errorDomain);
    }
    if (reply.error && !reply.error->isEmpty())
        return authError(reply, httpStatus, errorDomain);
    return Error(errorDomain, -1, QStringLiteral("Unexpected response format"));
}

} // namespace qs
