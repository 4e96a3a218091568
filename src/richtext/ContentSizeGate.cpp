#include "richtext/ContentSizeGate.h"

#include "core/JsonDecoding.h"

#include <limits>

namespace qs {

namespace {
bool validRange(TextRange range, qsizetype textLength)
{
    return range.location >= 0 && range.length >= 0 && range.location <= textLength
           && range.length <= textLength - range.location;
}
} // namespace

qint64 ContentSizeGate::utf8Length(QStringView text)
{
    return decoding::utf8Size(text);
}

qint64 ContentSizeGate::currentBytes(const QString &text)
{
    if (!m_validated)
        m_validated = utf8Length(text);
    return *m_validated;
}

bool ContentSizeGate::approve(const QString &text, TextRange range, std::optional<QStringView> replacement)
{
    const qsizetype length = text.size();
    if (!validRange(range, length))
        return false;
    if (m_pending) {
        // An approved change never completed: count again.
        m_pending.reset();
        m_validated.reset();
    }
    const qint64 current = currentBytes(text);
    qint64 proposed = current;
    if (replacement) {
        const qint64 replaced = utf8Length(QStringView(text).mid(range.location, range.length));
        proposed = std::max<qint64>(0, current - replaced) + utf8Length(*replacement);
    }
    if (proposed > m_limit && proposed >= current && replacement)
        return false;
    if (m_restOfDocument && replacement) {
        const qint64 local = qint64(length) - range.length + replacement->size();
        const qint64 rest = m_restOfDocument();
        if (rest < 0 || rest > std::numeric_limits<qint64>::max() - local)
            return false;
        if (local + rest > kSpeechDocumentUTF16Limit && local >= length)
            return false;
    }
    m_pending = proposed;
    return true;
}

void ContentSizeGate::didChange()
{
    if (m_pending) {
        m_validated = m_pending;
        m_pending.reset();
    } else {
        m_validated.reset();
    }
}

void ContentSizeGate::noteProgrammaticReplacement(std::optional<qint64> knownUTF8Bytes)
{
    m_validated = knownUTF8Bytes;
    m_pending.reset();
}

bool ContentSizeGate::replacementFits(const QString &text, TextRange selection, QStringView replacement)
{
    if (!validRange(selection, text.size()))
        return false;
    const qint64 current = currentBytes(text);
    const qint64 replaced = utf8Length(QStringView(text).mid(selection.location, selection.length));
    if (current < replaced)
        return false;
    return current - replaced + utf8Length(replacement) <= m_limit;
}

QString scalarPrefix(QStringView text, qint64 scalarLimit, qint64 utf8Limit, qint64 utf16Limit)
{
    if (scalarLimit < 1 || utf8Limit < 1 || utf16Limit < 1)
        return {};
    qint64 scalars = 0, bytes = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        qsizetype units = 1;
        qint64 width = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            units = 2;
            width = 4;
        }
        if (scalars + 1 > scalarLimit || bytes + width > utf8Limit || i + units > utf16Limit)
            break;
        ++scalars;
        bytes += width;
        i += units;
    }
    return text.left(i).toString();
}

} // namespace qs
