#include "FlowRooms.h"
#include "Json.h"
#include "Server.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QSqlQuery>
#include <QUrl>
#include <QtDebug>

namespace qsdev {
namespace {

const QString kStatus = QStringLiteral("status");
const QString kWrongCode = QStringLiteral("That code is not right. Check the latest code and try again.");
const QString kWrongPassword = QStringLiteral("Incorrect e-mail address or password.");

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Refusals of the account calls: "status" false, the slug or sentence the
// client shows under "error", and the sentence again under "message".
Reply refuse(int status, const QString &error, const QString &message = {})
{
    return failure(status, error, message.isEmpty() ? error : message, {{kStatus, false}});
}

Reply ok(QJsonObject body = {})
{
    body.insert(kStatus, true);
    return Reply{200, body};
}

// Trimmed and lower-cased; none unless it looks like an address.
std::optional<QString> normalizedEmail(const QJsonObject &body)
{
    const QString email = stringAt(body, QStringLiteral("email")).value_or(QString()).trimmed().toLower();
    const qsizetype at = email.indexOf(u'@');
    if (email.isEmpty() || utf8Size(email) > 320 || at <= 0 || at == email.size() - 1)
        return std::nullopt;
    return email;
}

// Codes go to the log instead of an e-mail; the test reads them from there.
void logCode(const QString &email, const QString &purpose, const QString &code)
{
    qInfo().noquote() << QStringLiteral("verification code for %1 (%2): %3").arg(email, purpose, code);
}

bool passwordAcceptable(const QString &password)
{
    const qint64 bytes = utf8Size(password);
    return password.size() >= 8 && bytes <= 1024;
}

} // namespace

// ---- registration ----

Reply DevServer::registerRequest(const Request &request)
{
    const QJsonObject &body = request.body;
    if (integerAt(body, QStringLiteral("registration_protocol")) != 2)
        return refuse(400, QStringLiteral("registration_protocol_required"));
    const std::optional<QString> email = normalizedEmail(body);
    if (!email)
        return refuse(400, QStringLiteral("Enter a valid e-mail address."));
    if (body.value(QStringLiteral("age_confirmed")) != QJsonValue(true))
        return refuse(400, QStringLiteral("Confirm your age to register."));
    if (m_store.scalar(QStringLiteral("SELECT 1 FROM users WHERE email = ?"), {*email}))
        return refuse(409, QStringLiteral("An account with this e-mail address already exists. Sign in instead."));
    const qint64 recent = m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE email = ? AND created_at > ?"),
                                         {*email, now() - 3600})
                              .value_or(0)
                              .toLongLong();
    if (recent >= limits::kMaxRegistrationsPerHour)
        return refuse(429, QStringLiteral("too_many_verification_emails"));

