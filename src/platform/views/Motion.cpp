#include "platform/views/Motion.h"

#include <QAbstractButton>
#include <QCache>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cmath>
#include <utility>

namespace qs::motion {

namespace {

// Springs overshoot by less than this once settled.
constexpr qreal kSettleTolerance = 0.001;

struct DesktopWish {
    bool gnomeAnimationsOff = false;
    bool portalReducedMotion = false;
};

DesktopWish &desktopWish()
{
    static DesktopWish wish;
    return wish;
}

std::optional<bool> &overrideValue()
{
    static std::optional<bool> value;
    return value;
}

bool computeEnabled()
{
    if (overrideValue())
        return *overrideValue();
    const DesktopWish &wish = desktopWish();
    return !wish.gnomeAnimationsOff && !wish.portalReducedMotion;
}

void publishIfChanged(bool before)
{
    const bool now = computeEnabled();
    if (now != before)
        emit Switch::instance().changed(now);
}

// Takes the value out of the portal's reply, which Read wraps in one
// variant more than the setting itself.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

void applyPortalSetting(const QString &ns, const QString &key, const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    const bool before = computeEnabled();
    if (ns == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
        desktopWish().gnomeAnimationsOff = value.isValid() && !value.toBool();
    else if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("reduced-motion"))
        desktopWish().portalReducedMotion = value.isValid() && value.toUInt() == 1;
    else
        return;
    publishIfChanged(before);
}

// Receives the portal's SettingChanged signal.
class PortalListener : public QObject {
    Q_OBJECT
public slots:
    void settingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
    {
        applyPortalSetting(ns, key, value.variant());
    }
};

// A blurred rounded rectangle in `color`, cached: the card's shadow is drawn
// on every frame of its entrance.
QImage shadowImage(const QSize &size, int cornerRadius, int blur, const QColor &color)
{
    static QCache<QString, QImage> cache(64);
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(color.rgba());
    if (QImage *hit = cache.object(key))
        return *hit;
    const int pad = blur;
    QImage alpha(size + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), cornerRadius, cornerRadius);
    }
    // Three box passes each way come close to a Gaussian.
    const int radius = qMax(1, blur / 3);
    const int w = alpha.width();
    const int h = alpha.height();
    QVector<int> line(qMax(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uchar *row = alpha.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[x] = row[x];
            int sum = 0;
            for (int x = -radius; x <= radius; ++x)
                sum += line[qBound(0, x, w - 1)];
            for (int x = 0; x < w; ++x) {
                row[x] = uchar(sum / (2 * radius + 1));
                sum += line[qMin(w - 1, x + radius + 1)] - line[qMax(0, x - radius)];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = alpha.scanLine(y)[x];
            int sum = 0;
            for (int y = -radius; y <= radius; ++y)
                sum += line[qBound(0, y, h - 1)];
            for (int y = 0; y < h; ++y) {
                alpha.scanLine(y)[x] = uchar(sum / (2 * radius + 1));
                sum += line[qMin(h - 1, y + radius + 1)] - line[qMax(0, y - radius)];
            }
        }
    }
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, alpha);
    }
    cache.insert(key, new QImage(tinted));
    return tinted;
}

} // namespace

qreal springValue(qreal response, qreal dampingFraction, qreal t)
{
    if (t <= 0)
        return 0;
    const qreal omega = 2 * M_PI / qMax(0.001, response);
    const qreal zeta = qMax(0.0, dampingFraction);
    if (zeta < 1.0) {
        const qreal damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) *
                       (std::cos(damped * t) + (zeta * omega / damped) * std::sin(damped * t));
    }
    if (qFuzzyCompare(zeta, 1.0))
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    const qreal root = omega * std::sqrt(zeta * zeta - 1);
    const qreal r1 = -zeta * omega + root;
    const qreal r2 = -zeta * omega - root;
    return 1 + (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r1 - r2);
}

qreal springSettleSeconds(qreal response, qreal dampingFraction)
{
    // The last moment the spring is still outside the tolerance, in steps
    // of a millisecond; springs of the design settle well within 5 s.
    qreal last = 0;
    for (int ms = 1; ms <= 5000; ++ms) {
        const qreal t = ms / 1000.0;
        if (std::abs(1 - springValue(response, dampingFraction, t)) > kSettleTolerance)
            last = t;
    }
    return qMax(0.001, last + 0.001);
}

