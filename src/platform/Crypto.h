#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_pkey_st;

namespace qs::crypto {

inline const QString ErrorDomain = QStringLiteral("QSCryptoErrorDomain");
enum ErrorCode : int {
    InvalidKey = 1,        // wrong length or not a usable key
    InvalidParameter = 2,  // nonce, output length, sealed-box layout
    AuthenticationFailed = 3,
    LibraryFailure = 4,
};

// SHA-256 (FIPS 180-4): the 32-byte digest, or 64 lower-case hex digits.
QByteArray sha256(QByteArrayView data);
QString sha256Hex(QByteArrayView data);

// HMAC-SHA256 (RFC 2104): 32 bytes.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// HKDF-SHA256 (RFC 5869), extract then expand. An empty salt means a salt
// of 32 zero bytes. `length` is 1 to 8160 bytes.
Result<QByteArray> hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, int length);

// Bytes from the system's secure generator (RAND_bytes). Aborts the process
// if the generator fails: weak randomness is never handed out.
QByteArray randomBytes(qsizetype count);

// A random (version 4) UUID, upper-case without braces, as Foundation
// prints it: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
QString uuid();
QString uuidLowercase();

// An X25519 key-agreement private key (RFC 7748). Copies share the key.
class X25519PrivateKey {
public:
    // A fresh key from the secure generator.
    static X25519PrivateKey generate();
    // From the 32-byte raw form.
    static Result<X25519PrivateKey> fromRawRepresentation(QByteArrayView raw);

    QByteArray rawRepresentation() const;
    // The raw 32-byte public key, as sent to a peer.
    QByteArray publicKey() const;
    // X25519 with a peer's raw 32-byte public key. Refuses keys of the wrong
    // length and low-order points (an all-zero shared secret).
    Result<QByteArray> sharedSecret(QByteArrayView peerPublicKey) const;

private:
    explicit X25519PrivateKey(std::shared_ptr<evp_pkey_st> key) : m_key(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> m_key;
};

// AES-256-GCM (NIST SP 800-38D) with a 12-byte nonce and a 16-byte tag.
struct AesGcmSealedBox {
    QByteArray nonce;
    QByteArray ciphertext;
    QByteArray tag;

    // nonce || ciphertext || tag, the layout peers exchange.
    QByteArray combined() const { return nonce + ciphertext + tag; }
    static Result<AesGcmSealedBox> fromCombined(QByteArrayView combined);
};

// Seals with a 32-byte key. Without a nonce a fresh random one is used; a
// given nonce must be 12 bytes and never reused with the same key.
Result<AesGcmSealedBox> aesGcmSeal(QByteArrayView key, QByteArrayView plaintext,
                                   QByteArrayView associatedData = {}, QByteArrayView nonce = {});
// The plaintext, or AuthenticationFailed for a wrong key, nonce, tag,
// associated data or any changed byte.
Result<QByteArray> aesGcmOpen(QByteArrayView key, const AesGcmSealedBox &box,
                              QByteArrayView associatedData = {});

} // namespace qs::crypto
