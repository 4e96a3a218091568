#include "richtext/ListRules.h"

namespace qs::ListRules {

QString numberedMarker(int number)
{
    return QString::number(number) + QStringLiteral(".\t");
}

FlowListKind listKindOfParagraph(QStringView paragraph)
{
    if (paragraph.startsWith(BulletMarker))
        return FlowListKind::Bullet;
    const qsizetype tab = paragraph.indexOf(QLatin1Char('\t'));
    if (tab < 2 || tab > 5)
        return FlowListKind::None;
    const QStringView head = paragraph.left(tab);
    if (!head.endsWith(QLatin1Char('.')))
        return FlowListKind::None;
    for (QChar c : head.chopped(1))
        if (!c.isNumber())
            return FlowListKind::None;
    return FlowListKind::Numbered;
}

qsizetype markerLength(QStringView paragraph)
{
    switch (listKindOfParagraph(paragraph)) {
    case FlowListKind::None:
        return 0;
    case FlowListKind::Bullet:
        return BulletMarker.size();
    case FlowListKind::Numbered: {
        const qsizetype tab = paragraph.indexOf(QLatin1Char('\t'));
        return tab < 0 ? 0 : tab + 1;
    }
    }
    return 0;
}

bool hasLiteralListMarker(QStringView paragraph)
{
    qsizetype i = 0;
    while (i < paragraph.size() && (paragraph[i] == QLatin1Char(' ') || paragraph[i] == QLatin1Char('\t')))
        ++i;
    const QStringView rest = paragraph.mid(i);
    if (rest.startsWith(BulletMarker))
        return true;
    const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return false;
    QStringView head = rest.left(tab);
    auto isSpace = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (!head.isEmpty() && isSpace(head.front()))
        head = head.mid(1);
    while (!head.isEmpty() && isSpace(head.back()))
        head.chop(1);
    if (head.size() < 2 || head.size() > 12)
        return false;
    if (head.back() != QLatin1Char('.') && head.back() != QLatin1Char(')'))
        return false;
    head.chop(1);
    if (head.startsWith(QLatin1Char('(')))
        head = head.mid(1);
    if (head.isEmpty())
        return false;
    for (char32_t c : head.toUcs4())
        if (!QChar::isLetterOrNumber(c))
            return false;
    return true;
}

QList<MarkerEdit> toggleListEdits(FlowListKind kind, const QList<qsizetype> &starts, const QStringList &texts)
{
    QList<MarkerEdit> edits;
    if (kind == FlowListKind::None || starts.size() != texts.size())
        return edits;
    bool anyNonBlank = false;
    bool allOfKind = true;
    for (const QString &text : texts) {
        if (text.trimmed().isEmpty())
            continue;
        anyNonBlank = true;
        if (listKindOfParagraph(text) != kind)
            allOfKind = false;
    }
    const bool removing = anyNonBlank && allOfKind;
    int number = 1;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const qsizetype existing = markerLength(texts[i]);
        if (removing) {
            if (existing > 0)
                edits.append({starts[i], existing, QString()});
            continue;
        }
        if (texts.size() > 1 && texts[i].trimmed().isEmpty())
            continue;
        edits.append({starts[i], existing, kind == FlowListKind::Bullet ? BulletMarker : numberedMarker(number)});
        ++number;
    }
    return edits;
}

ReturnInList returnInListItem(QStringView paragraph)
{
    const FlowListKind kind = listKindOfParagraph(paragraph);
    const qsizetype marker = markerLength(paragraph);
    if (kind == FlowListKind::None)
        return {};
    if (paragraph.mid(marker).trimmed().isEmpty())
        return {true, QString()};
    if (kind == FlowListKind::Bullet)
        return {false, BulletMarker};
    qsizetype digits = 0;
    while (digits < paragraph.size() && paragraph[digits].isNumber())
        ++digits;
    bool ok = false;
    const int value = paragraph.left(digits).toInt(&ok);
    bool ascii = true;
    for (QChar c : paragraph.left(digits))
        ascii = ascii && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return {false, numberedMarker(ok && ascii ? value + 1 : 1)};
}

} // namespace qs::ListRules
