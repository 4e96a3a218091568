#pragma once

#include <QColor>

namespace qs::DashboardPalette {

// The dashboard's fixed colours; the accent-following ones come from the
// theme's user accent on every read.
inline QColor rgb(int r, int g, int b) { return QColor(r, g, b); }
inline QColor background() { return rgb(250, 250, 249); }
inline QColor sidebar() { return rgb(232, 241, 244); }
inline QColor sidebarGlass() { return QColor(255, 255, 255, qRound(0.54 * 255)); }
inline QColor sidebarActiveText() { return rgb(36, 36, 36); }
inline QColor panel() { return rgb(255, 255, 255); }
inline QColor hoverFill() { return rgb(242, 240, 237); }
inline QColor line() { return rgb(231, 228, 224); }
inline QColor lineSoft() { return rgb(240, 238, 234); }
inline QColor primary() { return rgb(22, 21, 20); }
inline QColor secondary() { return rgb(110, 106, 102); }
inline QColor tertiary() { return rgb(155, 150, 144); }
inline QColor teal() { return rgb(8, 124, 120); }
inline QColor tealSoft() { return rgb(228, 245, 242); }
inline QColor plum() { return rgb(136, 79, 194); }
inline QColor plumSoft() { return rgb(244, 236, 251); }
inline QColor bronze() { return rgb(173, 106, 38); }
inline QColor bronzeSoft() { return rgb(248, 239, 228); }
inline QColor live() { return rgb(46, 158, 91); }
inline QColor pendingAmber() { return rgb(185, 125, 16); }
inline QColor errorInk() { return rgb(192, 62, 62); }
inline QColor starInk() { return rgb(199, 145, 20); }

} // namespace qs::DashboardPalette
