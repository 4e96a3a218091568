#include "platform/Crypto.h"

#include <QRegularExpression>
#include <QUuid>
#include <QtTest>

using namespace qs;
using namespace qs::crypto;

namespace {
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }
} // namespace

class TestCrypto : public QObject {
    Q_OBJECT

private slots:
    void sha256Vectors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QByteArray()
                               << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("abc") << QByteArray("abc")
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QTest::newRow("two blocks")
            << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
            << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    }
    void sha256Vectors()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, digest);
        QCOMPARE(sha256Hex(input), digest);
        QCOMPARE(sha256(input), QByteArray::fromHex(digest.toLatin1()));
    }

    // RFC 4231 cases 1, 2 and 6 (key longer than a block).
    void hmacVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("mac");
        QTest::newRow("case 1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                                << hex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
        QTest::newRow("case 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                                << hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        QTest::newRow("case 6") << QByteArray(131, '\xaa')
                                << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                                << hex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    }
    void hmacVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, mac);
        QCOMPARE(hmacSha256(key, data).toHex(), mac.toHex());
    }

    // RFC 5869 cases 1 and 3 (no salt, no info).
    void hkdfVectors_data()
    {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("okm");
        QTest::newRow("case 1") << QByteArray(22, '\x0b') << hex("000102030405060708090a0b0c")
                                << hex("f0f1f2f3f4f5f6f7f8f9")
                                << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                                       "34007208d5b887185865");
        QTest::newRow("case 3") << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
                                << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"
                                       "9d201395faa4b61a96c8");
    }
    void hkdfVectors()
    {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, okm);
        auto derived = hkdfSha256(ikm, salt, info, int(okm.size()));
        QVERIFY(derived.ok());
        QCOMPARE(derived->toHex(), okm.toHex());
    }

    void hkdfLengthLimits()
    {
        QVERIFY(!hkdfSha256("k", "s", "i", 0).ok());
        QVERIFY(!hkdfSha256("k", "s", "i", 255 * 32 + 1).ok());
        auto longest = hkdfSha256("k", "s", "i", 255 * 32);
        QVERIFY(longest.ok());
        QCOMPARE(longest->size(), 255 * 32);
    }

    // RFC 7748 section 6.1.
    void x25519Vector()
    {
        auto alice = X25519PrivateKey::fromRawRepresentation(
            hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
        auto bob = X25519PrivateKey::fromRawRepresentation(
            hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
        QVERIFY(alice.ok() && bob.ok());
        QCOMPARE(alice->publicKey().toHex(), QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QCOMPARE(bob->publicKey().toHex(), QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
        const QByteArray expected("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        auto ab = alice->sharedSecret(bob->publicKey());
        auto ba = bob->sharedSecret(alice->publicKey());
        QVERIFY(ab.ok() && ba.ok());
        QCOMPARE(ab->toHex(), expected);
        QCOMPARE(ba->toHex(), expected);
    }

    void x25519GeneratedKeysAndBadPeers()
    {
        const X25519PrivateKey a = X25519PrivateKey::generate();
        const X25519PrivateKey b = X25519PrivateKey::generate();
        QCOMPARE(a.publicKey().size(), 32);
        QVERIFY(a.publicKey() != b.publicKey());
        QCOMPARE(a.sharedSecret(b.publicKey())->toHex(), b.sharedSecret(a.publicKey())->toHex());
        auto restored = X25519PrivateKey::fromRawRepresentation(a.rawRepresentation());
        QVERIFY(restored.ok());
        QCOMPARE(restored->publicKey(), a.publicKey());

        // Low-order points give an all-zero secret and must be refused.
        QVERIFY(!a.sharedSecret(QByteArray(32, '\0')).ok());
        QVERIFY(!a.sharedSecret(hex("0100000000000000000000000000000000000000000000000000000000000000")).ok());
        QVERIFY(!a.sharedSecret(QByteArray(31, 'x')).ok());
        QVERIFY(!a.sharedSecret(QByteArray(33, 'x')).ok());
        QVERIFY(!X25519PrivateKey::fromRawRepresentation(QByteArray(16, 'k')).ok());
    }

    // NIST GCM test cases 13 and 14 (AES-256, zero key and nonce).
    void aesGcmKnownAnswers()
    {
        const QByteArray key(32, '\0');
        const QByteArray nonce(12, '\0');
        auto empty = aesGcmSeal(key, {}, {}, nonce);
        QVERIFY(empty.ok());
        QVERIFY(empty->ciphertext.isEmpty());
        QCOMPARE(empty->tag.toHex(), QByteArray("530f8afbc74536b9a963b4f1c4cb738b"));

        auto block = aesGcmSeal(key, QByteArray(16, '\0'), {}, nonce);
        QVERIFY(block.ok());
        QCOMPARE(block->ciphertext.toHex(), QByteArray("cea7403d4d606b6e074ec5d3baf39d18"));
        QCOMPARE(block->tag.toHex(), QByteArray("d0d1c8a799996bf0265b98b5d48ab919"));
        auto opened = aesGcmOpen(key, *block);
        QVERIFY(opened.ok());
        QCOMPARE(*opened, QByteArray(16, '\0'));
    }

    void aesGcmRefusesTampering_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *c : {"ciphertext", "tag", "nonce", "associated data", "key", "truncated ciphertext"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void aesGcmRefusesTampering()
    {
        QFETCH(QString, change);
        const QByteArray key = randomBytes(32);
        const QByteArray aad("\x03\x00\x00\x00\x00\x00\x00\x00\x07", 9);
        const QByteArray plaintext("{\"type\":\"cell\",\"row\":3}");
        auto sealed = aesGcmSeal(key, plaintext, aad);
        QVERIFY(sealed.ok());
        QCOMPARE(sealed->nonce.size(), 12);
        QCOMPARE(sealed->tag.size(), 16);
        // Unchanged, it opens; also through the combined layout peers exchange.
        auto combined = AesGcmSealedBox::fromCombined(sealed->combined());
        QVERIFY(combined.ok());
        QCOMPARE(aesGcmOpen(key, *combined, aad).value(), plaintext);

        AesGcmSealedBox box = *sealed;
        QByteArray openKey = key;
        QByteArray openAad = aad;
        if (change == "ciphertext")
            box.ciphertext[5] = char(box.ciphertext[5] ^ 0x01);
        else if (change == "tag")
            box.tag[15] = char(box.tag[15] ^ 0x80);
        else if (change == "nonce")
            box.nonce[0] = char(box.nonce[0] ^ 0x01);
        else if (change == "associated data")
            openAad[8] = '\x08';
        else if (change == "key")
            openKey[0] = char(openKey[0] ^ 0x01);
        else
            box.ciphertext.chop(1);
        auto opened = aesGcmOpen(openKey, box, openAad);
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().domain, ErrorDomain);
        QCOMPARE(opened.error().code, int(AuthenticationFailed));
    }

    void aesGcmParameterChecks()
    {
        QVERIFY(!aesGcmSeal(QByteArray(16, 'k'), "x").ok());
        QVERIFY(!aesGcmSeal(QByteArray(32, 'k'), "x", {}, QByteArray(8, 'n')).ok());
        QVERIFY(!AesGcmSealedBox::fromCombined(QByteArray(27, 'x')).ok());
        auto minimal = AesGcmSealedBox::fromCombined(QByteArray(28, 'x'));
        QVERIFY(minimal.ok());
        QVERIFY(minimal->ciphertext.isEmpty());
        // Random nonces differ between seals of the same message.
        const QByteArray key(32, 'k');
        QVERIFY(aesGcmSeal(key, "same")->nonce != aesGcmSeal(key, "same")->nonce);
    }

    void randomAndUuids()
    {
        QCOMPARE(randomBytes(0).size(), 0);
        QCOMPARE(randomBytes(48).size(), 48);
        QVERIFY(randomBytes(32) != randomBytes(32));

        static const QRegularExpression upper(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
        static const QRegularExpression lower(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        const QString a = uuid();
        QVERIFY2(upper.match(a).hasMatch(), qPrintable(a));
        QVERIFY2(lower.match(uuidLowercase()).hasMatch(), qPrintable(uuidLowercase()));
        QVERIFY(uuid() != a);
    }
};

QTEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
