#include "flow/views/SplitDividerHandle.h"

#include "flow/FlowNoteStyle.h"
#include "flow/FlowWorkspaceLayout.h"
#include "platform/views/Motion.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qs {

SplitDividerHandle::SplitDividerHandle(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(int(FlowWorkspaceLayout::kDividerWidth));
    setMouseTracking(true);
    setCursor(Qt::SplitHCursor);
    setToolTip(QStringLiteral("Drag to resize · Double-click to reset"));
    // Idle and active looks fade into each other with the kit's fast ease.
    m_activeTween = new motion::Tween(this, motion::Curve::easeInOut(0.15), 0.0, [this](qreal) { update(); });
    // A double-click's reset springs the panes back (the kit's spring).
    m_fractionTween = new motion::Tween(this, motion::Curve::spring(0.35, 0.8), m_fraction, [this](qreal v) {
        m_fraction = v;
        emit fractionChanged(m_fraction);
    });
}

qreal SplitDividerHandle::activeProgress() const
{
    return m_activeTween->value();
}

void SplitDividerHandle::followState()
{
    m_activeTween->animateTo(isActive() ? 1.0 : 0.0);
    update();
}

namespace {
QColor mixed(const QColor &a, const QColor &b, qreal t)
{
    const auto m = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()), m(a.blueF(), b.blueF()),
                            m(a.alphaF(), b.alphaF()));
}
} // namespace

void SplitDividerHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), FlowNoteStyle::gridBackground());
    const qreal t = m_activeTween->value();
    QColor activeLine = m_accent;
    activeLine.setAlphaF(m_isDragging ? 0.6f : 0.4f);
    const QColor line = mixed(FlowNoteStyle::gridLine(), activeLine, t);
    const qreal lineWidth = 1 + t;
    painter.fillRect(QRectF(width() / 2.0 - lineWidth / 2, 0, lineWidth, height()), line);

    const QSizeF grip(4 + t, 36 + 16 * t);
    const QRectF gripRect(width() / 2.0 - grip.width() / 2, height() / 2.0 - grip.height() / 2, grip.width(),
                          grip.height());
    QColor idleFill = FlowNoteStyle::textTertiary();
    idleFill.setAlphaF(0.55f);
    const QColor fill = mixed(idleFill, m_accent, t);
    QPainterPath path;
    path.addRoundedRect(gripRect, grip.width() / 2, grip.width() / 2);
    painter.fillPath(path, fill);
}

void SplitDividerHandle::enterEvent(QEnterEvent *)
{
    m_isHovered = true;
    followState();
}

void SplitDividerHandle::leaveEvent(QEvent *)
{
    m_isHovered = false;
    followState();
}

void SplitDividerHandle::hideEvent(QHideEvent *)
{
    // The resize cursor is this widget's own, so nothing stays pushed.
    m_isHovered = false;
    m_activeTween->jumpTo(isActive() ? 1.0 : 0.0);
}

void SplitDividerHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressGlobalX = event->globalPosition().x();
}

void SplitDividerHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double translation = event->globalPosition().x() - m_pressGlobalX;
    if (!m_dragStartLeftWidth) {
        if (std::abs(translation) < 1)
            return;
        // A drag takes over from a reset still springing back.
        if (m_fractionTween->running())
            m_fractionTween->jumpTo(m_fraction);
        m_dragStartLeftWidth = FlowWorkspaceLayout::flowPaneWidth(m_fraction, m_containerWidth);
        m_isDragging = true;
        followState();
    }
    const auto drag =
        FlowWorkspaceLayout::dragFraction(m_fraction, m_containerWidth, *m_dragStartLeftWidth, translation);
    if (drag.changed) {
        m_fraction = drag.fraction;
        emit fractionChanged(m_fraction);
    }
}

void SplitDividerHandle::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragStartLeftWidth)
        return;
    m_dragStartLeftWidth.reset();
    m_isDragging = false;
    FlowWorkspaceLayout::persistFraction(m_fraction);
    followState();
}

void SplitDividerHandle::mouseDoubleClickEvent(QMouseEvent *)
{
    FlowWorkspaceLayout::persistFraction(FlowWorkspaceLayout::kDefaultSplitFraction);
    m_fractionTween->jumpTo(m_fraction);
    m_fractionTween->animateTo(FlowWorkspaceLayout::kDefaultSplitFraction);
}

} // namespace qs
