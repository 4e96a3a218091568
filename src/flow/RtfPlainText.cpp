#include "flow/RtfPlainText.h"

#include "platform/RtfCodec.h"

#include <QCache>

namespace qs {

QString rtfToPlainText(const QString &text)
{
    if (!text.contains(QLatin1String("{\\rtf")))
        return text;
    // Cost: the RTF's UTF-8 bytes plus twice the plain text's length, under 32 MiB.
    static QCache<QString, QString> cache(32 * 1024 * 1024);
    if (const QString *hit = cache.object(text))
        return *hit;
    const QByteArray bytes = text.toUtf8();
    auto plain = rtf::toPlainText(bytes);
    if (!plain)
        return text;
    cache.insert(text, new QString(*plain), bytes.size() + 2 * plain->size());
    return *plain;
}

} // namespace qs