namespace {

// Qt's easing curves take a plain function, so each distinct spring gets a
// slot: its shape sampled once into a table, read by that slot's function.
// The design uses a handful of springs; the slots are plenty.
constexpr int kSpringSlots = 48;
constexpr int kSamples = 512;

struct SampledSpring {
    qreal response = 0;
    qreal damping = 0;
    std::array<qreal, kSamples + 1> samples{};
};

std::array<SampledSpring, kSpringSlots> &springTable()
{
    static std::array<SampledSpring, kSpringSlots> table;
    return table;
}

int &usedSpringSlots()
{
    static int used = 0;
    return used;
}

template <int Slot>
qreal sampledSpring(qreal progress)
{
    const auto &samples = springTable()[Slot].samples;
    const qreal at = qBound(0.0, progress, 1.0) * kSamples;
    const int i = qMin(kSamples - 1, int(at));
    return samples[i] + (samples[i + 1] - samples[i]) * (at - i);
}

template <int... Slots>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(Slots)> springFunctions(std::integer_sequence<int, Slots...>)
{
    return {&sampledSpring<Slots>...};
}

} // namespace

Curve Curve::spring(qreal response, qreal dampingFraction)
{
    static const auto functions = springFunctions(std::make_integer_sequence<int, kSpringSlots>());
    const qreal seconds = springSettleSeconds(response, dampingFraction);
    const int duration = int(std::lround(seconds * 1000));
    auto &table = springTable();
    int &used = usedSpringSlots();
    int slot = -1;
    for (int i = 0; i < used; ++i) {
        if (table[i].response == response && table[i].damping == dampingFraction)
            slot = i;
    }
    if (slot < 0 && used < kSpringSlots) {
        slot = used++;
        table[slot].response = response;
        table[slot].damping = dampingFraction;
        for (int i = 0; i <= kSamples; ++i)
            table[slot].samples[i] = springValue(response, dampingFraction, seconds * i / kSamples);
        table[slot].samples[kSamples] = 1.0; // ends exactly at the target
    }
    if (slot < 0) // out of table: a curve that also overshoots and settles
        return {duration, QEasingCurve(dampingFraction < 1.0 ? QEasingCurve::OutBack : QEasingCurve::OutCubic)};
    QEasingCurve easing;
    easing.setCustomType(functions[slot]);
    return {duration, easing};
}

Curve Curve::easeOut(qreal seconds)
{
    return {int(std::lround(seconds * 1000)), QEasingCurve(QEasingCurve::OutQuad)};
}

Curve Curve::easeInOut(qreal seconds)
{
    return {int(std::lround(seconds * 1000)), QEasingCurve(QEasingCurve::InOutQuad)};
}

Curve Curve::linear(qreal seconds)
{
    return {int(std::lround(seconds * 1000)), QEasingCurve(QEasingCurve::Linear)};
}

Switch &Switch::instance()
{
    static Switch *instance = new Switch; // lives for the process
    return *instance;
}

bool enabled()
{
    return computeEnabled();
}

void setOverride(std::optional<bool> value)
{
    const bool before = computeEnabled();
    overrideValue() = value;
    publishIfChanged(before);
}

void watchDesktopSetting()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // no desktop session: motion stays on
    static const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static const QString iface = QStringLiteral("org.freedesktop.portal.Settings");
    static auto *listener = new PortalListener; // lives for the process
    bus.connect(service, path, iface, QStringLiteral("SettingChanged"), listener,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    const std::pair<const char *, const char *> keys[] = {
        {"org.gnome.desktop.interface", "enable-animations"},
        {"org.freedesktop.appearance", "reduced-motion"},
    };
    for (const auto &[ns, key] : keys) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Read"));
        call << QString::fromLatin1(ns) << QString::fromLatin1(key);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), listener);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener,
                         [ns = QString::fromLatin1(ns), key = QString::fromLatin1(key)](QDBusPendingCallWatcher *w) {
                             const QDBusPendingReply<QVariant> reply = *w;
                             if (!reply.isError()) // a desktop without the key keeps motion on
                                 applyPortalSetting(ns, key, reply.value());
                             w->deleteLater();
                         });
    }
}

Tween::Tween(QObject *owner, Curve curve, qreal initial, std::function<void(qreal)> apply)
    : QObject(owner), m_curve(std::move(curve)), m_value(initial), m_target(initial), m_apply(std::move(apply))
{
}

bool Tween::running() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void Tween::animateTo(qreal target)
{
    animateTo(target, m_curve);
}

void Tween::animateTo(qreal target, const Curve &curve)
{
    if (qFuzzyCompare(target + 1.0, m_target + 1.0) && (running() || qFuzzyCompare(m_value + 1.0, target + 1.0)))
        return;
    const auto *widget = qobject_cast<const QWidget *>(parent());
    if (!enabled() || curve.durationMs <= 0 || (widget && !widget->isVisible())) {
        jumpTo(target);
        return;
    }
    m_target = target;
    if (m_animation)
        m_animation->stop();
    else {
        m_animation = new QVariantAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { set(v.toReal()); });
    }
    {
        // A finished animation sits at its end, where a new end value would
        // be reported before the way there: go back to its start first.
        const QSignalBlocker quiet(m_animation);
        m_animation->setCurrentTime(0);
    }
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->setDuration(curve.durationMs);
    m_animation->setEasingCurve(curve.easing);
    m_animation->start();
}

