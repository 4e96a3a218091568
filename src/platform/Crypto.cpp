#include "Crypto.h"

#include <QUuid>

#include <limits>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace qs::crypto {

namespace {

constexpr int kKeyLength = 32;
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;

Error error(ErrorCode code, const QString &what) { return Error(ErrorDomain, code, what); }

const unsigned char *bytes(QByteArrayView v)
{
    // OpenSSL wants a non-null pointer even for empty input.
    static const unsigned char empty = 0;
    return v.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(v.data());
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct KdfCtxDeleter {
    void operator()(EVP_KDF_CTX *c) const { EVP_KDF_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, KdfCtxDeleter>;

std::shared_ptr<evp_pkey_st> wrap(EVP_PKEY *key) { return std::shared_ptr<evp_pkey_st>(key, EVP_PKEY_free); }

} // namespace

QByteArray sha256(QByteArrayView data)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes(data), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &length,
                   EVP_sha256(), nullptr) != 1)
        qFatal("SHA-256 failed in the crypto library");
    return out;
}

QString sha256Hex(QByteArrayView data) { return QString::fromLatin1(sha256(data).toHex()); }

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    QByteArray out(32, Qt::Uninitialized);
    size_t length = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, bytes(key), size_t(key.size()), bytes(data),
                   size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()), &length)
        || length != 32)
        qFatal("HMAC-SHA256 failed in the crypto library");
    return out;
}

Result<QByteArray> hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, int length)
{
    if (length < 1 || length > 255 * 32)
        return error(InvalidParameter, QStringLiteral("HKDF output length %1 is out of range.").arg(length));
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        return error(LibraryFailure, QStringLiteral("HKDF is not available."));
    KdfCtx ctx(EVP_KDF_CTX_new(kdf));
    EVP_KDF_free(kdf);
    if (!ctx)
        return error(LibraryFailure, QStringLiteral("HKDF context could not be created."));

    char digest[] = "SHA256";
    OSSL_PARAM params[5];
    int n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>(bytes(ikm)),
                                                    size_t(ikm.size()));
    if (!salt.isEmpty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char *>(bytes(salt)),
                                                        size_t(salt.size()));
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<unsigned char *>(bytes(info)),
                                                    size_t(info.size()));
    params[n] = OSSL_PARAM_construct_end();

    QByteArray out(length, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), size_t(length), params) != 1)
        return error(LibraryFailure, QStringLiteral("HKDF derivation failed."));
    return out;
}

QByteArray randomBytes(qsizetype count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), int(count)) != 1)
        qFatal("The secure random generator failed");
    return out;
}

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString uuidLowercase() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// X25519 ---------------------------------------------------------------------

X25519PrivateKey X25519PrivateKey::generate()
{
    auto raw = fromRawRepresentation(randomBytes(kKeyLength));
    if (!raw)
        qFatal("X25519 key generation failed");
    return raw.value();
}

Result<X25519PrivateKey> X25519PrivateKey::fromRawRepresentation(QByteArrayView raw)
{
    if (raw.size() != kKeyLength)
        return error(InvalidKey, QStringLiteral("An X25519 private key has 32 bytes, not %1.").arg(raw.size()));
    EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(raw), size_t(raw.size()));
    if (!key)
        return error(InvalidKey, QStringLiteral("The X25519 private key was refused."));
    return X25519PrivateKey(wrap(key));
}

QByteArray X25519PrivateKey::rawRepresentation() const
{
    QByteArray out(kKeyLength, Qt::Uninitialized);
    size_t length = size_t(out.size());
    if (EVP_PKEY_get_raw_private_key(m_key.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1)
        qFatal("X25519 private key export failed");
    return out;
}

QByteArray X25519PrivateKey::publicKey() const
{
    QByteArray out(kKeyLength, Qt::Uninitialized);
    size_t length = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1)
        qFatal("X25519 public key export failed");
    return out;
}