    const QString id = randomHex(16);
    const QString secret = randomToken(32);
    const QString code = randomDigits(6);
    if (!m_store.exec(QStringLiteral("INSERT INTO registrations(id, secret_hash, email, code, created_at, last_sent_at, "
                                     "expires_at) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                      {id, sha256Hex(secret.toUtf8()), *email, code, now(), now(), now() + limits::kCodeLifetimeSeconds}))
        return refuse(503, QStringLiteral("registration_temporarily_unavailable"));
    logCode(*email, QStringLiteral("registration"), code);
    return ok({{QStringLiteral("registration_id"), id},
               {QStringLiteral("registration_secret"), secret},
               {QStringLiteral("message"), QStringLiteral("We sent a verification code to %1.").arg(*email)}});
}

namespace {

struct Challenge {
    QString id;
    QString email;
    QString code;
    int attempts = 0;
    qint64 lastSentAt = 0;
};

std::optional<Challenge> challengeOf(Store &store, const QJsonObject &body)
{
    const QString id = stringAt(body, QStringLiteral("registration_id")).value_or(QString());
    const QString secret = stringAt(body, QStringLiteral("registration_secret")).value_or(QString());
    QSqlQuery query(store.db());
    if (id.isEmpty() || secret.isEmpty()
        || !store.run(query, QStringLiteral("SELECT email, code, attempts, last_sent_at, secret_hash FROM registrations "
                                            "WHERE id = ? AND expires_at > ?"),
                      {id, now()})
        || !query.next() || query.value(4).toString() != sha256Hex(secret.toUtf8()))
        return std::nullopt;
    return Challenge{id, query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(),
                     query.value(3).toLongLong()};
}

} // namespace

Reply DevServer::registerResend(const Request &request)
{
    if (integerAt(request.body, QStringLiteral("registration_protocol")) != 2)
        return refuse(400, QStringLiteral("registration_protocol_required"));
    const std::optional<Challenge> challenge = challengeOf(m_store, request.body);
    if (!challenge)
        return refuse(400, QStringLiteral("invalid_registration_challenge"));
    if (now() - challenge->lastSentAt < limits::kResendCooldownSeconds)
        return refuse(429, QStringLiteral("resend_cooldown"));
    const QString code = randomDigits(6);
    m_store.exec(QStringLiteral("UPDATE registrations SET code = ?, attempts = 0, last_sent_at = ?, expires_at = ? "
                                "WHERE id = ?"),
                 {code, now(), now() + limits::kCodeLifetimeSeconds, challenge->id});
    logCode(challenge->email, QStringLiteral("registration"), code);
    return ok();
}

Reply DevServer::registerVerify(const Request &request)
{
    const QJsonObject &body = request.body;
    if (integerAt(body, QStringLiteral("registration_protocol")) != 2)
        return refuse(400, QStringLiteral("registration_protocol_required"));
    const std::optional<Challenge> challenge = challengeOf(m_store, body);
    const std::optional<QString> email = normalizedEmail(body);
    if (!challenge || email != challenge->email || challenge->attempts >= limits::kMaxCodeAttempts)
        return refuse(400, QStringLiteral("invalid_registration_challenge"));
    if (stringAt(body, QStringLiteral("code")).value_or(QString()).trimmed() != challenge->code) {
        m_store.exec(QStringLiteral("UPDATE registrations SET attempts = attempts + 1 WHERE id = ?"), {challenge->id});
        return refuse(400, kWrongCode);
    }
    const QString password = stringAt(body, QStringLiteral("password")).value_or(QString());
    if (!passwordAcceptable(password))
        return refuse(400, QStringLiteral("Choose a password of at least 8 characters."));
    if (m_store.scalar(QStringLiteral("SELECT 1 FROM users WHERE email = ?"), {*email}))
        return refuse(409, QStringLiteral("An account with this e-mail address already exists. Sign in instead."));
    const std::optional<QString> hash = passwords::hash(password);
    if (!hash)
        return refuse(503, QStringLiteral("registration_temporarily_unavailable"));
    const QString userId = randomHex(16);
    if (!m_store.exec(QStringLiteral("INSERT INTO users(id, email, password_hash, email_verified, created_at) "
                                     "VALUES(?, ?, ?, 1, ?)"),
                      {userId, *email, *hash, now()}))
        return refuse(503, QStringLiteral("registration_temporarily_unavailable"));
    m_store.exec(QStringLiteral("DELETE FROM registrations WHERE email = ?"), {*email});
    qInfo().noquote() << "registered account" << userId << "for" << *email;
    return openSession(userId, *email, body);
}

// ---- sign-in ----

Reply DevServer::openSession(const QString &userId, const QString &email, const QJsonObject &body)
{
    const QString sessionId = randomHex(16);
    const QString deviceSession = randomToken(24);
    const qint64 issued = now();
    const qint64 expires = issued + limits::kSessionLifetimeSeconds;
    if (!m_store.exec(QStringLiteral("INSERT INTO sessions(id, user_id, device_session, device_name, device_id, "
                                     "created_at, expires_at) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                      {sessionId, userId, deviceSession,
                       stringAt(body, QStringLiteral("device_name")).value_or(QString()).left(200),
                       stringAt(body, QStringLiteral("device_id")).value_or(QString()).left(128), issued, expires}))
        return refuse(503, QStringLiteral("Sign-in is unavailable right now. Try again."));
    const QString token = m_signer->sign({{QStringLiteral("user_id"), userId},
                                          {QStringLiteral("sub"), userId},
                                          {QStringLiteral("email"), email},
                                          {QStringLiteral("sid"), sessionId},
                                          {QStringLiteral("iat"), issued},
                                          {QStringLiteral("exp"), expires}});
    return ok({{QStringLiteral("id_token"), token}, {QStringLiteral("device_session"), deviceSession}});
}

std::optional<QString> DevServer::checkedUserForPassword(const QJsonObject &body, Reply *refusal)
{
    const std::optional<QString> email = normalizedEmail(body);
    if (!email) {
        *refusal = refuse(401, kWrongPassword);
        return std::nullopt;
    }
    const qint64 failures =
        m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM sign_in_failures WHERE email = ? AND at > ?"),
                       {*email, now() - limits::kSignInFailureWindowSeconds})
            .value_or(0)
            .toLongLong();
    if (failures >= limits::kMaxSignInFailures) {
        *refusal = refuse(429, QStringLiteral("rate_limited"), QStringLiteral("Too many attempts. Wait a few minutes."));
        return std::nullopt;
    }
    QSqlQuery query(m_store.db());
    const QString password = stringAt(body, QStringLiteral("password")).value_or(QString());
    if (!m_store.run(query, QStringLiteral("SELECT id, password_hash FROM users WHERE email = ?"), {*email})
        || !query.next() || utf8Size(password) > 1024 || !passwords::verify(query.value(1).toString(), password)) {
        m_store.exec(QStringLiteral("INSERT INTO sign_in_failures(email, at) VALUES(?, ?)"), {*email, now()});
        *refusal = refuse(401, kWrongPassword);
        return std::nullopt;
    }
    m_store.exec(QStringLiteral("DELETE FROM sign_in_failures WHERE email = ?"), {*email});
    return query.value(0).toString();
}

Reply DevServer::login(const Request &request)
{
    Reply refusal;
    const std::optional<QString> userId = checkedUserForPassword(request.body, &refusal);
    if (!userId)
        return refusal;
    return openSession(*userId, *normalizedEmail(request.body), request.body);
}

namespace {

// Sends a fresh code for `purpose` unless one went out within the cooldown.
bool sendCode(Store &store, const QString &userId, const QString &email, const QString &purpose)
{
    const std::optional<QVariant> sentAt =
        store.scalar(QStringLiteral("SELECT sent_at FROM codes WHERE user_id = ? AND purpose = ?"), {userId, purpose});
    if (sentAt && now() - sentAt->toLongLong() < limits::kResendCooldownSeconds)
        return false;
    // The device check asks for an 8-character code of letters and digits;
    // the other purposes use six digits.
    const QString code = purpose == QLatin1String("security") ? randomCodeCharacters(8) : randomDigits(6);
    store.exec(QStringLiteral("INSERT INTO codes(user_id, purpose, code, attempts, sent_at, expires_at) "
                              "VALUES(?, ?, ?, 0, ?, ?) ON CONFLICT(user_id, purpose) DO UPDATE SET code = excluded.code, "
                              "attempts = 0, sent_at = excluded.sent_at, expires_at = excluded.expires_at"),
               {userId, purpose, code, now(), now() + limits::kCodeLifetimeSeconds});
    logCode(email, purpose, code);
    return true;
}

// True when `code` is the live code for `purpose`; used codes are removed.
bool takeCode(Store &store, const QString &userId, const QString &purpose, const QString &code)
{
    QSqlQuery query(store.db());
    if (!store.run(query, QStringLiteral("SELECT code, attempts FROM codes WHERE user_id = ? AND purpose = ? "
                                         "AND expires_at > ?"),
                   {userId, purpose, now()})
        || !query.next())
        return false;
    if (query.value(1).toInt() >= limits::kMaxCodeAttempts || query.value(0).toString() != code.trimmed()) {
        store.exec(QStringLiteral("UPDATE codes SET attempts = attempts + 1 WHERE user_id = ? AND purpose = ?"),
                   {userId, purpose});
        return false;
    }
    store.exec(QStringLiteral("DELETE FROM codes WHERE user_id = ? AND purpose = ?"), {userId, purpose});
    return true;
}

} // namespace

Reply DevServer::securityVerifyRequest(const Request &request)
{
    Reply refusal;
    const std::optional<QString> userId = checkedUserForPassword(request.body, &refusal);
    if (!userId)
        return refusal;
    if (!sendCode(m_store, *userId, *normalizedEmail(request.body), QStringLiteral("security")))
        return refuse(429, QStringLiteral("Please wait before requesting another code."));
    return ok({{QStringLiteral("message"), QStringLiteral("We sent a verification code to your e-mail address.")}});
}

Reply DevServer::securityVerify(const Request &request)
{
    Reply refusal;
    const std::optional<QString> userId = checkedUserForPassword(request.body, &refusal);
    if (!userId)
        return refusal;
    if (!takeCode(m_store, *userId, QStringLiteral("security"),
                  stringAt(request.body, QStringLiteral("code")).value_or(QString())))
        return refuse(400, kWrongCode);
    return openSession(*userId, *normalizedEmail(request.body), request.body);
}

// ---- profile photo ----

Reply DevServer::profilePhoto(const Request &request)
{
    // multipart/form-data with one part named "photo" holding a JPEG. The
    // client shows a refusal's "error" as it stands: it carries the sentence.
    QByteArray type;
    for (const auto &[key, value] : request.http.headers()) {
        if (key.compare("Content-Type", Qt::CaseInsensitive) == 0)
            type = value;
    }
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!type.startsWith(prefix))
        return failure(400, QStringLiteral("Send the photo as multipart/form-data."), QStringLiteral("Send the photo as multipart/form-data."));
    const QByteArray boundary = "--" + type.mid(prefix.size()).trimmed().replace('"', QByteArray());
    const QByteArray body = request.http.body();
    if (!body.startsWith(boundary + "\r\n"))
        return failure(400, QStringLiteral("The upload is not a multipart body."), QStringLiteral("The upload is not a multipart body."));
    const qsizetype headEnd = body.indexOf("\r\n\r\n", boundary.size());
    const qsizetype dataEnd = body.indexOf("\r\n" + boundary + "--", headEnd);
    if (headEnd < 0 || dataEnd < 0 || !body.mid(boundary.size(), headEnd - boundary.size()).contains("name=\"photo\""))
        return failure(400, QStringLiteral("The upload has no part named photo."), QStringLiteral("The upload has no part named photo."));
    const QByteArray jpeg = body.mid(headEnd + 4, dataEnd - headEnd - 4);
    if (jpeg.size() > limits::kPhotoBytes)
        return failure(413, QStringLiteral("The photo is larger than 5 MB."), QStringLiteral("The photo is larger than 5 MB."));
    if (!jpeg.startsWith("\xFF\xD8"))
        return failure(400, QStringLiteral("The photo must be a JPEG image."), QStringLiteral("The photo must be a JPEG image."));
    // Kept in the data folder; this server does not serve it back, so the
    // answer names an https address that only stands for it.
    QDir folder(m_dataFolder);
    if (!folder.mkpath(QStringLiteral("photos")))
        return failure(503, QStringLiteral("The photo could not be stored."), QStringLiteral("The photo could not be stored."));
    QSaveFile file(folder.filePath(QStringLiteral("photos/%1.jpg").arg(request.caller->userId)));
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
        return failure(503, QStringLiteral("The photo could not be stored."), QStringLiteral("The photo could not be stored."));
    qInfo().noquote() << "stored profile photo of" << request.caller->userId << jpeg.size() << "bytes";
    return Reply{200, {{QStringLiteral("photoUrl"),
                        QStringLiteral("https://photos.quillstone.invalid/%1/%2.jpg")
                            .arg(request.caller->userId, randomHex(8))}}};
}

// ---- password reset ----

Reply DevServer::requestPasswordReset(const Request &request)
{
    // The answer is the same whether or not the address has an account.
    const std::optional<QString> email = normalizedEmail(request.body);
    if (!email)
        return refuse(400, QStringLiteral("Enter a valid e-mail address."));
    if (const std::optional<QVariant> userId =
            m_store.scalar(QStringLiteral("SELECT id FROM users WHERE email = ?"), {*email}))
        sendCode(m_store, userId->toString(), *email, QStringLiteral("reset"));
    return ok();
}

Reply DevServer::resetPassword(const Request &request)
{
    const std::optional<QString> email = normalizedEmail(request.body);
    const std::optional<QVariant> userId =
        email ? m_store.scalar(QStringLiteral("SELECT id FROM users WHERE email = ?"), {*email}) : std::nullopt;
    if (!userId || !takeCode(m_store, userId->toString(), QStringLiteral("reset"),
                             stringAt(request.body, QStringLiteral("code")).value_or(QString())))
        return refuse(400, kWrongCode);
    const QString password = stringAt(request.body, QStringLiteral("new_password")).value_or(QString());
    if (!passwordAcceptable(password))
        return refuse(400, QStringLiteral("Choose a password of at least 8 characters."));
    const std::optional<QString> hash = passwords::hash(password);
    if (!hash)
        return refuse(503, QStringLiteral("Try again in a minute."));
    m_store.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {*hash, userId->toString()});
    // A new password ends every session of the account.
    m_store.exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {userId->toString()});
    m_store.exec(QStringLiteral("DELETE FROM sign_in_failures WHERE email = ?"), {*email});
    qInfo().noquote() << "password reset for" << *email;
    return ok();
}

