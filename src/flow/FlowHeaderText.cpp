#include "flow/FlowHeaderText.h"

#include "core/JsonDecoding.h"

#include <QStringList>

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

    return decoding::prefixCharacters(joined, kMaxCharacters);
}

} // namespace qs::FlowHeaderText
