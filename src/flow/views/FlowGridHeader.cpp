#include "flow/views/FlowGridHeader.h"

#include "flow/FlowNoteStyle.h"
#include "flow/GridModel.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace qs {

FlowHeaderTone FlowHeaderTone::affirmative()
{
    return {FlowNoteStyle::blueHeaderText(), FlowNoteStyle::blueHeaderFill(), FlowNoteStyle::blueHeaderBorder()};
}

FlowHeaderTone FlowHeaderTone::negative()
{
    return {FlowNoteStyle::redHeaderText(), FlowNoteStyle::redHeaderFill(), FlowNoteStyle::redHeaderBorder()};
}

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont headerFont()
{
    QFont font = Fonts::system(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

} // namespace

FlowGridHeaderCell::FlowGridHeaderCell(QWidget *parent) : QWidget(parent)
{
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Heading"));
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(Fonts::system(11, QFont::Bold));
    m_field->hide();
    m_field->installEventFilter(this);
    // The chevron fades in and out with the header's hover and editing.
    m_chevron = new motion::Tween(this, motion::Curve::easeOut(0.14), 0.0, [this](qreal) { update(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_editing && onCommit)
            onCommit(m_index);
    });
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        // Losing focus commits, like Return.
        if (m_editing && !m_field->hasFocus() && onCommit)
            onCommit(m_index);
    });
}

void FlowGridHeaderCell::setColumn(int index, const QString &title, const FlowHeaderTone &tone,
                                   bool canEditStructure)
{
    m_index = index;
    m_title = title;
    m_tone = tone;
    m_canEditStructure = canEditStructure;
    refreshChevron();
    setToolTip(canEditStructure ? QStringLiteral("Double-click to rename · drag the edge to resize")
                                : QStringLiteral("Drag the edge to resize"));
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, tone.text);
    pal.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(pal);
    update();
}

void FlowGridHeaderCell::setResizing(bool resizing)
{
    if (resizing == m_resizing)
        return;
    m_resizing = resizing;
    update();
}

void FlowGridHeaderCell::beginEditing(const QString &draft)
{
    m_field->setText(draft);
    m_editing = true;
    m_field->show();
    refreshChevron();
    update();
    // The field takes focus on the next turn, once it is on screen.
    QTimer::singleShot(0, m_field, [this] {
        if (m_editing) {
            m_field->setFocus(Qt::OtherFocusReason);
            m_field->selectAll();
        }
    });
}

void FlowGridHeaderCell::endEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    m_field->hide();
    refreshChevron();
    update();
}

QString FlowGridHeaderCell::draft() const
{
    return m_field->text();
}

bool FlowGridHeaderCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (m_editing && onCancel)
            onCancel(m_index);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FlowGridHeaderCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_field->setGeometry(rect().adjusted(18, 6, -18, -6));
}

QRect FlowGridHeaderCell::chevronRect() const
{
    return QRect(width() - 7 - 15, (height() - 15) / 2, 15, 15);
}

void FlowGridHeaderCell::refreshChevron()
{
    m_chevron->animateTo(m_canEditStructure && m_hovered && !m_editing ? 1.0 : 0.0);
}

void FlowGridHeaderCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, withAlpha(m_tone.fill, 0.55));
    gradient.setColorAt(1, m_tone.fill);
    const bool strong = m_editing || m_resizing;
    painter.setBrush(gradient);
    painter.setPen(QPen(strong ? withAlpha(m_tone.text, 0.55) : m_tone.border, strong ? 1.5 : 1));
    painter.drawRoundedRect(box, 7, 7);
    if (m_editing)
        return;

    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(m_tone.text, 0.5));
    painter.drawEllipse(QRectF(8, (height() - 5) / 2.0, 5, 5));

    // One line; shrinks to 76 % before eliding.
    QFont font = headerFont();
    const QString title = m_title.toUpper();
    const int room = width() - 2 * 24;
    for (int step = 0; step < 6 && QFontMetrics(font).horizontalAdvance(title) > room; ++step)
        font.setPointSizeF(std::max(11 * 0.76, font.pointSizeF() - 0.5));
    painter.setFont(font);
    painter.setPen(m_tone.text);
    painter.drawText(QRect(24, 0, room, height()), Qt::AlignCenter,
                     QFontMetrics(font).elidedText(title, Qt::ElideRight, room));

    if (m_chevron->value() > 0) {
        painter.setOpacity(std::clamp(m_chevron->value(), 0.0, 1.0));
        const QRect chevron = chevronRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::white, 0.65));
        painter.drawRoundedRect(chevron, 4, 4);
        const QIcon icon = Icons::icon(QStringLiteral("chevron.down"), withAlpha(m_tone.text, 0.75));
        icon.paint(&painter, chevron.adjusted(3, 3, -3, -3));
    }
}

void FlowGridHeaderCell::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    refreshChevron();
}

void FlowGridHeaderCell::leaveEvent(QEvent *)
{
    m_hovered = false;
    refreshChevron();
}

void FlowGridHeaderCell::mouseDoubleClickEvent(QMouseEvent *)
{
    if (!m_editing && onRenameRequested)
        onRenameRequested(m_index);
}

void FlowGridHeaderCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_canEditStructure && m_hovered && !m_editing
        && chevronRect().contains(event->position().toPoint()) && onMenuRequested)
        onMenuRequested(m_index, this, mapToGlobal(chevronRect().bottomLeft()));
}

void FlowGridHeaderCell::contextMenuEvent(QContextMenuEvent *event)
{
    if (onMenuRequested)
        onMenuRequested(m_index, this, event->globalPos());
}

FlowColumnResizeHandle::FlowColumnResizeHandle(int column, QWidget *parent)
    : FlowResizeHandle(Qt::Horizontal, parent)
    , m_column(column)
{
    setCursor(Qt::SizeHorCursor);
}

void FlowColumnResizeHandle::paintEvent(QPaintEvent *)
{
    // The capsule grows from 1 × 14 at 35 % to 3 × 30 at full strength.
    const double t = activeProgress();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = isDragging() ? FlowNoteStyle::activeBlue() : FlowNoteStyle::textTertiary();
    fill.setAlphaF(0.35 + 0.65 * t);
    const QSizeF size(1 + 2 * t, 14 + 16 * t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                                   size.height()),
                            size.width() / 2, size.width() / 2);
}

FlowAddColumnTile::FlowAddColumnTile(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(int(GridModel::addColumnTileWidth), 38);
}

void FlowAddColumnTile::setColumnCount(int count)
{
    setToolTip(QStringLiteral("Add a column (%1/%2)").arg(count).arg(GridModel::maxColumns));
}

void FlowAddColumnTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(withAlpha(FlowNoteStyle::softFill(), 0.6));
    QPen pen(FlowNoteStyle::gridLine(), 1);
    pen.setDashPattern({3, 3});
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    const QIcon icon = Icons::icon(QStringLiteral("plus"), FlowNoteStyle::textTertiary());
    icon.paint(&painter, QRect((width() - 11) / 2, (height() - 11) / 2, 11, 11));
}

void FlowAddColumnTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace qs
