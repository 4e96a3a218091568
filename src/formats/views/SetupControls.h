#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace qs {

// A row of equal segments; the selected one is filled dark. It never changes
// its selection itself: clicks report the index and the caller passes the
// new selection back through setSelection().
class SetupSegmentedControl : public QWidget {
    Q_OBJECT
public:
    SetupSegmentedControl(const QStringList &options, int selection, std::function<void(int)> action,
                          QWidget *parent = nullptr);
    void setOptions(const QStringList &options, int selection);
    QPushButton *segment(int index) const { return m_segments.value(index); }

private:
    void restyle();

    QList<QPushButton *> m_segments;
    int m_selection = -1;
    std::function<void(int)> m_action;
};

// The filled "Start Round" button; hovering deepens its shadow and shades
// the gradient's trailing end.
class StartRoundButton : public QPushButton {
    Q_OBJECT
public:
    StartRoundButton(const QColor &tint, QWidget *parent = nullptr);
    bool hovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void restyle();

    QColor m_tint;
    bool m_hovering = false;
};

// One line of text that shrinks to `minimumScale` of its font before it is
// cut with an ellipsis, so a long name never spills over its neighbours.
// text() stays the whole text; shownText() is what is drawn.
class FittedLabel : public QLabel {
    Q_OBJECT
public:
    FittedLabel(const QString &text, qreal minimumScale, QWidget *parent = nullptr);
    QString shownText() const;
    QFont shownFont() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_minimumScale = 1.0;
};

} // namespace qs
