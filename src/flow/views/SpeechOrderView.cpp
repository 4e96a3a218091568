#include "flow/views/SpeechOrderView.h"

#include "flow/FlowSidebarModel.h"
#include "flow/views/SidebarButton.h"
#include "flow/views/SidebarStyle.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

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
            // motion: snappy spring of the turn.
            const QRectF chevron(inner.right() - 9, inner.top(), 9, inner.height());
            p.save();
            if (m_model->isSpeechOrderExpanded()) {
                p.translate(chevron.center());
                p.rotate(180);
                p.translate(-chevron.center());
            }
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
            m_model->toggleSpeechOrder(); // motion: snappy spring; the list fades and moves from the top.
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

    connect(model, &FlowSidebarModel::changed, this, &SpeechOrderView::sync);
    sync();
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
    m_scroll->setVisible(expanded);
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
                    // motion: the dot breathes between 1.0 and 1.4 (ease-in-out 0.8 s, repeating).
                    p.setPen(Qt::NoPen);
                    p.setBrush(withAlpha(live(), 0.28));
                    p.drawEllipse(marker.center(), 5.5, 5.5);
                    p.setBrush(live());
                    p.drawEllipse(marker.center(), 4, 4);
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