Result<QByteArray> X25519PrivateKey::sharedSecret(QByteArrayView peerPublicKey) const
{
    if (peerPublicKey.size() != kKeyLength)
        return error(InvalidKey, QStringLiteral("An X25519 public key has 32 bytes, not %1.").arg(peerPublicKey.size()));
    auto peer = wrap(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey),
                                                 size_t(peerPublicKey.size())));
    if (!peer)
        return error(InvalidKey, QStringLiteral("The X25519 public key was refused."));
    PkeyCtx ctx(EVP_PKEY_CTX_new(m_key.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1)
        return error(InvalidKey, QStringLiteral("X25519 key agreement could not start."));
    QByteArray out(kKeyLength, Qt::Uninitialized);
    size_t length = size_t(out.size());
    // OpenSSL fails the derivation when the result is all zeros, i.e. the
    // peer sent a low-order point.
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1
        || length != size_t(kKeyLength))
        return error(InvalidKey, QStringLiteral("X25519 key agreement failed."));
    return out;
}

// AES-256-GCM ----------------------------------------------------------------

Result<AesGcmSealedBox> AesGcmSealedBox::fromCombined(QByteArrayView combined)
{
    if (combined.size() < kNonceLength + kTagLength)
        return error(InvalidParameter, QStringLiteral("A sealed box has at least 28 bytes."));
    AesGcmSealedBox box;
    box.nonce = combined.first(kNonceLength).toByteArray();
    box.ciphertext = combined.sliced(kNonceLength, combined.size() - kNonceLength - kTagLength).toByteArray();
    box.tag = combined.last(kTagLength).toByteArray();
    return box;
}

Result<AesGcmSealedBox> aesGcmSeal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView associatedData,
                                   QByteArrayView nonce)
{
    if (key.size() != kKeyLength)
        return error(InvalidKey, QStringLiteral("An AES-256 key has 32 bytes, not %1.").arg(key.size()));
    if (!nonce.isEmpty() && nonce.size() != kNonceLength)
        return error(InvalidParameter, QStringLiteral("An AES-GCM nonce has 12 bytes, not %1.").arg(nonce.size()));
    if (plaintext.size() > std::numeric_limits<int>::max() - kTagLength)
        return error(InvalidParameter, QStringLiteral("The plaintext is too large to seal."));

    AesGcmSealedBox box;
    box.nonce = nonce.isEmpty() ? randomBytes(kNonceLength) : nonce.toByteArray();
    box.ciphertext = QByteArray(plaintext.size(), Qt::Uninitialized);
    box.tag = QByteArray(kTagLength, Qt::Uninitialized);

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    const auto failed = [] { return error(LibraryFailure, QStringLiteral("AES-GCM sealing failed.")); };
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(box.nonce)) != 1)
        return failed();
    if (!associatedData.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(associatedData), int(associatedData.size())) != 1)
        return failed();
    if (!plaintext.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(box.ciphertext.data()), &len,
                             bytes(plaintext), int(plaintext.size()))
               != 1)
        return failed();
    unsigned char tail[16];
    if (EVP_EncryptFinal_ex(ctx.get(), tail, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, box.tag.data()) != 1)
        return failed();
    return box;
}

Result<QByteArray> aesGcmOpen(QByteArrayView key, const AesGcmSealedBox &box, QByteArrayView associatedData)
{
    if (key.size() != kKeyLength)
        return error(InvalidKey, QStringLiteral("An AES-256 key has 32 bytes, not %1.").arg(key.size()));
    if (box.nonce.size() != kNonceLength || box.tag.size() != kTagLength)
        return error(InvalidParameter, QStringLiteral("The sealed box has a malformed nonce or tag."));

    QByteArray out(box.ciphertext.size(), Qt::Uninitialized);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    const auto failed = [] { return error(LibraryFailure, QStringLiteral("AES-GCM opening failed.")); };
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(box.nonce)) != 1)
        return failed();
    if (!associatedData.isEmpty()
        && EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(associatedData), int(associatedData.size())) != 1)
        return failed();
    if (!box.ciphertext.isEmpty()
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len, bytes(box.ciphertext),
                             int(box.ciphertext.size()))
               != 1)
        return failed();
    QByteArray tag = box.tag;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1)
        return failed();
    unsigned char tail[16];
    if (EVP_DecryptFinal_ex(ctx.get(), tail, &len) != 1) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return error(AuthenticationFailed, QStringLiteral("The sealed data could not be authenticated."));
    }
    return out;
}

} // namespace qs::crypto
