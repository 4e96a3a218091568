// Outside bytes through the bounded JSON parser: anything it accepts must be
// written by every writer into text that parses back to the same value, and
// the sorted writer's text must be a fixed point of that round trip. Read in
// pieces, as a network body arrives, the bytes must get the same verdict.
#include "platform/Json.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Integral doubles are written without a fraction ("2.0" becomes "2") and
// read back as integers, so numbers compare by value across kinds.
bool sameValue(const boost::json::value &a, const boost::json::value &b)
{
    if (a.is_number() && b.is_number() && a.kind() != b.kind())
        return a.to_number<double>() == b.to_number<double>();
    if (a.kind() != b.kind())
        return false;
    if (a.is_array()) {
        const auto &x = a.get_array();
        const auto &y = b.get_array();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i]))
                return false;
        }
        return true;
    }
    if (a.is_object()) {
        const auto &x = a.get_object();
        const auto &y = b.get_object();
        if (x.size() != y.size())
            return false;
        for (const auto &m : x) {
            const auto *other = y.if_contains(m.key());
            if (!other || !sameValue(m.value(), *other))
                return false;
        }
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parsed = qs::json::parse(bytes, 32);
    // The split points come from the input, so the fuzzer explores them too.
    const qsizetype piece = size > 0 ? qsizetype(data[0] % 7) + 1 : 1;
    qs::json::IncrementalParser incremental(qsizetype(size), 32);
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        incremental.write(bytes.sliced(at, std::min(piece, bytes.size() - at)));
    const auto pieced = incremental.finish();
    if (pieced.ok() != parsed.ok() || (parsed && !(*pieced == *parsed)))
        std::abort();
    if (!parsed)
        return 0;
    const QByteArray sorted = qs::json::writeSorted(*parsed);
    for (const QByteArray &text : {qs::json::writeCompact(*parsed), sorted, qs::json::writePrettySorted(*parsed)}) {
        const auto again = qs::json::parse(text, 32);
        if (!again || !sameValue(*again, *parsed))
            std::abort();
        if (qs::json::writeSorted(*again) != sorted)
            std::abort();
    }
    return 0;
}
