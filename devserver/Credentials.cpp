#include "Credentials.h"

#include "Json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include <sodium.h>

namespace qsdev {

namespace passwords {

bool initialize()
{
    return sodium_init() >= 0;
}

std::optional<QString> hash(const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return std::nullopt; // out of memory
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &password)
{
    const QByteArray hashText = stored.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(hashText.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

} // namespace passwords

QString randomHex(int bytes)
{
    QByteArray buffer(bytes, '\0');
    randombytes_buf(buffer.data(), size_t(buffer.size()));
    return QString::fromLatin1(buffer.toHex());
}

QString randomToken(int bytes)
{
    QByteArray buffer(bytes, '\0');
    randombytes_buf(buffer.data(), size_t(buffer.size()));
    return QString::fromLatin1(buffer.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out.append(QChar(u'0' + int(randombytes_uniform(10))));
    return out;
}

QString randomCodeCharacters(int count)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < count; ++i)
        out.append(QChar::fromLatin1(alphabet[randombytes_uniform(sizeof alphabet - 1)]));
    return out;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

namespace {

QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QString TokenSigner::sign(const QJsonObject &claims) const
{
    const QByteArray header = base64url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64url(compact(claims));
    const QByteArray input = header + '.' + payload;
    const QByteArray mac = QMessageAuthenticationCode::hash(input, m_key, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + base64url(mac));
}

std::optional<QJsonObject> TokenSigner::verify(const QString &token) const
{
    if (token.size() > 4096)
        return std::nullopt;
    const QByteArray bytes = token.toLatin1();
    if (QString::fromLatin1(bytes) != token)
        return std::nullopt;
    const QList<QByteArray> parts = bytes.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_key, QCryptographicHash::Sha256);
    const auto signature =
        QByteArray::fromBase64Encoding(parts[2], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != expected.size()
        || sodium_memcmp(signature.decoded.constData(), expected.constData(), size_t(expected.size())) != 0)
        return std::nullopt;
    const auto payload =
        QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return std::nullopt;
    const std::optional<QJsonObject> claims = parseObject(payload.decoded, 4);
    if (!claims)
        return std::nullopt;
    const std::optional<qint64> expiry = integerAt(*claims, QStringLiteral("exp"));
    if (!expiry || *expiry <= QDateTime::currentSecsSinceEpoch())
        return std::nullopt;
    return claims;
}

} // namespace qsdev