Reply DevServer::appeal(const Request &)
{
    return refuse(404, QStringLiteral("not_found"),
                  QStringLiteral("There is nothing to appeal: the development backend never suspends accounts."));
}

Reply DevServer::validateToken(const Request &request)
{
    const QString token = stringAt(request.body, QStringLiteral("token")).value_or(QString());
    QString slug;
    const std::optional<Caller> caller = authenticate(token, &slug);
    if (!caller)
        return Reply{200, {{QStringLiteral("valid"), false}, {QStringLiteral("error"), slug}}};
    const std::optional<QJsonObject> claims = m_signer->verify(token);
    return Reply{200,
                 {{QStringLiteral("valid"), true},
                  {QStringLiteral("user_id"), caller->userId},
                  {QStringLiteral("email"), caller->email},
                  {QStringLiteral("exp"), claims ? claims->value(QStringLiteral("exp")) : QJsonValue()}}};
}

Reply DevServer::verifyEmail(const Request &request)
{
    const Caller &caller = *request.caller;
    if (m_store.scalar(QStringLiteral("SELECT email_verified FROM users WHERE id = ?"), {caller.userId})
            .value_or(0)
            .toInt())
        return ok();
    if (!takeCode(m_store, caller.userId, QStringLiteral("email"),
                  stringAt(request.body, QStringLiteral("code")).value_or(QString())))
        return refuse(400, kWrongCode);
    m_store.exec(QStringLiteral("UPDATE users SET email_verified = 1 WHERE id = ?"), {caller.userId});
    return ok();
}

