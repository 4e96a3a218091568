// Any bytes must be read or refused within the reader's limits, never crash
// or hang; what is read must come back unchanged through our own writer.
#include "platform/RtfCodec.h"

#include <cstdint>
#include <cstdlib>

namespace {

QString paragraphsNormalized(QString text)
{
    // The writer ends paragraphs with \par whatever separator the text used.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto text = qs::rtf::read(bytes);
    const auto plain = qs::rtf::toPlainText(bytes);
    if (text.ok() != plain.ok())
        std::abort();
    if (!text.ok())
        return 0;
    if (*plain != text->string())
        std::abort();

    qs::rtf::ReadLimits unbounded;
    unbounded.maxBytes = qsizetype(1) << 40;
    unbounded.maxRuns = qsizetype(1) << 40;
    unbounded.maxTextLength = qsizetype(1) << 40;
    const auto again = qs::rtf::read(qs::rtf::write(*text), unbounded);
    if (!again.ok() || again->string() != paragraphsNormalized(text->string()))
        std::abort();
    return 0;
}
