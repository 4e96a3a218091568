// Flow content that arrives from elsewhere or sits in files anyone with
// access to the user's folders can change: a temp folder index and a flow's
// stored speech document (collaborators send it whole). The first byte picks
// the reader ("a" index, "b" speech document, or any byte modulo two).
#include "flow/FlowTempFile.h"
#include "flow/SpeechDocumentSafety.h"


#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int letter = (data[0] | 0x20) - 'a';
    const int reader = letter >= 0 && letter < 2 ? letter : data[0] % 2;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (reader == 0) {
        (void)qs::FlowTempFolderFiles::decodeIndex(bytes);
    } else {
        const auto decoded = qs::SpeechDocumentSafety::decodeStoredContent(QString::fromUtf8(bytes));
        if (decoded)
            (void)qs::SpeechDocumentSafety::encodePages(decoded->pages);
    }
    return 0;
}
