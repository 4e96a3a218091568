#include "CommandPaletteRow.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/ThemeManager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qs {

namespace {
QColor faded(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}
} // namespace

CommandPaletteRow::CommandPaletteRow(CommandPaletteState::CommandAction action, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(50);
}

void CommandPaletteRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void CommandPaletteRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit hovered();
}

void CommandPaletteRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void CommandPaletteRow::paintEvent(QPaintEvent *)
{
    const auto &palette = ThemeManager::shared().palette;
    const QColor accent = DezoDuduvo::accent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(frame, 12, 12);
        painter.fillPath(shape, faded(accent, 0.1));
        painter.setPen(QPen(faded(accent, 0.28), 1));
        painter.drawPath(shape);
    }
    // Icon tile.
    const QRectF tile(12, (height() - 30) / 2.0, 30, 30);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 8, 8);
    painter.fillPath(tileShape, m_selected ? faded(accent, 0.18) : palette.surface);
    Icons::icon(m_action.icon, m_selected ? accent : palette.textSecondary)
        .paint(&painter, tile.adjusted(8, 8, -8, -8).toRect());

    // Trailing: the shortcut badge, or the return symbol while selected.
    qreal right = width() - 12;
    if (m_action.shortcut) {
        painter.setFont(DozoDavadodave::captionMedium());
        const QFontMetricsF metrics(painter.font());
        const qreal badgeWidth = metrics.horizontalAdvance(*m_action.shortcut) + 16;
        const QRectF badge(right - badgeWidth, (height() - metrics.height() - 6) / 2, badgeWidth, metrics.height() + 6);
        QPainterPath badgeShape;
        badgeShape.addRoundedRect(badge, 4, 4);
        painter.fillPath(badgeShape, palette.surface);
        painter.setPen(palette.textTertiary);
        painter.drawText(badge, Qt::AlignCenter, *m_action.shortcut);
        right = badge.left() - 8;
    } else {
        // Drawn only while selected, but its room is always kept so the
        // row does not shift as the selection moves.
        const QRectF symbol(right - 18, 0, 18, height());
        if (m_selected) {
            QFont glyph = Fonts::system(12, QFont::DemiBold);
            glyph.setPixelSize(12);
            painter.setFont(glyph);
            painter.setPen(accent);
            painter.drawText(symbol, Qt::AlignCenter, QStringLiteral("\u21B5"));
        }
        right = symbol.left() - 8;
    }
    QFont nameFont = Fonts::system(14, QFont::Medium);
    nameFont.setPixelSize(14);
    painter.setFont(nameFont);
    painter.setPen(palette.text);
    const QRectF nameRect(tile.right() + 12, 0, right - tile.right() - 12, height());
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(nameFont).elidedText(m_action.name, Qt::ElideRight, int(nameRect.width())));
}

} // namespace qs
