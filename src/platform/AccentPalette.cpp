#include "platform/AccentPalette.h"

namespace qs {

const QList<PaletteAccent> &accentPalette()
{
    static const QList<PaletteAccent> palette = {
        {QStringLiteral("indigo"), QStringLiteral("Indigo"), 0x4540C9, 0xEDECFB},
        {QStringLiteral("royal"), QStringLiteral("Royal"), 0x2563EB, 0xE6EDFD},
        {QStringLiteral("sky"), QStringLiteral("Sky"), 0x0E7DC4, 0xE2F1FA},
        {QStringLiteral("teal"), QStringLiteral("Teal"), 0x0E8C86, 0xE2F4F2},
        {QStringLiteral("emerald"), QStringLiteral("Emerald"), 0x0F9D58, 0xE4F5EC},
        {QStringLiteral("plum"), QStringLiteral("Plum"), 0x8B4FC4, 0xF4ECFB},
        {QStringLiteral("rose"), QStringLiteral("Rose"), 0xD6336C, 0xFCE7EE},
        {QStringLiteral("bronze"), QStringLiteral("Bronze"), 0xB06A22, 0xF6EEE2},
        {QStringLiteral("graphite"), QStringLiteral("Graphite"), 0x3B3B45, 0xEDEDF1},
    };
    return palette;
}

} // namespace qs
