#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "platform/views/Motion.h"

#include <functional>

class QAbstractButton;
class QPushButton;

namespace qs {

// The round setup's press and hover motion: a button shrinks to
// `pressedScale` while held (spring 0.28 s, damping 0.58), and a view grows
// to `scale` while the pointer is over it (spring 0.3 s, damping 0.7). Both
// are painted transforms; the layout does not move.
class SetupPressStyle : public motion::PressScale {
    Q_OBJECT
public:
    SetupPressStyle(QAbstractButton *button, qreal pressedScale);
};

class HoverLift : public motion::HoverScale {
    Q_OBJECT
public:
    HoverLift(QWidget *widget, qreal scale);
};

HoverLift *hoverLift(QWidget *widget, qreal scale);

// A row of equal segments; a dark highlight slides to the selected one. It
// never changes its selection itself: clicks report the index and the
// caller passes the new selection back through setOptions().
class SetupSegmentedControl : public QWidget {
    Q_OBJECT
public:
    SetupSegmentedControl(const QStringList &options, int selection, std::function<void(int)> action,
                          QWidget *parent = nullptr);
    void setOptions(const QStringList &options, int selection);
    QPushButton *segment(int index) const { return m_segments.value(index); }
    int selection() const { return m_selection; }
    // Where the highlight is drawn now, in the control's coordinates; empty
    // when no segment is selected.
    QRectF highlightRect() const;
    // How far the highlight is towards segment `index`, 0 to 1.
    qreal selectedness(int index) const;
    motion::Tween *slide() const { return m_slide; }

private:
    bool hasSelection() const { return m_selection >= 0 && m_selection < m_segments.size(); }

    QList<QPushButton *> m_segments;
    int m_selection = -1;
    std::function<void(int)> m_action;
    motion::Tween *m_slide = nullptr; // the highlight's position, in segments
};

// The filled "Start Round" button. Hovering scales it to 1.02, shifts the
// arrow 5 to the right, shades the gradient's trailing end and deepens the
// shadow, all on one spring; pressing shrinks it to 0.975.
class StartRoundButton : public QPushButton {
    Q_OBJECT
public:
    StartRoundButton(const QColor &tint, QWidget *parent = nullptr);
    bool hovering() const { return m_hovering; }
    // 0 at rest, 1 hovered (a spring may pass 1 briefly).
    qreal hoverProgress() const { return m_hover->value(); }
    qreal arrowOffset() const { return 5 * m_hover->value(); }
    motion::Tween *hoverTween() const { return m_hover; }
    motion::ShadowLayer *shadowLayer() const { return m_shadow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyHover(qreal progress);

    QColor m_tint;
    bool m_hovering = false;
    motion::Tween *m_hover = nullptr;
    motion::ShadowLayer *m_shadow = nullptr;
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