void Tween::jumpTo(qreal target)
{
    if (m_animation)
        m_animation->stop();
    m_target = target;
    set(target);
}

void Tween::finish()
{
    jumpTo(m_target);
}

void Tween::set(qreal value)
{
    m_value = value;
    if (m_apply)
        m_apply(value);
}

ControlEffect::ControlEffect(QObject *parent) : QGraphicsEffect(parent)
{
    setEnabled(false);
}

ControlEffect *ControlEffect::of(QWidget *widget)
{
    if (auto *existing = qobject_cast<ControlEffect *>(widget->graphicsEffect()))
        return existing;
    auto *effect = new ControlEffect(widget);
    widget->setGraphicsEffect(effect);
    return effect;
}

qreal ControlEffect::scale() const
{
    qreal s = 1.0;
    for (qreal f : m_factors)
        s *= f;
    return s;
}

void ControlEffect::setFactor(Factor f, qreal value)
{
    if (m_factors.value(f, 1.0) == value)
        return;
    m_factors.insert(f, value);
    refresh();
}

void ControlEffect::setOpacity(qreal opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    refresh();
}

void ControlEffect::refresh()
{
    setEnabled(!qFuzzyCompare(scale(), 1.0) || m_opacity < 1.0);
    updateBoundingRect();
    update();
    emit changed();
}

QRectF ControlEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal s = qMax(1.0, scale());
    const QPointF c = rect.center();
    return QRectF(c + (rect.topLeft() - c) * s, c + (rect.bottomRight() - c) * s).adjusted(-1, -1, 1, 1);
}

void ControlEffect::draw(QPainter *painter)
{
    const qreal s = scale();
    if (m_opacity <= 0.0 || !painter->isActive())
        return;
    if (qFuzzyCompare(s, 1.0) && m_opacity >= 1.0) {
        drawSource(painter);
        return;
    }
    // The source in device pixels, as Qt's own effects take it from a
    // widget, scaled about its centre in device space.
    const QPointF c = painter->worldTransform().map(sourceBoundingRect(Qt::LogicalCoordinates).center());
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * m_opacity);
    QTransform scaled;
    scaled.translate(c.x(), c.y());
    scaled.scale(s, s);
    scaled.translate(-c.x(), -c.y());
    painter->setWorldTransform(scaled);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

void paintShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow)
{
    if (shadow.color.alpha() == 0 || rect.isEmpty())
        return;
    const int blur = qMax(1, int(std::lround(shadow.blurRadius)));
    const QImage image = shadowImage(rect.size().toSize(), int(std::lround(shadow.cornerRadius)), blur, shadow.color);
    painter.drawImage(QRectF(rect.topLeft() + shadow.offset - QPointF(blur, blur),
                             rect.size() + QSizeF(2 * blur, 2 * blur)),
                      image);
}

ShadowLayer::ShadowLayer(QWidget *target, const Shadow &shadow)
    : QWidget(target->parentWidget()), m_target(target), m_shadow(shadow)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    target->installEventFilter(this);
    connect(ControlEffect::of(target), &ControlEffect::changed, this, [this] { update(); });
    follow();
}

void ShadowLayer::setShadow(const Shadow &shadow)
{
    m_shadow = shadow;
    follow();
    update();
}

bool ShadowLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ShadowLayer::follow()
{
    if (!m_target)
        return;
    // Room for the blur and offset, and for the largest scale a control
    // here reaches (the shadow grows with it).
    const int margin = int(std::ceil(m_shadow.blurRadius + qMax(std::abs(m_shadow.offset.x()), std::abs(m_shadow.offset.y())))) +
                       int(std::ceil(0.1 * qMax(m_target->width(), m_target->height()) / 2)) + 2;
    setGeometry(m_target->geometry().adjusted(-margin, -margin, margin, margin));
    setVisible(m_target->isVisibleTo(parentWidget()));
    stackUnder(m_target);
}

