#include "flow/FlowDisplayMetrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace qs::FlowDisplayMetrics {

std::optional<double> diagonalInches(const QSizeF &millimetres)
{
    const double width = millimetres.width();
    const double height = millimetres.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return std::nullopt;
    return std::hypot(width, height) / 25.4;
}

std::optional<double> mainScreenDiagonalInches()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return diagonalInches(screen->physicalSize());
}

bool isCompactLaptop(std::optional<double> diagonal)
{
    return diagonal && *diagonal >= 12.0 && *diagonal <= 15.0;
}

bool isCompactLaptop()
{
    return isCompactLaptop(mainScreenDiagonalInches());
}

} // namespace qs::FlowDisplayMetrics
