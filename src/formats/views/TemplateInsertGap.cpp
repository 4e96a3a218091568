#include "formats/views/TemplateInsertGap.h"

#include "formats/CustomTemplateEditorState.h"
#include "formats/views/TemplateEditorPalette.h"
#include "platform/Icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace qs {

using namespace editorpalette;

TemplateInsertGap::TemplateInsertGap(CustomTemplateEditorState &state, int index, QWidget *parent)
    : QWidget(parent), m_state(state), m_index(index)
{
    setToolTip(QStringLiteral("Insert a speech here"));
    setCursor(Qt::PointingHandCursor);
}

void TemplateInsertGap::refresh(int height)
{
    const bool active = m_state.isGapActive(m_index);
    setFixedSize(active ? 18 : 4, height);
    setEnabled(m_state.canInsert());
    update();
}

void TemplateInsertGap::paintEvent(QPaintEvent *)
{
    if (!m_state.isGapActive(m_index))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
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
