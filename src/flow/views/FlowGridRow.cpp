#include "flow/views/FlowGridRow.h"

#include "flow/FlowNoteStyle.h"
#include "flow/GridModel.h"
#include "flow/views/CellTextEditor.h"
#include "platform/Fonts.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace qs {

namespace {

constexpr double kTileRadius = 6;
constexpr double kRowHandleHeight = 9;

} // namespace

FlowGridTile::FlowGridTile(QWidget *parent) : QWidget(parent)
{
    m_editor = CellTextEditor::create(this);
}

void FlowGridTile::setTone(FlowTileTone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

void FlowGridTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = std::max(40, width() - 10);
    const int h = std::max(24, height() - 10);
    m_editor->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    // The text view scrolls only at the height cap.
    m_editor->setVerticalScrollBarPolicy(height() >= GridModel::maxCellHeight ? Qt::ScrollBarAsNeeded
                                                                              : Qt::ScrollBarAlwaysOff);
}

void FlowGridTile::paintEvent(QPaintEvent *)
{
    QColor fill = FlowNoteStyle::cardBackground();
    QColor stroke = FlowNoteStyle::gridLine();
    double line = 1;
    switch (m_tone) {
    case FlowTileTone::selected:
        fill = FlowNoteStyle::activeBlue();
        fill.setAlphaF(0.08);
        stroke = FlowNoteStyle::activeBlue();
        line = 2;
        break;
    case FlowTileTone::findCurrent:
        fill = FlowNoteStyle::findCurrentFill();
        stroke = FlowNoteStyle::findCurrentStroke();
        line = 2;
        break;
    case FlowTileTone::findMatch:
        fill = FlowNoteStyle::findMatchFill();
        stroke = FlowNoteStyle::findMatchStroke();
        break;
    case FlowTileTone::normal:
        break;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    if (m_tone == FlowTileTone::selected)
        painter.setBrush(FlowNoteStyle::cardBackground());
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(box, kTileRadius, kTileRadius);
    painter.setBrush(fill);
    painter.setPen(QPen(stroke, line));
    painter.drawRoundedRect(box, kTileRadius, kTileRadius);
}

FlowRowResizeHandle::FlowRowResizeHandle(QWidget *parent) : FlowResizeHandle(Qt::Vertical, parent)
{
    setCursor(Qt::SizeVerCursor);
    setToolTip(QStringLiteral("Drag the bottom edge to resize · double-click it to fit"));
}

void FlowRowResizeHandle::paintEvent(QPaintEvent *)
{
    if (!isHovered() && !isDragging())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = isDragging() ? FlowNoteStyle::activeBlue() : FlowNoteStyle::textTertiary();
    fill.setAlphaF(isDragging() ? 1.0 : 0.5);
    const double thickness = isDragging() ? 3 : 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, (height() - thickness) / 2, width(), thickness), thickness / 2, thickness / 2);
}

FlowGridRow::FlowGridRow(QWidget *parent) : QWidget(parent)
{
    m_handle = new FlowRowResizeHandle(this);
}

void FlowGridRow::setRowIndex(int row)
{
    if (row == m_row)
        return;
    m_row = row;
    update();
}

void FlowGridRow::setGeometryFor(const QList<double> &widths, double height, bool showRowNumbers, bool manualHeight)
{
    m_showRowNumbers = showRowNumbers;
    m_manualHeight = manualHeight;
    m_height = height;
    m_columns = int(widths.size());
    while (m_tiles.size() < m_columns) {
        auto *tile = new FlowGridTile(this);
        m_tiles.append(tile);
        if (onTileCreated)
            onTileCreated(tile);
    }
    double x = showRowNumbers ? GridModel::rowNumberGutter + GridModel::gridGap : 0;
    for (int c = 0; c < m_tiles.size(); ++c) {
        FlowGridTile *tile = m_tiles[c];
        if (c >= m_columns) {
            tile->hide();
            continue;
        }
        tile->setGeometry(int(x), 0, int(widths[c]), int(height));
        tile->show();
        x += widths[c] + GridModel::gridGap;
    }
    const double rowWidth = std::max(0.0, x - GridModel::gridGap);
    m_handle->setGeometry(0, int(height + GridModel::gridGap / 2 - kRowHandleHeight / 2), int(rowWidth),
                          int(kRowHandleHeight));
    m_handle->raise();
    update();
}

void FlowGridRow::paintEvent(QPaintEvent *)
{
    if (!m_showRowNumbers || m_row < 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, GridModel::rowNumberGutter - 1, m_height - 1);
    QColor outline = FlowNoteStyle::gridLine();
    if (m_manualHeight) {
        outline = FlowNoteStyle::activeBlue();
        outline.setAlphaF(0.35);
    }
    painter.setBrush(FlowNoteStyle::panelBackground());
    painter.setPen(QPen(outline, 1));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(FlowNoteStyle::textSecondary());
    painter.setFont(Fonts::system(13));
    painter.drawText(box, Qt::AlignCenter, QString::number(m_row + 1));
}

void FlowGridRow::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_showRowNumbers || event->pos().x() > GridModel::rowNumberGutter)
        return;
    QMenu menu(this);
    const int row = m_row;
    menu.addAction(QStringLiteral("Fit Row to Content"), this, [this, row] {
        if (onFitRow)
            onFitRow(row);
    });
    QAction *reset = menu.addAction(QStringLiteral("Reset All Row Heights"), this, [this] {
        if (onResetAllRowHeights)
            onResetAllRowHeights();
    });
    reset->setEnabled(hasManualHeights && hasManualHeights());
    menu.exec(event->globalPos());
}

} // namespace qs
