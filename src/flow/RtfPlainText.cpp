#include "flow/RtfPlainText.h"

#include "platform/RtfCodec.h"

#include <QCache>

namespace qs {

namespace {

// Cell strings are small; a cell beyond this is not read as RTF at all.
rtf::ReadLimits cellLimits()
{
    rtf::ReadLimits limits;
    limits.maxBytes = 1'048'576;
    limits.maxTextLength = 1'000'000;
    return limits;
}

struct AttributedEntry {
    std::shared_ptr<const AttributedString> text;
};

} // namespace

bool isRichCellString(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return QStringView(text).sliced(i).startsWith(QLatin1String("{\\rtf"));
}

QString rtfToPlainText(const QString &text)
{
    if (!isRichCellString(text))
        return text;
    // Cost: the RTF's UTF-8 bytes plus twice the plain text's length, under 32 MiB.
    static QCache<QString, QString> cache(32 * 1024 * 1024);
    if (const QString *hit = cache.object(text))
        return *hit;
    const QByteArray bytes = text.toUtf8();
    auto plain = rtf::toPlainText(bytes, cellLimits());
    if (!plain)
        return text;
    cache.insert(text, new QString(*plain), bytes.size() + 2 * plain->size());
    return *plain;
}

std::shared_ptr<const AttributedString> rtfToAttributedString(const QString &text)
{
    if (!isRichCellString(text))
        return nullptr;
    // Cost: the RTF's UTF-8 bytes plus eight per unit of text, under 48 MiB.
    static QCache<QString, AttributedEntry> cache(48 * 1024 * 1024);
    if (const AttributedEntry *hit = cache.object(text))
        return hit->text;
    const QByteArray bytes = text.toUtf8();
    auto read = rtf::read(bytes, cellLimits());
    if (!read)
        return nullptr;
    auto shared = std::make_shared<const AttributedString>(std::move(*read));
    cache.insert(text, new AttributedEntry{shared}, bytes.size() + 8 * shared->length());
    return shared;
}

} // namespace qs
