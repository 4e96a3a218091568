#include "core/SafeNumeric.h"

#include <algorithm>
#include <cmath>

namespace qs::SafeNumeric {

namespace {
constexpr double kMaxEpochMagnitude = 10'000'000'000.0;
// 2^63: the first double past the signed 64-bit range; -2^63 is the lowest
// value inside it. Both are exact doubles, unlike INT64_MAX.
constexpr double kTwoPow63 = 9223372036854775808.0;
} // namespace

std::optional<double> epoch(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > kMaxEpochMagnitude)
        return std::nullopt;
    return seconds;
}

std::optional<QDateTime> date(std::optional<double> epochSeconds)
{
    const std::optional<double> s = epoch(epochSeconds);
    if (!s)
        return std::nullopt;
    // Within ±1e10 s the millisecond count fits easily; round rather than
    // truncate so 0.0015 s does not drift to 1 ms.
    const qint64 ms = qint64(std::llround(*s * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

qint64 intClamped(double value, qint64 lower, qint64 upper)
{
    if (!std::isfinite(value))
        return lower;
    const double t = std::trunc(value);
    if (t <= double(lower))
        return lower;
    if (t >= double(upper))
        return upper;
    // Strictly between two int64 bounds, so the conversion is defined; the
    // clamp guards the rounding of the bounds to double.
    return std::clamp(qint64(t), lower, std::max(lower, upper));
}

std::optional<qint64> representableInt(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double t = std::trunc(value);
    if (t < -kTwoPow63 || t >= kTwoPow63)
        return std::nullopt;
    return qint64(t);
}

double unitInterval(double value)
{
    if (!std::isfinite(value) || value <= 0.0)
        return 0.0;
    if (value > 1.0)
        return 1.0;
    return value;
}

} // namespace qs::SafeNumeric
