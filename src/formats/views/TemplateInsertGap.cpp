#include "formats/views/TemplateInsertGap.h"

#include "formats/CustomTemplateEditorState.h"
#include "formats/views/TemplateEditorPalette.h"
#include "platform/Icons.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace qs {

using namespace editorpalette;

TemplateInsertGap::TemplateInsertGap(CustomTemplateEditorState &state, int index, QWidget *parent)
    : QWidget(parent), m_state(state), m_index(index)
{
    setToolTip(QStringLiteral("Insert a speech here"));
    setCursor(Qt::PointingHandCursor);
    m_shown = new motion::Tween(this, motion::Curve::easeOut(0.14), 0, [this](qreal t) {
        setFixedSize(4 + int(std::lround(14 * qBound(0.0, t, 1.0))), m_height);
        update();
    });
}

void TemplateInsertGap::refresh(int height)
{
    m_height = height;
    setFixedHeight(height);
    m_shown->animateTo(m_state.isGapActive(m_index) ? 1 : 0);
    setEnabled(m_state.canInsert());
    update();
}

void TemplateInsertGap::paintEvent(QPaintEvent *)
{
    const qreal shown = qBound(0.0, m_shown->value(), 1.0);
    if (shown <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(shown);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    const qreal centre = width() / 2.0;
    p.drawRoundedRect(QRectF(centre - 1, 0, 2, 36), 1, 1);
    const QRectF circle(centre - 7.5, 18 - 7.5, 15, 15);
    p.drawEllipse(circle);
    p.drawPixmap(circle.adjusted(4, 4, -4, -4).toRect(), Icons::pixmap(QStringLiteral("plus"), 8, Qt::white));
}

void TemplateInsertGap::enterEvent(QEnterEvent *event)
{
    m_state.gapHoverEntered(m_index);
    QWidget::enterEvent(event);
}

void TemplateInsertGap::leaveEvent(QEvent *event)
{
    m_state.gapHoverLeft(m_index);
    QWidget::leaveEvent(event);
}

void TemplateInsertGap::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_state.canInsert())
        m_state.insert(m_index);
}

} // namespace qs
