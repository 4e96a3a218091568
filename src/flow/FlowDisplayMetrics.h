#pragma once

#include <QSizeF>

#include <optional>

namespace qs {

// Whether the main screen is a small laptop panel, where the toolbar goes
// compact. Main thread.
namespace FlowDisplayMetrics {

// The diagonal of a panel whose physical size is given in millimetres;
// none unless both sides are finite and above 0.
std::optional<double> diagonalInches(const QSizeF &millimetres);
// The primary screen's diagonal; none without a screen or a known size.
std::optional<double> mainScreenDiagonalInches();

// 12.0 to 15.0 inches inclusive.
bool isCompactLaptop(std::optional<double> diagonal);
bool isCompactLaptop();

} // namespace FlowDisplayMetrics

} // namespace qs
