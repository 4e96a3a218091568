#pragma once

#include <QSizeF>

#include <optional>

namespace qs::FlowDisplayMetrics {

// The diagonal in inches of a display of this physical size in millimetres;
// none for a size that is not finite and positive.
std::optional<double> diagonalInches(QSizeF millimetres);
// The primary screen's diagonal, as the system reports its size; none
// without a screen or a usable size.
std::optional<double> mainScreenDiagonalInches();

} // namespace qs::FlowDisplayMetrics
