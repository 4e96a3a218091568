#include "formats/views/TemplateTimerBox.h"

#include "formats/CustomTemplateEditorState.h"
#include "formats/views/TemplateEditorPalette.h"
#include "platform/Icons.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace qs {

using namespace editorpalette;

TemplateTimerBox::TemplateTimerBox(CustomTemplateEditorState &state, const QUuid &id, QWidget *parent)
    : QWidget(parent), m_state(state), m_id(id)
{
    setFixedSize(kBoxWidth + kOverhang, kBoxHeight + kOverhang);
    setAcceptDrops(true);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Set this speech's time"));

    m_remove = new QToolButton(this);
    m_remove->setObjectName(QStringLiteral("removeSpeech"));
    m_remove->setFixedSize(16, 16);
    m_remove->setIcon(Icons::icon(QStringLiteral("xmark"), inkSecondary));
    m_remove->setIconSize(QSize(7, 7));
    m_remove->setToolTip(QStringLiteral("Remove this speech"));
    m_remove->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid %1; border-radius: 8px; }")
                                .arg(css(line)));
    // Over the top-trailing corner, 5 points out on both axes.
    m_remove->move(kBoxWidth + 5 - 16 + 1, kOverhang - 5);
    connect(m_remove, &QToolButton::clicked, this, [this] { m_state.remove(m_id); });
}

QRect TemplateTimerBox::boxRect() const
{
    return QRect(0, kOverhang, kBoxWidth, kBoxHeight);
}

void TemplateTimerBox::refresh(qsizetype index, const motion::Curve *timeChange)
{
    m_index = index;
    if (!m_timeFade)
        m_timeFade = new motion::Tween(this, motion::Curve::linear(0), 1, [this](qreal) { update(); });
    const qint64 seconds = m_state.seconds(m_id);
    if (seconds != m_shownSeconds) {
        m_previousSeconds = m_shownSeconds;
        m_shownSeconds = seconds;
        m_timeFade->jumpTo(0);
        if (timeChange && m_previousSeconds >= 0)
            m_timeFade->animateTo(1, *timeChange);
        else
            m_timeFade->jumpTo(1);
    }
    const bool removable = m_state.columns().size() >= 2;
    m_remove->setEnabled(removable);
    m_remove->setVisible(removable && m_state.hovered() == m_id);
    update();
}

void TemplateTimerBox::paintEvent(QPaintEvent *)
{
    const auto index = m_state.indexOf(m_id);
    if (!index)
        return;
    const TemplateColumnDraft &column = m_state.columns()[*index];
    const bool selected = m_state.selected() == m_id;
    const bool hovered = m_state.hovered() == m_id;
    const Tone &tone = toneFor(m_state.tone(*index));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = selected ? accent : line;
    if (selected)
        border.setAlphaF(0.32);
    p.setPen(QPen(border, 1));
    p.setBrush(selected ? accentSoft : hovered ? hoverFill : QColor(Qt::white));
    p.drawRoundedRect(box, 10, 10);

    // Badge and time on the first line, title on the second.
    const int left = boxRect().left() + 10;
    const QRectF badge(left, boxRect().top() + 8, 15, 15);
    p.setPen(QPen(tone.border, 1));
    p.setBrush(tone.fill);
    p.drawEllipse(badge);
    p.setPen(tone.text);
    p.setFont(monoDigitsFont(8.5, QFont::Bold));
    p.drawText(badge, Qt::AlignCenter, QString::number(*index + 1));

    p.setPen(selected ? accent : inkPrimary);
    p.setFont(displayFont(15, QFont::DemiBold));
    const QRectF timeRect(badge.right() + 5, boxRect().top() + 3, kBoxWidth - 40, 24);
    const qreal fade = m_timeFade ? qBound(0.0, m_timeFade->value(), 1.0) : 1.0;
    if (fade < 1.0 && m_previousSeconds >= 0) {
        p.setOpacity(1.0 - fade);
        p.drawText(timeRect, Qt::AlignVCenter | Qt::AlignLeft, CustomTemplateEditorState::shortClock(m_previousSeconds));
    }
    p.setOpacity(fade);
    p.drawText(timeRect, Qt::AlignVCenter | Qt::AlignLeft, CustomTemplateEditorState::shortClock(column.seconds));
    p.setOpacity(1.0);

    const bool unnamed = column.title.trimmed().isEmpty();
    p.setPen(unnamed ? inkTertiary : inkSecondary);
    p.setFont(uiFont(10, QFont::Medium));
    const QRectF titleRect(left, boxRect().top() + 26, kBoxWidth - 20, 16);
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(CustomTemplateEditorState::displayTitle(column, *index), Qt::ElideRight,
                                          int(titleRect.width())));
}

void TemplateTimerBox::enterEvent(QEnterEvent *event)
{
    m_state.hoverEntered(m_id);
    QWidget::enterEvent(event);
}

void TemplateTimerBox::leaveEvent(QEvent *event)
{
    m_state.hoverLeft(m_id);
    QWidget::leaveEvent(event);
}

void TemplateTimerBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && boxRect().contains(event->position().toPoint())) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void TemplateTimerBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressed = false;
    const auto index = m_state.indexOf(m_id);
    if (!index)
        return;
    // The preview is the title on a capsule in the side's colours.
    const Tone &tone = toneFor(m_state.tone(*index));
    const QString title = CustomTemplateEditorState::displayTitle(m_state.columns()[*index], *index);
    const QFont font = uiFont(11, QFont::DemiBold);
    const int width = QFontMetrics(font).horizontalAdvance(title) + 20;
    QPixmap preview(width, 24);
    preview.fill(Qt::transparent);
    {
        QPainter p(&preview);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tone.fill);
        p.drawRoundedRect(QRectF(0, 0, width, 24), 12, 12);
        p.setPen(tone.text);
        p.setFont(font);
        p.drawText(QRect(0, 0, width, 24), Qt::AlignCenter, title);
    }
    auto *mime = new QMimeData;
    mime->setText(m_id.toString(QUuid::WithoutBraces).toUpper());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(preview);
    drag->exec(Qt::MoveAction);
}

void TemplateTimerBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed && event->button() == Qt::LeftButton && boxRect().contains(event->position().toPoint())) {
        m_pressed = false;
        m_state.openTimeMenu(m_id);
        return;
    }
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void TemplateTimerBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TemplateTimerBox::dropEvent(QDropEvent *event)
{
    const auto index = m_state.indexOf(m_id);
    if (index && m_state.drop({event->mimeData()->text()}, *index))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace qs
