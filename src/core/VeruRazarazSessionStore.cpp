#include "core/VeruRazaraz.h"

#include "core/LocalCacheManager.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDebug>
#include <QStringDecoder>

namespace qs {
namespace {

const QString kAuthTokenAccount = QStringLiteral("authToken");
const QString kDeviceSessionAccount = QStringLiteral("deviceSession");

std::optional<QString> utf8String(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> normalizedEmail(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString email = value->trimmed().toLower();
    if (email.isEmpty() || email.toUtf8().size() > 320)
        return std::nullopt;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == email.size() - 1)
        return std::nullopt;
    return email;
}

} // namespace

// ---- Keychain items ----

std::optional<QByteArray> VeruRazaraz::keychainRead(const QString &account)
{
    Result<std::optional<QByteArray>> read = Keychain::read(Keychain::Service, account);
    if (!read) {
        qWarning().noquote() << "⚠️ Keychain read failed for" << account << "-" << read.error().description;
        return std::nullopt;
    }
    return read.value();
}

bool VeruRazaraz::keychainUpsert(const QString &account, const QByteArray &data)
{
    return Keychain::write(Keychain::Service, account, data).ok();
}

bool VeruRazaraz::keychainDelete(const QString &account)
{
    return Keychain::remove(Keychain::Service, account).ok();
}

bool VeruRazaraz::saveAuthTokenToKeychain(const QString &token)
{
    if (!keychainUpsert(kAuthTokenAccount, token.toUtf8()))
        return false;
    UserDefaults::standard().remove(forceReauthDefaultsKey);
    return true;
}

std::optional<QString> VeruRazaraz::getAuthTokenFromKeychain() const
{
    return utf8String(keychainRead(kAuthTokenAccount));
}

bool VeruRazaraz::deleteAuthTokenFromKeychain()
{
    return keychainDelete(kAuthTokenAccount);
}

void VeruRazaraz::beginVolatileSessionLocked(const QString &token)
{
    // A persisted token left behind would be restored at the next launch;
    // the flag hides it until a later save or delete succeeds.
    if (deleteAuthTokenFromKeychain())
        UserDefaults::standard().remove(forceReauthDefaultsKey);
    else
        UserDefaults::standard().set(forceReauthDefaultsKey, true);
    volatileAuthToken = token;
}

// ---- the current session ----

std::optional<QString> VeruRazaraz::currentSessionTokenLocked() const
{
    if (volatileAuthToken)
        return volatileAuthToken;
    if (UserDefaults::standard().boolValue(forceReauthDefaultsKey))
        return std::nullopt;
    return getAuthTokenFromKeychain();
}

std::optional<QString> VeruRazaraz::currentSessionToken() const
{
    std::lock_guard lock(volatileAuthTokenLock);
    return currentSessionTokenLocked();
}

std::optional<QString> VeruRazaraz::currentDeviceSessionLocked() const
{
    return utf8String(keychainRead(kDeviceSessionAccount));
}

std::optional<QString> VeruRazaraz::currentDeviceSession() const
{
    std::lock_guard lock(volatileAuthTokenLock);
    return currentDeviceSessionLocked();
}

quint64 VeruRazaraz::currentAuthSessionEpoch() const
{
    std::lock_guard lock(volatileAuthTokenLock);
    return authSessionEpoch;
}

QCoro::Task<std::optional<QString>> VeruRazaraz::getFreshAuthToken()
{
    co_return shared().currentSessionToken();
}

std::optional<QString> VeruRazaraz::getDeviceSession()
{
    return shared().currentDeviceSession();
}

// ---- sign-in installs ----

VeruRazaraz::AuthTransitionTicket VeruRazaraz::beginAuthTransition() const
{
    std::lock_guard lock(volatileAuthTokenLock);
    return AuthTransitionTicket{authSessionEpoch};
}

Status VeruRazaraz::installAuthenticatedSession(const QString &token, const std::optional<QString> &deviceSession,
                                                bool persistSession, AuthTransitionTicket ticket)
{
    std::lock_guard lock(volatileAuthTokenLock);
    if (authSessionEpoch != ticket.epoch)
        return staleAuthTransitionError();
    bool persisted = false;
    if (persistSession) {
        persisted = saveAuthTokenToKeychain(token);
        if (persisted)
            volatileAuthToken.reset();
    }
    if (!persisted)
        beginVolatileSessionLocked(token);
    storeDeviceSession(deviceSession);
    ++authSessionEpoch;
    return {};
}

void VeruRazaraz::storeDeviceSession(const std::optional<QString> &deviceSession)
{
    if (!deviceSession || deviceSession->isEmpty()) {
        deleteDeviceSession();
        return;
    }
    keychainUpsert(kDeviceSessionAccount, deviceSession->toUtf8());
}

void VeruRazaraz::deleteDeviceSession()
{
    keychainDelete(kDeviceSessionAccount);
}

// ---- token claims ----

std::optional<boost::json::object> VeruRazaraz::decodedJWTPayload(const QString &token)
{
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    QByteArray payload = pieces.at(1).toLatin1();
    if (QString::fromLatin1(payload) != pieces.at(1))
        return std::nullopt;
    payload.replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0)
        payload.append('=');
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    Result<boost::json::object> object = json::parseObject(decoded.decoded);
    if (!object)
        return std::nullopt;
    return std::move(object.value());
}

