#pragma once

#include <QFont>
#include <QString>

namespace qs {

// The one lookup from the font families screens and documents name to the
// families this machine has: the system font is Inter, Calibri is Carlito,
// and other named fonts go to their closest metric-compatible Debian font.
namespace Fonts {

// The system UI font's family name as screens ask for it.
inline const QString SystemFamily = QStringLiteral(".AppleSystemUIFont");

// The installed family to use for `requested` (returned unchanged when it is
// already installed or has no known substitute).
QString resolveFamily(const QString &requested);

// The system font at `pointSize` and `weight`.
QFont system(qreal pointSize, QFont::Weight weight = QFont::Normal);

// A font of the requested family, resolved.
QFont font(const QString &family, qreal pointSize, QFont::Weight weight = QFont::Normal, bool italic = false);

// Installs the substitutions into QFont so that rich text naming the original
// families renders with their stand-ins. Safe to call more than once.
void installSubstitutions();

} // namespace Fonts
} // namespace qs
