#include "flow/SpeechDocumentSafety.h"

#include "platform/RtfCodec.h"

namespace qs::SpeechDocumentSafety {

bool validate(const AttributedString &text)
{
    if (text.length() > SpeechDocLimits::kMaxDocumentLength)
        return false;
    if (text.isEmpty())
        return true;
    bool ok = true;
    qsizetype runs = 0;
    int attachments = 0;
    qint64 attachmentBytes = 0;
    text.enumerateRuns([&](const Attributes &attributes, TextRange, bool &stop) {
        if (++runs > kMaxRuns) {
            ok = false;
            stop = true;
            return;
        }
        const auto found = attributes.constFind(attr::Attachment);
        if (found == attributes.constEnd() || !found->canConvert<TextAttachment>())
            return;
        if (++attachments > kMaxAttachments) {
            ok = false;
            stop = true;
            return;
        }
        attachmentBytes += found->value<TextAttachment>().contents.size();
        if (attachmentBytes > kMaxAttachmentBytes) {
            ok = false;
            stop = true;
        }
    });
    return ok;
}

bool validatePageLengths(const QList<SpeechPage> &pages)
{
    return !pages.isEmpty() && pages.size() <= SpeechDocLimits::kMaxPages
        && SpeechDocPaging::joinedLength(pages) <= SpeechDocLimits::kMaxDocumentLength;
}

bool validatePages(const QList<SpeechPage> &pages)
{
    if (!validatePageLengths(pages))
        return false;
    for (const SpeechPage &page : pages) {
        if (!validate(page.content))
            return false;
    }
    return true;
}

std::optional<Decoded> decodeStoredContent(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty())
        return Decoded{{SpeechPage{}}, 0};
    const QString &text = *stored;
    // Measured before any conversion: UTF-16 units first (free), then bytes.
    if (text.size() > kMaxStoredUtf16Units)
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxStoredUtf8Bytes)
        return std::nullopt;

    AttributedString document;
    if (text.startsWith(QLatin1String("{\\rtf"))) {
        // Lone surrogates would be replaced on the way to UTF-8: not lossless.
        if (QString::fromUtf8(utf8) != text || utf8.size() > kMaxRtfBytes)
            return std::nullopt;
        rtf::ReadLimits limits;
        limits.maxBytes = kMaxRtfBytes;
        limits.maxRuns = kMaxRuns;
        limits.maxTextLength = SpeechDocLimits::kMaxDocumentLength;
        Result<AttributedString> read = rtf::read(utf8, limits);
        if (!read || !validate(*read))
            return std::nullopt;
        document = std::move(read).value();
    } else {
        if (text.size() > SpeechDocLimits::kMaxDocumentLength)
            return std::nullopt;
        document = AttributedString(text);
    }
    Result<QList<SpeechPage>> pages = SpeechDocPaging::split(document);
    if (!pages || pages->size() > SpeechDocLimits::kMaxPages)
        return std::nullopt;
    Decoded decoded;
    decoded.pages = std::move(pages).value();
    decoded.wordCount = countWords(decoded.pages);
    return decoded;
}

std::optional<QString> encodePages(const QList<SpeechPage> &pages)
{
    if (!validatePages(pages))
        return std::nullopt;
    Result<AttributedString> joined = SpeechDocPaging::join(pages);
    if (!joined || !validate(*joined))
        return std::nullopt;
    const QByteArray data = rtf::write(*joined);
    if (data.isEmpty() || data.size() > kMaxRtfBytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(data);
    if (text.toUtf8() != data || text.size() > kMaxStoredUtf16Units)
        return std::nullopt;
    return text;
}

int countWords(const QList<SpeechPage> &pages)
{
    if (!validatePageLengths(pages))
        return 0;
    int count = 0;
    bool inWord = false;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QString &text = pages.at(p).content.string();
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t scalar = text.at(i).unicode();
            if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            if (QChar::isSpace(scalar)) {
                inWord = false;
            } else if (!inWord) {
                ++count;
                inWord = true;
            }
        }
        const bool continues = p + 1 < pages.size() && pages.at(p + 1).syntheticBreak;
        if (!continues)
            inWord = false;
    }
    return count;
}

} // namespace qs::SpeechDocumentSafety
