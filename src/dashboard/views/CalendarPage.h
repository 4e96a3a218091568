#pragma once

#include "dashboard/CalendarPageState.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace qs {

// The month navigation's back-to-this-month dot: a 5-point accent circle
// (read when drawn) centred in a 16 × 22 button that takes clicks anywhere.
class MonthNavDot : public QAbstractButton {
    Q_OBJECT
public:
    explicit MonthNavDot(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The calendar's add buttons: "plus" and the title, white on the accent
// gradient, at least 36 high and as wide as offered.
class AddDateButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AddDateButton(const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The "Calendar" page. It is built each time the page is chosen, so it opens
// on the personal calendar at the current month with nothing open.
class CalendarPage : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPage(std::function<void()> openTabroom, QWidget *parent = nullptr);

    const CalendarPageState &state() const { return m_state; }
    void setScope(CalendarPageState::CalScope scope);
    void moveMonth(int step);
    void backToThisMonth();

private:
    void render();

    std::function<void()> m_openTabroom;
    CalendarPageState m_state;
    QLabel *m_month = nullptr;
    QAbstractButton *m_personal = nullptr;
    QAbstractButton *m_team = nullptr;
    AddDateButton *m_addPersonal = nullptr;
    AddDateButton *m_addTeam = nullptr;
};

} // namespace qs