Reply DevServer::resendVerification(const Request &request)
{
    const Caller &caller = *request.caller;
    if (m_store.scalar(QStringLiteral("SELECT email_verified FROM users WHERE id = ?"), {caller.userId})
            .value_or(0)
            .toInt())
        return ok({{QStringLiteral("message"), QStringLiteral("Your e-mail address is already verified.")}});
    if (!sendCode(m_store, caller.userId, caller.email, QStringLiteral("email")))
        return refuse(429, QStringLiteral("Please wait before requesting another code."));
    return ok();
}

Reply DevServer::logout(const Request &request)
{
    // Signing out with a session that already ended is still a success.
    if (request.caller) {
        m_store.exec(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {request.caller->sessionId});
        m_rooms->closeSession(request.caller->sessionId);
    }
    return ok();
}

// ---- profile ----

Reply DevServer::getProfile(const Request &request)
{
    QSqlQuery query(m_store.db());
    if (!m_store.run(query, QStringLiteral("SELECT display_name, photo_url, email, accent_id, startup_tab, email_verified "
                                           "FROM users WHERE id = ?"),
                     {request.caller->userId})
        || !query.next())
        return failure(404, QStringLiteral("not_found"), QStringLiteral("This account no longer exists."));
    QJsonObject profile;
    const auto put = [&](const char *key, int column) {
        if (!query.value(column).isNull())
            profile.insert(QString::fromLatin1(key), query.value(column).toString());
    };
    put("displayName", 0);
    put("photoUrl", 1);
    put("email", 2);
    put("accentID", 3);
    put("startupTab", 4);
    profile.insert(QStringLiteral("emailVerified"), query.value(5).toInt() != 0);
    // Nothing behind these features runs on one machine.
    profile.insert(QStringLiteral("isCoach"), false);
    for (const char *flag : {"tabroomEnabled", "opencaselistEnabled", "aiEnabled", "researchEnabled", "aiSearchEnabled"})
        profile.insert(QString::fromLatin1(flag), false);
    return Reply{200, profile};
}

