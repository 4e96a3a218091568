#pragma once

#include "formats/TimeSelectorState.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qs {

// Minutes-and-seconds entry with steppers and preset chips. Draws a
// TimeSelectorState and forwards input to it; the value lives with the
// caller, reached through `read` and `write`.
class TimeSelector : public QWidget {
    Q_OBJECT
public:
    TimeSelector(QString title, std::function<qint64()> read, std::function<void(qint64)> write, qint64 lowerBound,
                 qint64 upperBound, QList<qint64> presets, std::optional<QString> zeroLabel = std::nullopt,
                 QWidget *parent = nullptr);

    TimeSelectorState &state() { return m_state; }
    // Call when the bound value may have changed elsewhere; the texts follow
    // the value only when it did, so typing is not overwritten.
    void valueMayHaveChanged();

    QLineEdit *field(TimeSelectorState::Field field) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeFieldColumn(TimeSelectorState::Field field);
    void redraw();

    TimeSelectorState m_state;
    qint64 m_lastValue = 0;
    QLineEdit *m_minutes = nullptr;
    QLineEdit *m_seconds = nullptr;
    QLabel *m_zeroHint = nullptr;
    QList<QPair<qint64, QPushButton *>> m_chips;
};

} // namespace qs
