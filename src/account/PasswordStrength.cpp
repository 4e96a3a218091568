#include "account/PasswordStrength.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace qs::passwordstrength {

namespace {

// The punctuation a keyboard offers besides letters and digits; backslash
// and double quote are left out on purpose.
bool isSymbolClass(char32_t c)
{
    static const QString symbols = QStringLiteral("!@#$%^&*()_+-=[]{};':,.<>/?`~|");
    return c < 0x80 && symbols.contains(QChar(char16_t(c)));
}

} // namespace

int perceivedLength(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

PasswordStrength evaluate(const QString &password)
{
    int score = 0;
    const int length = perceivedLength(password);
    if (length >= 6)
        ++score;
    if (length >= 10)
        ++score;
    bool upper = false, lower = false, digit = false, symbol = false;
    for (char32_t c : password.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Titlecase:
            upper = true;
            break;
        case QChar::Letter_Lowercase:
            lower = true;
            break;
        case QChar::Number_DecimalDigit:
            digit = true;
            break;
        default:
            symbol = symbol || isSymbolClass(c);
        }
    }
    score += int(upper) + int(lower) + int(digit) + int(symbol);
    if (score >= 5)
        return PasswordStrength::Strong;
    if (score == 4)
        return PasswordStrength::Good;
    if (score == 3)
        return PasswordStrength::Fair;
    return PasswordStrength::Weak;
}

QString label(PasswordStrength level)
{
    switch (level) {
    case PasswordStrength::Weak: return QStringLiteral("Weak");
    case PasswordStrength::Fair: return QStringLiteral("Fair");
    case PasswordStrength::Good: return QStringLiteral("Good");
    case PasswordStrength::Strong: return QStringLiteral("Strong");
    }
    return {};
}

double fill(PasswordStrength level)
{
    return (int(level) + 1) * 0.25;
}

} // namespace qs::passwordstrength
