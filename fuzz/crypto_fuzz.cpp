// Key and sealed-box bytes from peers: a raw private key, a peer's public
// key and a combined AES-GCM box. The first byte picks the reader ("a" to
// "c", or any byte modulo three); none may crash, and a box never opens
// under a key it was not sealed with.
#include "platform/Crypto.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray &fixedKey()
{
    static const QByteArray key(32, '\x42');
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const int letter = (data[0] | 0x20) - 'a';
    switch (letter >= 0 && letter < 3 ? letter : data[0] % 3) {
    case 0:
        if (const auto key = qs::crypto::X25519PrivateKey::fromRawRepresentation(bytes)) {
            if (key->rawRepresentation() != bytes || key->publicKey().size() != 32)
                std::abort();
            (void)key->sharedSecret(key->publicKey());
        }
        break;
    case 1: {
        static const auto ours = qs::crypto::X25519PrivateKey::fromRawRepresentation(fixedKey());
        if (const auto secret = ours->sharedSecret(bytes); secret && secret->size() != 32)
            std::abort();
        break;
    }
    case 2:
        if (const auto box = qs::crypto::AesGcmSealedBox::fromCombined(bytes)) {
            if (box->combined() != bytes)
                std::abort();
            // The fuzzer cannot forge a tag for a key it never saw.
            if (qs::crypto::aesGcmOpen(fixedKey(), *box).ok())
                std::abort();
        }
        break;
    }
    return 0;
}
