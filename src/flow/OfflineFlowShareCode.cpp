#include "OfflineFlowShareCode.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

namespace qs::OfflineFlowShareCode {

namespace {

constexpr int kGroup = 5;
constexpr int kMaxNormalizedLength = 64;
constexpr int kMaxDisplayCharacters = 64;

bool isStrippable(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

} // namespace

QString generate()
{
    QString body;
    for (int i = 0; i < 2 * kGroup; ++i)
        body.append(kAlphabet.at(int(QRandomGenerator::system()->bounded(quint32(kAlphabet.size())))));
    return kPrefix + body.left(kGroup) + u'-' + body.mid(kGroup);
}

std::optional<QString> normalized(const QString &text)
{
    QString s = text.trimmed();
    QString kept;
    kept.reserve(s.size());
    for (QChar c : std::as_const(s)) {
        const char16_t u = c.unicode();
        if (u >= 0x2010 && u <= 0x2014)
            c = u'-';
        if (isStrippable(c))
            continue;
        kept.append(c);
        if (kept.size() > 4 * kMaxNormalizedLength)
            return std::nullopt; // far too long to be a code; stop early
    }
    kept = QLocale::c().toUpper(kept);
    if (kept.size() > kMaxNormalizedLength)
        return std::nullopt;
    if (kept.startsWith(kPrefix))
        kept.remove(0, kPrefix.size());
    else if (kept.startsWith(QLatin1String("OFFLINE-")))
        kept.remove(0, 8);
    else
        return std::nullopt;
    kept.remove(u'-');
    if (kept.size() != 2 * kGroup)
        return std::nullopt;
    for (QChar c : std::as_const(kept)) {
        if (!kAlphabet.contains(c))
            return std::nullopt;
    }
    return kPrefix + kept.left(kGroup) + u'-' + kept.mid(kGroup);
}

QString boundedDisplayInput(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == kMaxDisplayCharacters)
            return text.left(finder.position());
    }
    return text;
}

} // namespace qs::OfflineFlowShareCode