void ShadowLayer::paintEvent(QPaintEvent *)
{
    if (!m_target)
        return;
    auto *effect = ControlEffect::of(m_target);
    if (effect->opacity() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(effect->opacity());
    const QRectF target = QRectF(m_target->geometry()).translated(-QPointF(pos()));
    const QPointF c = target.center();
    p.translate(c);
    p.scale(effect->scale(), effect->scale());
    p.translate(-c);
    paintShadow(p, target, m_shadow);
}

HoverScale::HoverScale(QWidget *widget, qreal scale, Curve curve) : QObject(widget), m_widget(widget), m_scale(scale)
{
    ControlEffect::of(widget);
    m_tween = new Tween(widget, std::move(curve), 1.0, [this](qreal v) {
        if (m_widget)
            ControlEffect::of(m_widget)->setFactor(ControlEffect::Hover, v);
    });
    widget->installEventFilter(this);
}

bool HoverScale::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovering(true);
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            setHovering(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverScale::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_tween->animateTo(hovering ? m_scale : 1.0);
    emit hoveringChanged(hovering);
}

PressScale::PressScale(QAbstractButton *button, qreal scale, Curve curve)
    : QObject(button), m_button(button), m_scale(scale)
{
    ControlEffect::of(button);
    m_tween = new Tween(button, std::move(curve), 1.0, [this](qreal v) {
        if (m_button)
            ControlEffect::of(m_button)->setFactor(ControlEffect::Press, v);
    });
    // The button's own pressed state: it is released when the pointer
    // slides off while held, and pressed again when it comes back.
    connect(button, &QAbstractButton::pressed, this, [this] { setPressed(true); });
    connect(button, &QAbstractButton::released, this, [this] { setPressed(false); });
}

void PressScale::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    m_tween->animateTo(pressed ? m_scale : 1.0);
}

void fade(QWidget *widget, qreal from, qreal to, const Curve &curve, std::function<void()> done)
{
    ControlEffect *effect = ControlEffect::of(widget);
    auto *tween = new Tween(widget, curve, from, [effect = QPointer<ControlEffect>(effect)](qreal v) {
        if (effect)
            effect->setOpacity(v);
    });
    tween->jumpTo(from);
    const auto finished = [tween, done = std::move(done)] {
        tween->deleteLater();
        if (done)
            done();
    };
    tween->animateTo(to);
    if (!tween->running()) {
        finished();
        return;
    }
    auto *animation = tween->findChild<QVariantAnimation *>();
    QObject::connect(animation, &QAbstractAnimation::finished, tween, finished);
}

HoverProgress::HoverProgress(QWidget *widget, Curve curve) : QObject(widget)
{
    QPointer<QWidget> target(widget);
    m_tween = new Tween(this, std::move(curve), 0.0, [target](qreal) {
        if (target)
            target->update();
    });
    widget->installEventFilter(this);
}

bool HoverProgress::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_tween->animateTo(1.0);
        break;
    case QEvent::Leave:
        m_tween->animateTo(0.0);
        break;
    case QEvent::Hide:
        m_tween->jumpTo(0.0);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Paints the rising picture of a page over the page's own background.
class RiseCover : public QWidget {
public:
    RiseCover(QWidget *parent, QColor background) : QWidget(parent), m_background(std::move(background)) {}
    void setPicture(QPixmap picture) { m_picture = std::move(picture); }
    void setProgress(qreal progress, qreal distance)
    {
        m_progress = progress;
        m_distance = distance;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        if (m_picture.isNull())
            return;
        painter.setOpacity(std::clamp(m_progress, 0.0, 1.0));
        painter.drawPixmap(QPointF(0, m_distance * (1.0 - m_progress)), m_picture);
    }

private:
    QColor m_background;
    QPixmap m_picture;
    qreal m_progress = 0;
    qreal m_distance = 0;
};

} // namespace

void riseIn(QWidget *page, qreal distance, const Curve &curve, const QColor &background)
{
    QWidget *host = page ? page->parentWidget() : nullptr;
    if (!host || !enabled() || curve.durationMs <= 0)
        return;
    // A sibling above the page, so the page's own picture leaves it out.
    auto *cover = new RiseCover(host, background);
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setGeometry(page->geometry());
    cover->show();
    cover->raise();
    QTimer::singleShot(0, cover, [cover, page = QPointer<QWidget>(page), distance, curve] {
        if (!page) {
            cover->deleteLater();
            return;
        }
        // Laid out by now: take its picture and let it rise.
        cover->setGeometry(page->geometry());
        cover->setPicture(page->grab());
        auto *tween = new Tween(cover, curve, 0.0, [cover, distance](qreal v) { cover->setProgress(v, distance); });
        tween->animateTo(1.0);
        if (!tween->running()) {
            cover->deleteLater();
            return;
        }
        QObject::connect(tween->findChild<QVariantAnimation *>(), &QAbstractAnimation::finished, cover,
                         [cover] { cover->deleteLater(); });
    });
}

} // namespace qs::motion

#include "Motion.moc"
