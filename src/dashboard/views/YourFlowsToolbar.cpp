#include "YourFlowsToolbar.h"

#include "DashboardStyle.h"
#include "PaintedButton.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace qs {

using namespace dashboardstyle;

namespace {

QRectF lerp(const QRectF &a, const QRectF &b, qreal t)
{
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}

// The chips' track: a capsule of the hover fill, with the accent capsule of
// the selected chip moving to a newly chosen one (ease-in-out 0.15 s).
class ChipTrack : public QWidget {
public:
    explicit ChipTrack(QWidget *parent)
        : QWidget(parent)
        , m_move(new motion::Tween(this, motion::Curve::easeInOut(0.15), 1, [this](qreal) { update(); }))
    {
    }

    void select(QWidget *chip)
    {
        if (chip == m_selected)
            return;
        m_from = m_selected ? current() : QRectF();
        m_selected = chip;
        if (m_from.isNull())
            m_move->jumpTo(1);
        else {
            m_move->jumpTo(0);
            m_move->animateTo(1);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DashboardPalette::hoverFill());
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        if (!m_selected)
            return;
        const QRectF pill = current();
        p.setBrush(ThemeManager::userAccent().accent);
        p.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    }

private:
    QRectF current() const
    {
        const QRectF target = m_selected ? QRectF(m_selected->geometry()) : QRectF();
        return m_from.isNull() ? target : lerp(m_from, target, m_move->value());
    }

    motion::Tween *m_move;
    QPointer<QWidget> m_selected;
    QRectF m_from;
};

QString countText(const dashboard::ScopeChip &chip)
{
    return chip.count && *chip.count >= 1 ? QString::number(*chip.count) : QString();
}

} // namespace

YourFlowsToolbar::YourFlowsToolbar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("YourFlowsToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    const QString joinTitle = QStringLiteral("Join a RovozErad");
    const int joinWidth = 14 + 13 + 8 + QFontMetrics(avenir(12.5, QFont::DemiBold)).horizontalAdvance(joinTitle) + 14;
    m_join = new PaintedButton({joinWidth, 34}, [joinTitle](QPainter &p, const PaintedButton &b) {
        const ThemeManager::UserAccent accent = ThemeManager::userAccent();
        const QRectF frame = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool down = b.isDown();
        p.fillPath(rounded(frame, 9), accent.soft);
        if (down)
            p.fillPath(rounded(frame, 9), withAlpha(accent.accent, 0.12));
        p.setPen(QPen(withAlpha(accent.accent, down ? 0.45 : 0.24), 1));
        p.drawPath(rounded(frame, 9));
        p.drawPixmap(QPointF(14, b.height() / 2.0 - 6.5),
                     Icons::pixmap(QStringLiteral("person.2.fill"), 13, accent.accent, b.devicePixelRatioF()));
        p.setFont(avenir(12.5, QFont::DemiBold));
        p.setPen(accent.accent);
        p.drawText(QRectF(14 + 13 + 8, 0, b.width(), b.height()), Qt::AlignLeft | Qt::AlignVCenter, joinTitle);
    }, this);
    m_join->setObjectName(QStringLiteral("dashboard.joinRovozErad"));
    m_join->setFixedSize(joinWidth, 34);
    m_join->setAccessibleName(joinTitle);
    m_join->setAccessibleDescription(QStringLiteral("Opens a window to enter a FLOW share code"));
    m_join->setToolTip(QStringLiteral("Join a shared flow with a FLOW code"));
    connect(m_join, &QAbstractButton::pressed, m_join, qOverload<>(&QWidget::update));
    connect(m_join, &QAbstractButton::released, m_join, qOverload<>(&QWidget::update));
    connect(m_join, &QAbstractButton::clicked, this, &YourFlowsToolbar::joinRequested);
    row->addWidget(m_join);
    row->addStretch(1);

    m_track = new ChipTrack(this);
    m_trackLayout = new QHBoxLayout(m_track);
    m_trackLayout->setContentsMargins(3, 3, 3, 3);
    m_trackLayout->setSpacing(4);
    row->addWidget(m_track);
}

void YourFlowsToolbar::setChips(const QList<dashboard::ScopeChip> &chips)
{
    m_state = chips;
    while (m_chips.size() < chips.size()) {
        const qsizetype index = m_chips.size();
        auto *chip = new PaintedButton({60, 28}, [this, index](QPainter &p, const PaintedButton &b) {
            if (index >= m_state.size())
                return;
            const dashboard::ScopeChip &s = m_state.at(index);
            const QFont titleFont = system(12, QFont::DemiBold);
            p.setFont(titleFont);
            p.setPen(s.selected ? QColor(Qt::white) : DashboardPalette::secondary());
            const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(s.title);
            p.drawText(QRectF(12, 0, titleWidth + 1, b.height()), Qt::AlignLeft | Qt::AlignVCenter, s.title);
            const QString count = countText(s);
            if (!count.isEmpty()) {
                p.setFont(system(10.5, QFont::DemiBold));
                p.setPen(s.selected ? withAlpha(Qt::white, 0.8) : DashboardPalette::tertiary());
                p.drawText(QRectF(12 + titleWidth + 5, 0, b.width(), b.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           count);
            }
        }, m_track);
        connect(chip, &QAbstractButton::clicked, this, [this, index] {
            if (index < m_state.size())
                emit scopeChosen(m_state.at(index).title);
        });
        m_trackLayout->addWidget(chip);
        m_chips << chip;
    }
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        PaintedButton *chip = m_chips.at(i);
        chip->setVisible(i < chips.size());
        if (i >= chips.size())
            continue;
        const dashboard::ScopeChip &s = chips.at(i);
        chip->setObjectName(QStringLiteral("ScopeChip_") + s.title);
        chip->setAccessibleName(s.title);
        int width = 12 + QFontMetrics(system(12, QFont::DemiBold)).horizontalAdvance(s.title) + 12;
        const QString count = countText(s);
        if (!count.isEmpty())
            width += 5 + QFontMetrics(system(10.5, QFont::DemiBold)).horizontalAdvance(count);
        chip->setFixedSize(width, 28);
        chip->update();
        if (s.selected)
            static_cast<ChipTrack *>(m_track)->select(chip);
    }
    // Counts change the chips' widths: the track takes its new size now, not
    // a frame later.
    m_trackLayout->activate();
    layout()->activate();
    m_track->update();
}

} // namespace qs
