#include "flow/views/SpeechOrderView.h"

#include "flow/FlowSidebarModel.h"
#include "flow/views/SidebarButton.h"
#include "flow/views/SidebarStyle.h"
#include "platform/views/Motion.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

using namespace sidebarstyle;

SpeechOrderView::SpeechOrderView(FlowSidebarModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_accent(defaultAccent()), m_soft(defaultAccentSoft())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_header = new SidebarButton(
        [this](QPainter &p, const QRectF &r, const SidebarButton::State &) {
            if (!m_model)
                return;
            const QRectF inner = r.adjusted(2, 4, -2, -4);
            QFont title = displayFont(9.5, QFont::DemiBold);
            title.setLetterSpacing(QFont::AbsoluteSpacing, 1.05);
            p.setFont(title);
            p.setPen(tertiary());
            p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SPEECH ORDER"));
            // The chevron, turned half a turn while the list is shown.
            const QRectF chevron(inner.right() - 9, inner.top(), 9, inner.height());
            p.save();
            p.translate(chevron.center());
            p.rotate(180 * m_turn->value());
            p.translate(-chevron.center());
            drawSymbol(p, QStringLiteral("chevron.down"), chevron, 9, tertiary());
            p.restore();
            const QString count = QStringLiteral("%1 / %2")
                                      .arg(m_model->completedSpeeches().size())
                                      .arg(m_model->speechSegments().size());
            p.setFont(figuresFont(9.5, QFont::DemiBold));
            p.setPen(secondary());
            p.drawText(QRectF(inner.left(), inner.top(), inner.width() - 9 - 6, inner.height()),
                       Qt::AlignRight | Qt::AlignVCenter, count);
        },
        this);
    m_header->setPressScale(0.985);
    m_header->setFixedHeight(22);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->toggleSpeechOrder();
    });
    column->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setMinimumHeight(40);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(3);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);

    // The header's chevron turns and the list fades and moves in from the
    // top (or out to it) with the kit's snappy spring.
    const bool expanded = m_model && m_model->isSpeechOrderExpanded();
    const auto snappy = motion::Curve::spring(0.25, 0.75);
    m_turn = new motion::Tween(this, snappy, expanded ? 1.0 : 0.0, [this](qreal) { m_header->update(); });
    m_reveal = new motion::Tween(this, snappy, expanded ? 1.0 : 0.0, [this](qreal v) { placeList(v); });
    m_scroll->setVisible(expanded);
    // The active speech's dot breathes between 1.0 and 1.4, back and forth.
    m_breath = new motion::Tween(this, motion::Curve::easeInOut(0.8), 1.0, [this](qreal) {
        if (m_model && m_model->activeSpeechIndex())
            if (SidebarButton *active = row(*m_model->activeSpeechIndex()))
                active->update();
    });
    m_breathTimer.setInterval(800);
    connect(&m_breathTimer, &QTimer::timeout, this,
            [this] { m_breath->animateTo(m_breath->target() > 1.2 ? 1.0 : 1.4); });
    connect(model, &FlowSidebarModel::changed, this, &SpeechOrderView::sync);
    sync();
}

void SpeechOrderView::placeList(qreal reveal)
{
    motion::ControlEffect::of(m_scroll)->setOpacity(reveal);
    m_scroll->setVisible(reveal > 0 || m_reveal->target() > 0);
    // Above its place by what is still hidden, coming down.
    const int offset = int(std::lround((1.0 - reveal) * m_scroll->height()));
    m_list->move(m_list->x(), -m_scroll->verticalScrollBar()->value() - offset);
}

qreal SpeechOrderView::chevronTurn() const
{
    return m_turn->value();
}

qreal SpeechOrderView::listReveal() const
{
    return m_reveal->value();
}

qreal SpeechOrderView::dotScale() const
{
    return m_breath->value();
}

void SpeechOrderView::setAccent(const QColor &accent, const QColor &soft)
{
    m_accent = accent;
    m_soft = soft;
    sync();
}

