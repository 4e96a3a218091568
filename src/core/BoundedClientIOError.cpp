#include "core/BoundedClientIOError.h"

#include <QLocale>

#include <cmath>

namespace qs {

namespace BoundedClientIOError {

Error payloadTooLarge(qint64 maximumBytes)
{
    return Error(Domain, PayloadTooLarge,
                 QStringLiteral("The data exceeds the safe ") + formatByteCount(maximumBytes) + QStringLiteral(" limit."),
                 {{kMaximumBytesKey, maximumBytes}});
}

Error responseTooFragmented(qint64 maximumChunks)
{
    return Error(Domain, ResponseTooFragmented,
                 QStringLiteral("The response was split into more than ") + QString::number(maximumChunks)
                     + QStringLiteral(" safe chunks."),
                 {{kMaximumChunksKey, maximumChunks}});
}

Error invalidLimit()
{
    return Error(Domain, InvalidLimit, QStringLiteral("The app encountered an invalid data-size limit."));
}

Error invalidResponse()
{
    return Error(Domain, InvalidResponse, QStringLiteral("The server returned an invalid response."));
}

Error notRegularFile()
{
    return Error(Domain, NotRegularFile, QStringLiteral("The selected item is not a regular file."));
}

QString formatByteCount(qint64 bytes)
{
    const QLocale locale;
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const double magnitude = std::fabs(double(bytes));
    if (magnitude < 1000)
        return locale.toString(bytes) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    // KB without decimals, MB with one, larger units with two; trailing
    // zeros dropped. A value that rounds up to 1,000 moves to the next unit.
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    double value = magnitude / 1000.0;
    int unit = 0;
    for (;;) {
        const double scale = std::pow(10.0, decimals[unit]);
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000.0 || unit == 5) {
            QString text = locale.toString(rounded, 'f', decimals[unit]);
            if (decimals[unit] > 0) {
                const QString point = locale.decimalPoint();
                while (text.endsWith(QLatin1Char('0')))
                    text.chop(1);
                if (text.endsWith(point))
                    text.chop(point.size());
            }
            return (bytes < 0 ? QStringLiteral("-") : QString()) + text + QLatin1Char(' ') + QLatin1String(units[unit]);
        }
        value /= 1000.0;
        ++unit;
    }
}

} // namespace BoundedClientIOError

namespace CancellationError {
Error make()
{
    return Error(Domain, Code, QStringLiteral("The operation was cancelled."));
}
} // namespace CancellationError

} // namespace qs
