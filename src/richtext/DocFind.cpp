#include "richtext/DocFind.h"

#include "platform/NotificationCenter.h"

namespace qs::SpeechDocFind {

namespace {

// Text folded for comparison (accents dropped, case folded), with each folded
// unit's range in the original text.
struct Folded {
    QString text;
    QList<qsizetype> from;
    QList<qsizetype> to;
};

Folded fold(QStringView text)
{
    Folded out;
    out.text.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype units = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString original = text.mid(i, units).toString();
        const QString decomposed = original.normalized(QString::NormalizationForm_KD);
        QString kept;
        for (QChar c : decomposed)
            if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
                kept += c;
        if (kept.isEmpty() && decomposed.isEmpty())
            kept = original;
        kept = kept.toCaseFolded();
        for (QChar c : kept) {
            out.text += c;
            out.from.append(i);
            out.to.append(i + units);
        }
        i += units;
    }
    return out;
}

} // namespace

QList<DocFindMatch> matches(const QList<DocFindPage> &pages, const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxQueryLength)
        return {};
    if (pages.isEmpty() || pages.size() > kMaxPages)
        return {};
    qsizetype total = 0;
    for (const DocFindPage &page : pages)
        total += page.content.length();
    if (total > kMaxTotalUTF16)
        return {};
    const QString needle = fold(trimmed).text;
    if (needle.isEmpty())
        return {};
    QList<DocFindMatch> found;
    for (const DocFindPage &page : pages) {
        const Folded hay = fold(page.content.string());
        qsizetype start = 0;
        while (start < hay.text.size()) {
            const qsizetype hit = hay.text.indexOf(needle, start);
            if (hit < 0)
                break;
            const qsizetype from = hay.from[hit];
            const qsizetype to = hay.to[hit + needle.size() - 1];
            found.append({page.id, {from, to - from}});
            if (found.size() >= kMaxMatches)
                return found;
            const qsizetype next = hit + std::max<qsizetype>(needle.size(), 1);
            if (next <= start)
                break;
            start = next;
        }
    }
    return found;
}

void reveal(const DocFindMatch &match)
{
    if (!match.pageID)
        return;
    NotificationCenter::defaultCenter().post(ScrollToLocationNotification, {},
                                             {{QStringLiteral("pageID"), *match.pageID},
                                              {QStringLiteral("location"), qlonglong(match.range.location)},
                                              {QStringLiteral("length"), qlonglong(match.range.length)}});
}

QString countLabel(const QString &query, int matchCount, int currentIndex)
{
    if (query.isEmpty())
        return {};
    if (matchCount < 1)
        return QStringLiteral("Not found");
    return QStringLiteral("%1 of %2").arg(currentIndex + 1).arg(matchCount);
}

} // namespace qs::SpeechDocFind
