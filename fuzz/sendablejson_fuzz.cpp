// Untrusted reply bytes through the bounded JSON value: whatever decodes must
// encode, and its encoding must decode and encode to the same bytes again.
#include "core/SendableJSONValue.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto decoded = qs::SendableJSONValue::decodeBounded(
        QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!decoded)
        return 0;
    const auto first = decoded->encodedData();
    if (!first)
        std::abort();
    // Shortest number forms can be longer than the input's ("1e5" is written
    // "100000"), so only texts within the size limit must read back.
    if (first->size() > qs::SendableJSONValue::kMaxEncodedBytes)
        return 0;
    const auto again = qs::SendableJSONValue::decodeBounded(*first);
    if (!again)
        std::abort();
    const auto second = again->encodedData();
    if (!second || *second != *first)
        std::abort();
    return 0;
}
