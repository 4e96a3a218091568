#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVariantAnimation;

// The screens' motion: springs and eased curves as Qt animations, animated
// values, a painted scale/opacity/shadow for controls, hover lift and press
// scale. Every animation starts through here, so one switch (the desktop's
// reduced-motion wish) turns all of them into immediate end states.
namespace qs::motion {

// A curve and its length. Springs are given as the design gives them
// (response = period of the undamped oscillation in seconds, damping
// fraction) and are sampled into an easing curve that keeps their overshoot.
struct Curve {
    int durationMs = 0;
    QEasingCurve easing;

    static Curve spring(qreal response, qreal dampingFraction);
    static Curve easeOut(qreal seconds);
    static Curve easeInOut(qreal seconds);
    static Curve linear(qreal seconds);
};

// The normalised spring itself, x(0) = 0 settling at 1, at time `t`
// seconds; and the time after which it stays within 0.001 of 1.
qreal springValue(qreal response, qreal dampingFraction, qreal t);
qreal springSettleSeconds(qreal response, qreal dampingFraction);

// False when the desktop asks for reduced motion: every animation then jumps
// to its end. The application reads the desktop's setting once at start-up
// (watchDesktopSetting) and follows its changes.
bool enabled();
// Overrides the desktop's wish (nullopt follows the desktop again).
void setOverride(std::optional<bool> enabled);
// Reads GNOME's "enable-animations" (and the portal's "reduced-motion")
// through the desktop settings portal, without blocking, and follows it.
void watchDesktopSetting();

// Emits changed() when motion is turned on or off.
class Switch : public QObject {
    Q_OBJECT
public:
    static Switch &instance();
signals:
    void changed(bool enabled);
};

// One animated number. animateTo() runs `apply` on every frame from the
// current value to the target along the curve; with motion off, or while
// the owner is hidden, the target is applied at once. Interrupting a running
// animation starts the new one from where the value is.
class Tween : public QObject {
    Q_OBJECT
public:
    Tween(QObject *owner, Curve curve, qreal initial, std::function<void(qreal)> apply);

    qreal value() const { return m_value; }
    qreal target() const { return m_target; }
    bool running() const;
    void setCurve(Curve curve) { m_curve = std::move(curve); }
    void animateTo(qreal target);
    void animateTo(qreal target, const Curve &curve);
    void jumpTo(qreal target);
    // Ends a running animation at its target.
    void finish();

private:
    void set(qreal value);

    Curve m_curve;
    qreal m_value = 0;
    qreal m_target = 0;
    std::function<void(qreal)> m_apply;
    QVariantAnimation *m_animation = nullptr;
};

// A rounded-rectangle drop shadow drawn under a control.
struct Shadow {
    QColor color = Qt::transparent;
    qreal blurRadius = 0;
    QPointF offset;
    qreal cornerRadius = 0;
};

// Draws a widget scaled about its centre and at an opacity, without
// touching its geometry: layouts and hit areas stay where they are. The
// scale is the product of named factors (hover, press, entrance), so
// independent effects combine. One per widget; of() installs it. It is
// switched off while it changes nothing: Qt cannot draw a widget's effect
// inside an ancestor's active effect, so at rest every control draws
// directly and only the one that moves goes through a pixmap.
class ControlEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    enum Factor { Hover, Press, Entrance };

    explicit ControlEffect(QObject *parent = nullptr);
    static ControlEffect *of(QWidget *widget);

    qreal scale() const;
    qreal factor(Factor f) const { return m_factors.value(f, 1.0); }
    void setFactor(Factor f, qreal value);
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

signals:
    void changed();

protected:
    QRectF boundingRectFor(const QRectF &rect) const override;
    void draw(QPainter *painter) override;

private:
    void refresh();

    QHash<int, qreal> m_factors;
    qreal m_opacity = 1.0;
};

// A control's shadow, drawn by a see-through sibling stacked right under
// it (a graphics effect would hide the control inside an animating
// ancestor). It follows the control's geometry, visibility, painted scale
// and opacity.
class ShadowLayer : public QWidget {
    Q_OBJECT
public:
    ShadowLayer(QWidget *target, const Shadow &shadow);
    const Shadow &shadow() const { return m_shadow; }
    void setShadow(const Shadow &shadow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    Shadow m_shadow;
};

// Paints `shadow` under `rect` (a blurred rounded rectangle, cached).
void paintShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow);

// Enlarges a widget to `scale` while the pointer is over it.
class HoverScale : public QObject {
    Q_OBJECT
public:
    HoverScale(QWidget *widget, qreal scale, Curve curve);
    bool hovering() const { return m_hovering; }
    Tween *tween() const { return m_tween; }

signals:
    void hoveringChanged(bool hovering);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovering(bool hovering);

    QPointer<QWidget> m_widget;
    qreal m_scale;
    bool m_hovering = false;
    Tween *m_tween = nullptr;
};

// How far a widget's hover look is drawn: 0 at rest, 1 under the pointer,
// moving along `curve`; the widget repaints as it changes and rests at 0
// while hidden. Owned by the widget.
class HoverProgress : public QObject {
public:
    HoverProgress(QWidget *widget, Curve curve);
    qreal value() const { return m_tween->value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Tween *m_tween = nullptr;
};

// Shrinks a button to `scale` while it is held down.
class PressScale : public QObject {
    Q_OBJECT
public:
    PressScale(QAbstractButton *button, qreal scale, Curve curve);
    bool pressed() const { return m_pressed; }
    Tween *tween() const { return m_tween; }

private:
    void setPressed(bool pressed);

    QPointer<QAbstractButton> m_button;
    qreal m_scale;
    bool m_pressed = false;
    Tween *m_tween = nullptr;
};

// Fades a whole widget (a layer) in or out over `curve`; `done` runs at the
// end, also at once when motion is off.
void fade(QWidget *widget, qreal from, qreal to, const Curve &curve, std::function<void()> done = {});

// A page that appears rises `distance` pixels into place while fading in
// over `background`. A picture of the page moves on a cover above it, so
// the page itself keeps its layout and its own effects (shadows) intact;
// the cover goes at the end. With motion off nothing happens.
void riseIn(QWidget *page, qreal distance, const Curve &curve, const QColor &background);

} // namespace qs::motion
