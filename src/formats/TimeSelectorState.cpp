#include "formats/TimeSelectorState.h"

#include <QChar>

#include <algorithm>
#include <limits>

namespace qs {

namespace {

// The number a field's text names: its numeric characters in order, read
// only when they are all ASCII digits and fit 64 bits.
std::optional<qint64> fieldNumber(const QString &text)
{
    QList<char32_t> numeric;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isNumber(c))
            numeric.append(c);
    }
    if (numeric.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char32_t c : numeric) {
        if (c < U'0' || c > U'9')
            return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, qint64(c - U'0'), &value))
            return std::nullopt;
    }
    return value;
}

} // namespace

TimeSelectorState::TimeSelectorState(QString title, std::function<qint64()> read, std::function<void(qint64)> write,
                                     qint64 lowerBound, qint64 upperBound, QList<qint64> presets,
                                     std::optional<QString> zeroLabel)
    : m_title(std::move(title)), m_read(std::move(read)), m_write(std::move(write)), m_lower(lowerBound),
      m_upper(std::max(lowerBound, upperBound)), m_presets(std::move(presets)), m_zeroLabel(std::move(zeroLabel))
{
}

void TimeSelectorState::setText(Field field, const QString &text)
{
    (field == Field::minutes ? m_minutesText : m_secondsText) = text;
}

void TimeSelectorState::setFocusedField(std::optional<Field> field)
{
    const std::optional<Field> previous = m_focusedField;
    m_focusedField = field;
    if (previous && previous != field)
        commitText();
}

void TimeSelectorState::syncText()
{
    const qint64 v = value();
    m_minutesText = QString::number(v / 60);
    m_secondsText = QString::asprintf("%02lld", static_cast<long long>(v % 60));
}

void TimeSelectorState::commit(qint64 v)
{
    m_write(std::clamp(v, m_lower, m_upper));
    syncText();
}

void TimeSelectorState::step(Field field, int steps)
{
    const qint64 unit = field == Field::minutes ? 60 : 5;
    qint64 next = 0;
    if (__builtin_mul_overflow(qint64(steps), unit, &next) || __builtin_add_overflow(value(), next, &next))
        next = steps > 0 ? m_upper : m_lower;
    commit(next);
}

void TimeSelectorState::commitText()
{
    const qint64 v = value();
    const qint64 minutes = fieldNumber(m_minutesText).value_or(v / 60);
    const qint64 seconds = fieldNumber(m_secondsText).value_or(v % 60);
    qint64 total = 0;
    // Minutes have no length limit: a total past 64 bits is simply above the range.
    if (__builtin_mul_overflow(minutes, qint64(60), &total) || __builtin_add_overflow(total, seconds, &total))
        total = m_upper;
    commit(total);
}

bool TimeSelectorState::showsZeroHint() const
{
    return m_zeroLabel.has_value() && value() == 0;
}

QString TimeSelectorState::chipText(qint64 preset) const
{
    if (preset == 0)
        return m_zeroLabel.value_or(QStringLiteral("None"));
    return clock(preset);
}

QString TimeSelectorState::chipToolTip(qint64 preset) const
{
    return preset == 0 ? QStringLiteral("No time") : clock(preset);
}

QString TimeSelectorState::clock(qint64 seconds)
{
    return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

} // namespace qs
