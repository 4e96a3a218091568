#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <optional>

// Tolerant coercion of numbers from decoded or computed data. Every function
// accepts any double, NaN and infinities included, and never fails or traps:
// out-of-range input becomes a bound or an absent value.
namespace qs::SafeNumeric {

// Seconds since 1970-01-01T00:00:00Z, kept only when finite and at most
// 10,000,000,000 in magnitude (so a millisecond value is not mistaken for a
// date thousands of years ahead).
std::optional<double> epoch(std::optional<double> seconds);

// The instant `epoch(seconds)` after the Unix epoch, in UTC.
std::optional<QDateTime> date(std::optional<double> epochSeconds);

// Truncates toward zero into [lower, upper]. A value that is not finite
// gives `lower`, positive infinity included.
qint64 intClamped(double value, qint64 lower, qint64 upper);

// Truncated toward zero when the result fits a signed 64-bit integer.
std::optional<qint64> representableInt(double value);

// Clamped into [0, 1]; a value that is not finite gives 0.
double unitInterval(double value);

} // namespace qs::SafeNumeric
