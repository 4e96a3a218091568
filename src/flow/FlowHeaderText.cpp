#include "flow/FlowHeaderText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace qs::FlowHeaderText {

std::optional<QString> sanitized(const QString &header)
{
    QStringList words;
    QString word;
    for (const QChar c : header) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    const QString joined = words.join(QLatin1Char(' '));
    if (joined.isEmpty())
        return std::nullopt;

    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, joined);
    qsizetype characters = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++characters == kMaxCharacters)
            return joined.left(graphemes.position());
    }
    return joined;
}

} // namespace qs::FlowHeaderText
