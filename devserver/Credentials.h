#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qsdev {

// Passwords are stored only as libsodium Argon2id strings (salt and cost
// parameters inside the string).
namespace passwords {
bool initialize();
std::optional<QString> hash(const QString &password);
bool verify(const QString &stored, const QString &password);
} // namespace passwords

// Random text for ids, secrets and codes.
QString randomHex(int bytes);
QString randomToken(int bytes); // base64url, no padding
QString randomDigits(int count);
// Upper-case letters and digits, without the look-alikes 0, O, 1 and I.
QString randomCodeCharacters(int count);
QString sha256Hex(const QByteArray &bytes);

// Session tokens: JSON Web Tokens signed with HMAC-SHA256 under the key kept
// in the server's settings table. The client reads "user_id", "sub", "email"
// and "exp"; "sid" names the server-side session that sign-out ends.
class TokenSigner {
public:
    explicit TokenSigner(QByteArray key) : m_key(std::move(key)) {}

    QString sign(const QJsonObject &claims) const;
    // The claims of a token with a valid signature and an "exp" still in the
    // future; none otherwise.
    std::optional<QJsonObject> verify(const QString &token) const;

private:
    QByteArray m_key;
};

} // namespace qsdev