void SpeechOrderView::sync()
{
    if (!m_model)
        return;
    const QList<SpeechSegment> segments = m_model->speechSegments();
    if (segments != m_segments) {
        m_segments = segments;
        rebuildRows();
    }
    const bool expanded = m_model->isSpeechOrderExpanded();
    m_turn->animateTo(expanded ? 1.0 : 0.0);
    m_reveal->animateTo(expanded ? 1.0 : 0.0);
    const bool breathing = m_model->activeSpeechIndex().has_value() && motion::enabled();
    if (breathing && !m_breathTimer.isActive()) {
        m_breath->animateTo(1.4);
        m_breathTimer.start();
    } else if (!breathing) {
        m_breathTimer.stop();
        m_breath->jumpTo(1.0);
    }
    m_header->setToolTip(expanded ? QStringLiteral("Hide Speech Order") : QStringLiteral("Show Speech Order"));
    m_header->update();
    for (SidebarButton *row : std::as_const(m_rows))
        row->update();
}

void SpeechOrderView::rebuildRows()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    for (int i = 0; i < m_segments.size(); ++i) {
        const SpeechSegment segment = m_segments[i];
        auto *row = new SidebarButton(
            [this, i, segment](QPainter &p, const QRectF &r, const SidebarButton::State &state) {
                if (!m_model)
                    return;
                const SpeechRowState s = m_model->speechState(i);
                const bool active = s == SpeechRowState::active;
                if (active)
                    fillRounded(p, r, 8, m_soft);
                else if (state.hovered)
                    fillRounded(p, r, 8, hoverFill());
                if (active)
                    fillRounded(p, QRectF(r.left(), r.top() + 6, 3, r.height() - 12), 1.5, m_accent);

                const QRectF inner = r.adjusted(8, 6, -8, -6);
                const QRectF marker(inner.left(), inner.center().y() - 9, 18, 18);
                if (active) {
                    const qreal k = m_breath->value();
                    p.setPen(Qt::NoPen);
                    p.setBrush(withAlpha(live(), 0.28));
                    p.drawEllipse(marker.center(), 5.5 * k, 5.5 * k);
                    p.setBrush(live());
                    p.drawEllipse(marker.center(), 4 * k, 4 * k);
                } else if (s == SpeechRowState::completed) {
                    drawSymbol(p, QStringLiteral("checkmark.circle.fill"), marker, 13, live());
                } else {
                    p.setPen(Qt::NoPen);
                    p.setBrush(hoverFill());
                    p.drawEllipse(marker);
                    p.setFont(figuresFont(9.5, QFont::DemiBold));
                    p.setPen(tertiary());
                    p.drawText(marker, Qt::AlignCenter, QString::number(i + 1));
                }

                const QString duration = SpeechOrder::durationText(segment.seconds);
                const QFont durationFont = figuresFont(10.5, QFont::DemiBold);
                const qreal pillWidth = QFontMetricsF(durationFont).horizontalAdvance(duration) + 12;
                const QRectF pill(inner.right() - pillWidth, inner.center().y() - 9, pillWidth, 18);
                if (active)
                    fillRounded(p, pill, 9, withAlpha(panel(), 0.8));
                p.setFont(durationFont);
                p.setPen(active ? m_accent : tertiary());
                p.drawText(pill, Qt::AlignCenter, duration);

                const QFont nameFont = uiFont(11.5, active ? QFont::DemiBold : QFont::Normal);
                const QRectF name(marker.right() + 8, inner.top(), pill.left() - 8 - marker.right() - 8, inner.height());
                p.setFont(nameFont);
                p.setPen(active ? primary() : s == SpeechRowState::completed ? tertiary() : secondary());
                p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(nameFont).elidedText(segment.name, Qt::ElideRight, name.width()));
            },
            m_list);
        row->setPressScale(0.985);
        row->setFixedHeight(30);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(row, &QAbstractButton::clicked, this, [this, i] {
            if (m_model)
                m_model->selectSpeech(i);
        });
        m_listLayout->insertWidget(i, row);
        m_rows.append(row);
    }
}

} // namespace qs
