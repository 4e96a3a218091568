#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qs {

// The minutes-and-seconds control's state: two field texts that mirror a
// bound value and become the value only on Return, on leaving a field, on a
// step or on a preset. Every change is clamped to the range.
class TimeSelectorState {
public:
    enum class Field { minutes, seconds };

    // The bound value belongs to the caller; `read` and `write` reach it.
    TimeSelectorState(QString title, std::function<qint64()> read, std::function<void(qint64)> write,
                      qint64 lowerBound, qint64 upperBound, QList<qint64> presets,
                      std::optional<QString> zeroLabel = std::nullopt);

    const QString &title() const { return m_title; }
    qint64 lowerBound() const { return m_lower; }
    qint64 upperBound() const { return m_upper; }
    const QList<qint64> &presets() const { return m_presets; }
    const std::optional<QString> &zeroLabel() const { return m_zeroLabel; }
    qint64 value() const { return m_read(); }

    const QString &minutesText() const { return m_minutesText; }
    const QString &secondsText() const { return m_secondsText; }
    std::optional<Field> focusedField() const { return m_focusedField; }

    // Typing: the text changes, the value does not.
    void setText(Field field, const QString &text);
    // Moving the focus away from a field commits both texts.
    void setFocusedField(std::optional<Field> field);

    // Rewrites both texts from the bound value (on appear and whenever the
    // value changes, from here or elsewhere).
    void syncText();
    void commit(qint64 value);
    // ±1 minute or ±5 seconds from the bound value; never wraps.
    void step(Field field, int steps);
    // Return in either field: both texts together; seconds carry over.
    void commitText();

    // Shown beside the fields while the value is 0 and a zero label exists.
    bool showsZeroHint() const;
    QString chipText(qint64 preset) const;
    QString chipToolTip(qint64 preset) const;
    bool isChipSelected(qint64 preset) const { return value() == preset; }

    // "%d:%02d": 90 gives 1:30, 600 gives 10:00.
    static QString clock(qint64 seconds);

private:
    QString m_title;
    std::function<qint64()> m_read;
    std::function<void(qint64)> m_write;
    qint64 m_lower;
    qint64 m_upper;
    QList<qint64> m_presets;
    std::optional<QString> m_zeroLabel;
    QString m_minutesText;
    QString m_secondsText;
    std::optional<Field> m_focusedField;
};

} // namespace qs
