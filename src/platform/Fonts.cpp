#include "Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

namespace qs::Fonts {
namespace {

// Keys are lower case; values are tried in order, the first installed wins.
const QHash<QString, QStringList> &substitutes()
{
    static const QHash<QString, QStringList> map = {
        {".applesystemuifont", {"Inter", "DejaVu Sans"}},
        {"system-ui", {"Inter", "DejaVu Sans"}},
        {"sf pro", {"Inter", "DejaVu Sans"}},
        {"sf pro text", {"Inter", "DejaVu Sans"}},
        {"sf pro display", {"Inter", "DejaVu Sans"}},
        {"helvetica neue", {"Inter", "Liberation Sans", "DejaVu Sans"}},
        {"helvetica", {"Liberation Sans", "Inter", "DejaVu Sans"}},
        {"arial", {"Liberation Sans", "DejaVu Sans"}},
        {"calibri", {"Carlito", "Liberation Sans"}},
        {"cambria", {"Caladea", "Liberation Serif"}},
        {"times new roman", {"Liberation Serif", "DejaVu Serif"}},
        {"times", {"Liberation Serif", "DejaVu Serif"}},
        {"georgia", {"Gelasio", "Liberation Serif", "DejaVu Serif"}},
        {"courier new", {"Liberation Mono", "DejaVu Sans Mono"}},
        {"courier", {"Liberation Mono", "DejaVu Sans Mono"}},
        {"menlo", {"DejaVu Sans Mono", "Liberation Mono"}},
        {"sf mono", {"DejaVu Sans Mono", "Liberation Mono"}},
        {"monaco", {"DejaVu Sans Mono", "Liberation Mono"}},
        {"garamond", {"EB Garamond", "Liberation Serif"}},
    };
    return map;
}

bool isInstalled(const QString &family)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    static const QStringList families = QFontDatabase::families();
    return families.contains(family, Qt::CaseInsensitive);
}

} // namespace

QString resolveFamily(const QString &requested)
{
    const auto it = substitutes().constFind(requested.trimmed().toLower());
    if (it == substitutes().constEnd())
        return requested;
    if (isInstalled(requested) && !requested.startsWith(QLatin1Char('.')))
        return requested;
    for (const QString &candidate : *it)
        if (isInstalled(candidate))
            return candidate;
    // Without a font database (headless logic) the first choice is still the answer.
    return it->first();
}

QFont system(qreal pointSize, QFont::Weight weight)
{
    return font(SystemFamily, pointSize, weight);
}

QFont font(const QString &family, qreal pointSize, QFont::Weight weight, bool italic)
{
    QFont f(resolveFamily(family));
    if (pointSize > 0)
        f.setPointSizeF(pointSize);
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

void installSubstitutions()
{
    for (auto it = substitutes().constBegin(); it != substitutes().constEnd(); ++it) {
        QStringList present;
        for (const QString &c : it.value())
            if (isInstalled(c))
                present << c;
        if (!present.isEmpty())
            QFont::insertSubstitutions(it.key(), present);
    }
}

} // namespace qs::Fonts