Reply DevServer::updateProfile(const Request &request)
{
    const QJsonObject &body = request.body;
    const QString userId = request.caller->userId;
    const auto text = [&](const char *key, int maxCharacters, const char *column) -> std::optional<Reply> {
        const QString name = QString::fromLatin1(key);
        if (!body.contains(name))
            return std::nullopt;
        const QJsonValue value = body.value(name);
        if (value.isNull()) {
            m_store.exec(QStringLiteral("UPDATE users SET %1 = NULL WHERE id = ?").arg(QLatin1String(column)), {userId});
            return std::nullopt;
        }
        if (!value.isString() || value.toString().size() > maxCharacters)
            return failure(400, QStringLiteral("invalid_field"), QStringLiteral("\"%1\" is not acceptable.").arg(name));
        m_store.exec(QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(QLatin1String(column)),
                     {value.toString().trimmed(), userId});
        return std::nullopt;
    };
    if (body.contains(QStringLiteral("photoUrl")) && body.value(QStringLiteral("photoUrl")).isString()) {
        const QUrl url(body.value(QStringLiteral("photoUrl")).toString(), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https"))
            return failure(400, QStringLiteral("invalid_field"), QStringLiteral("The photo must be an https link."));
    }
    for (const auto &[key, size, column] : {std::tuple{"displayName", 160, "display_name"},
                                            std::tuple{"photoUrl", 2048, "photo_url"},
                                            std::tuple{"accentID", 64, "accent_id"},
                                            std::tuple{"startupTab", 64, "startup_tab"}}) {
        if (std::optional<Reply> refused = text(key, size, column))
            return *refused;
    }
    return ok();
}

Reply DevServer::deleteAccount(const Request &request)
{
    const QString userId = request.caller->userId;
    m_store.transaction();
    const bool done = m_store.exec(QStringLiteral("DELETE FROM share_codes WHERE owner_id = ?"), {userId})
        && m_store.exec(QStringLiteral("DELETE FROM flow_members WHERE owner_id = ? OR user_id = ?"), {userId, userId})
        && m_store.exec(QStringLiteral("DELETE FROM flows WHERE owner_id = ?"), {userId})
        && m_store.exec(QStringLiteral("DELETE FROM codes WHERE user_id = ?"), {userId})
        && m_store.exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {userId})
        && m_store.exec(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId});
    if (!done || !m_store.commit()) {
        m_store.rollback();
        return failure(500, QStringLiteral("deletion_failed"), QStringLiteral("The account could not be deleted."));
    }
    m_rooms->closeUser(userId);
    qInfo().noquote() << "deleted account" << userId;
    return ok();
}

} // namespace qsdev
