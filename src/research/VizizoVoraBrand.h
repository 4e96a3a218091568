#pragma once

#include <QColor>

// The Vizizo Vora pages' own colours.
namespace qs::VizizoVoraBrand {

inline QColor navy() { return QColor(14, 28, 51); }
inline QColor orange() { return QColor(232, 119, 34); }

} // namespace qs::VizizoVoraBrand