std::optional<QString> VeruRazaraz::getUserIdFromKeychain() const
{
    const std::optional<QString> token = currentSessionToken();
    if (!token)
        return std::nullopt;
    {
        std::lock_guard lock(uidMemoLock);
        if (uidMemoToken == token && uidMemoUID)
            return uidMemoUID;
    }
    const std::optional<boost::json::object> payload = decodedJWTPayload(*token);
    if (!payload)
        return std::nullopt;
    std::optional<QString> uid;
    for (const char *claim : {"user_id", "sub", "uid"}) {
        if (std::optional<QString> value = json::stringAt(*payload, claim)) {
            uid = std::move(value);
            break;
        }
    }
    if (!uid || uid->isEmpty())
        return std::nullopt;
    std::lock_guard lock(uidMemoLock);
    uidMemoToken = token;
    uidMemoUID = uid;
    return uid;
}

void VeruRazaraz::clearUIDMemo()
{
    std::lock_guard lock(uidMemoLock);
    uidMemoToken.reset();
    uidMemoUID.reset();
}

bool VeruRazaraz::isTokenExpired(const QString &token, double leeway) const
{
    const std::optional<boost::json::object> payload = decodedJWTPayload(token);
    if (!payload)
        return false;
    const boost::json::value *exp = payload->if_contains("exp");
    if (!exp || !exp->is_number())
        return false;
    const double expiry = exp->to_number<double>();
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return expiry - leeway <= now;
}

std::optional<QString> VeruRazaraz::currentUserEmail() const
{
    if (const std::optional<CachedUserProfile> cached = LocalCacheManager::shared().getCachedUserProfile()) {
        if (std::optional<QString> email = normalizedEmail(cached->email))
            return email;
    }
    const std::optional<QString> token = currentSessionToken();
    if (!token)
        return std::nullopt;
    const std::optional<boost::json::object> payload = decodedJWTPayload(*token);
    if (!payload)
        return std::nullopt;
    return normalizedEmail(json::stringAt(*payload, "email"));
}

QString VeruRazaraz::currentUserDisplayName() const
{
    for (const QString &key : {QStringLiteral("userDisplayName"), QStringLiteral("userName")}) {
        if (const std::optional<QString> stored = UserDefaults::standard().string(key)) {
            const QString trimmed = stored->trimmed();
            if (!trimmed.isEmpty() && trimmed.toLower() != QLatin1String("anonymous"))
                return trimmed;
        }
    }
    const std::optional<CachedUserProfile> cached = LocalCacheManager::shared().getCachedUserProfile();
    if (cached && cached->displayName) {
        const QString trimmed = cached->displayName->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (cached && cached->email) {
        const QStringList pieces = cached->email->split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            return pieces.first();
    }
    return QStringLiteral("Anonymous");
}

} // namespace qs
