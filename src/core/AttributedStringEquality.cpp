#include "core/AttributedStringEquality.h"

namespace qs {

bool areEqual(const AttributedString &lhs, const AttributedString &rhs)
{
    const QString &a = lhs.string();
    const QString &b = rhs.string();
    if (a != b && a.normalized(QString::NormalizationForm_D) != b.normalized(QString::NormalizationForm_D))
        return false;
    return lhs == rhs;
}

} // namespace qs
