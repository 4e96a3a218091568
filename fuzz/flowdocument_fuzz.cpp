// Outside bytes through the .flow import and the flow record decoder: any
// accepted file must export to a file that imports to the same flow, and the
// exported bytes must be a fixed point; any accepted flow record must encode
// to a record that decodes to the same flow.
#include "core/FlowDocument.h"
#include "core/SavedFlow.h"
#include "platform/Json.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto flow = qs::FlowDocument::importFlow(bytes)) {
        const QByteArray exported = qs::FlowDocument::fromSavedFlow(*flow).fileBytes();
        const auto again = qs::FlowDocument::importFlow(exported);
        if (!again || !(*again == *flow))
            std::abort();
        if (qs::FlowDocument::fromSavedFlow(*again).fileBytes() != exported)
            std::abort();
    }

    if (size > qs::FlowDocument::kMaxFileBytes)
        return 0;
    const auto parsed = qs::json::parse(bytes, 16);
    if (!parsed)
        return 0;
    if (const auto record = qs::SavedFlow::decode(*parsed)) {
        const auto again = qs::SavedFlow::decode(record->encode());
        if (!again || !(*again == *record))
            std::abort();
    }
    return 0;
}
