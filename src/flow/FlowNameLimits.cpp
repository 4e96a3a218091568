#include "flow/FlowNameLimits.h"

#include <QTextBoundaryFinder>

namespace qs::FlowNameLimits {

namespace {
qsizetype utf8Bytes(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3; // BMP, or a lone surrogate written as U+FFFD
    }
    return bytes;
}
} // namespace

QString bounded(const QString &name)
{
    if (utf8Bytes(name) <= kMaxBytes)
        return name;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype fits = 0;
    qsizetype bytes = 0;
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        bytes += utf8Bytes(QStringView(name).sliced(start, end - start));
        if (bytes > kMaxBytes)
            break;
        fits = end;
        start = end;
    }
    return name.left(fits);
}

} // namespace qs::FlowNameLimits
