#include "flow/FlowDisplayMetrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace qs::FlowDisplayMetrics {

std::optional<double> diagonalInches(QSizeF millimetres)
{
    const double w = millimetres.width();
    const double h = millimetres.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return std::nullopt;
    const double inches = std::sqrt(w * w + h * h) / 25.4;
    if (!std::isfinite(inches) || inches <= 0)
        return std::nullopt;
    return inches;
}

std::optional<double> mainScreenDiagonalInches()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return diagonalInches(screen->physicalSize());
}

} // namespace qs::FlowDisplayMetrics
