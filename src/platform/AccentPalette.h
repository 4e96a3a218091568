#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace qs {

// One of the accents a user can pick: its id, its shown name, and the accent
// and soft background colours as 0xRRGGBB.
struct PaletteAccent {
    QString id;
    QString name;
    quint32 accentHex = 0;
    quint32 softHex = 0;
};

// The accents offered wherever a user picks one, in the order shown.
const QList<PaletteAccent> &accentPalette();

} // namespace qs
