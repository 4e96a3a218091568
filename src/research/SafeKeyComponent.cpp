#include "research/SafeKeyComponent.h"

#include <QChar>
#include <QList>

namespace qs {

QString safeKeyComponent(const QString &uid)
{
    QString out;
    for (uint code : uid.toUcs4()) {
        const char32_t scalar = code;
        const auto category = QChar::category(scalar);
        const bool keep = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other)
            || scalar == U'-' || scalar == U'_';
        if (keep)
            out += QString::fromUcs4(&scalar, 1);
        else
            out += QLatin1Char('_');
    }
    return out.isEmpty() ? QStringLiteral("unknown") : out;
}

} // namespace qs
