#include "flow/views/FlowGridRow.h"

#include "flow/FlowNoteStyle.h"
#include "flow/GridModel.h"
#include "flow/views/CellTextEditor.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace qs {

namespace {

constexpr double kTileRadius = 6;
constexpr double kRowHandleHeight = 9;

} // namespace

CollabCellChrome::CollabCellChrome(QWidget *parent) : QWidget(parent)
{
    // Clicks reach the text beneath; only the badge takes them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    auto *badge = new QToolButton(parentWidget());
    badge->setAutoRaise(true);
    badge->setCursor(Qt::PointingHandCursor);
    badge->setToolTip(QStringLiteral("View comments on this cell"));
    badge->setFont(Fonts::system(10, QFont::Bold));
    badge->setIcon(Icons::icon(QStringLiteral("bubble.left.fill"), Qt::white));
    badge->setIconSize(QSize(9, 9));
    badge->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    badge->setStyleSheet(QStringLiteral("QToolButton { color: white; background: %1; border: none;"
                                        " border-radius: 8px; padding: 1px 6px; }")
                             .arg(FlowNoteStyle::activeBlue().name()));
    badge->hide();
    connect(badge, &QToolButton::clicked, this, [this] {
        if (onComment)
            onComment();
    });
    m_badge = badge;
    // Collaborators and comments come and go with the same spring.
    const motion::Curve spring = motion::Curve::spring(0.35, 0.8);
    m_cursorFade = new motion::Tween(this, spring, 0.0, [this](qreal) {
        update();
        hideWhenFaded();
    });
    m_badgeFade = new motion::Tween(this, spring, 0.0, [this](qreal v) {
        motion::ControlEffect::of(m_badge)->setOpacity(v);
        syncBadge();
        hideWhenFaded();
    });
}

void CollabCellChrome::syncBadge()
{
    const bool shown = m_badgeFade->value() > 0.0 || m_badgeFade->target() > 0.0;
    if (shown == !m_badge->isHidden())
        return;
    motion::ControlEffect::of(m_badge)->setOpacity(m_badgeFade->value());
    m_badge->setVisible(shown);
    placeBadge();
    update(); // the flag sits beside the badge
}

void CollabCellChrome::hideWhenFaded()
{
    // Shown again too: a restarted fade can pass through its end value first.
    const bool faded = m_cursorFade->target() <= 0.0 && m_cursorFade->value() <= 0.0
        && m_badgeFade->target() <= 0.0 && m_badgeFade->value() <= 0.0;
    if (faded)
        hide();
    else if (isHidden())
        show();
}

void CollabCellChrome::set(const QList<RemoteCursor> &cursors, int commentCount)
{
    const QString flag = GridModel::cursorFlagLabel(cursors);
    const bool same = commentCount == m_commentCount && flag == m_flag && cursors.size() == m_cursors.size()
        && (cursors.isEmpty()
            || (cursors.first().colorIndex == m_cursors.first().colorIndex
                && cursors.first().typing == m_cursors.first().typing));
    m_cursors = cursors;
    if (same)
        return;
    m_flag = flag;
    if (!cursors.isEmpty()) {
        m_drawnFlag = flag;
        m_drawnCursors = cursors;
    }
    m_commentCount = commentCount;
    if (commentCount > 0)
        m_badge->setText(QString::number(commentCount));
    m_cursorFade->animateTo(cursors.isEmpty() ? 0.0 : 1.0);
    m_badgeFade->animateTo(commentCount > 0 ? 1.0 : 0.0);
    syncBadge();
    placeBadge();
    update();
    hideWhenFaded();
}

void CollabCellChrome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

void CollabCellChrome::placeBadge()
{
    if (!m_badge->isVisible())
        return;
    m_badge->adjustSize();
    // Top-trailing, as far out as the tile lets it sit.
    m_badge->move(geometry().right() - m_badge->width() + 1, geometry().top());
    m_badge->raise();
}

void CollabCellChrome::paintEvent(QPaintEvent *)
{
    if (m_drawnCursors.isEmpty() || m_cursorFade->value() <= 0.0)
        return;
    const RemoteCursor &first = m_drawnCursors.first();
    const QColor color = CollabPalette::color(first.colorIndex);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::min(1.0, m_cursorFade->value()));
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kTileRadius, kTileRadius);

    const QFont font = Fonts::system(10, QFont::Bold);
    const QFontMetricsF metrics(font);
    const double dots = first.typing ? 14 : 0;
    const double w = std::min(double(width()) - 8, metrics.horizontalAdvance(m_drawnFlag) + 12 + dots);
    const QRectF flag(width() - w - (m_badge->isVisible() ? m_badge->width() + 4 : 4), 2, w, 15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(flag, 7.5, 7.5);
    painter.setPen(Qt::white);
    painter.setFont(font);
    const QRectF textBox = flag.adjusted(6, 0, -6 - dots, 0);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(m_drawnFlag, Qt::ElideRight, textBox.width()));
    if (first.typing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QPointF(flag.right() - 14 + i * 4, flag.center().y()), 1.2, 1.2);
    }
}

FlowGridTile::FlowGridTile(QWidget *parent) : QWidget(parent)
{
    m_editor = CellTextEditor::create(this);
    m_chrome = new CollabCellChrome(this);
    m_chrome->hide(); // until a collaborator or a comment arrives
    m_chrome->onComment = [this] {
        if (onComment)
            onComment();
    };
}

void FlowGridTile::setCollaboration(const QList<RemoteCursor> &cursors, int commentCount)
{
    // Shown before it is told, so what arrives fades in; it hides itself
    // once what left has faded out.
    if (!cursors.isEmpty() || commentCount > 0) {
        m_chrome->show();
        m_chrome->raise();
    }
    m_chrome->set(cursors, commentCount);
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
    m_chrome->setGeometry(rect());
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
    if (m_tone == FlowTileTone::selected) {
        // The selection tint is translucent: the card goes underneath.
        painter.setBrush(FlowNoteStyle::cardBackground());
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(box, kTileRadius, kTileRadius);
    }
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
    // Invisible at rest; it fades to 0.5 when hovered, 1 while dragged.
    const double t = activeProgress();
    if (t <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = isDragging() ? FlowNoteStyle::activeBlue() : FlowNoteStyle::textTertiary();
    fill.setAlphaF(std::min(1.0, t * (isDragging() ? 1.0 : 0.5)));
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
