#pragma once

#include <QString>

class QApplication;

// The one look of the controls every screen shares but does not draw
// itself: menus, tooltips and scroll bars. Installed once at start-up, so a
// screen that opens a plain QMenu or scrolls gets it without asking.
namespace qs::appstyle {

// The application style sheet for menus, tooltips and scroll bars.
QString styleSheet();

// Sets the style sheet and the proxy style that gives menus and tooltips
// their rounded, shadowed windows, and starts following the desktop's
// reduced-motion wish. Call once, after the QApplication exists.
void install(QApplication &app);

} // namespace qs::appstyle
