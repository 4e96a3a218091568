#include "flow/views/PrepBankCard.h"

#include "flow/FlowSidebarModel.h"
#include "flow/views/SidebarButton.h"
#include "flow/views/SidebarStyle.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QPainter>

namespace qs {

using namespace sidebarstyle;

namespace {

bool prepRunning(const FlowSidebarModel &m)
{
    return m.isPrepActive() && m.isTimerRunning();
}

class PrepMiddle : public QWidget {
public:
    PrepMiddle(FlowSidebarModel *model, const QColor *accent, QWidget *parent)
        : QWidget(parent), m_model(model), m_accent(accent)
    {
        setFixedHeight(14 + 6 + 3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("PrepProgress"));
        // The bar moves linearly to each new bank.
        m_progress = new motion::Tween(this, motion::Curve::linear(0.2), m_model ? m_model->prepProgress() : 0.0,
                                       [this](qreal) { update(); });
        if (m_model)
            connect(m_model, &FlowSidebarModel::changed, this, [this] {
                if (m_model)
                    m_progress->animateTo(m_model->prepProgress());
            });
    }

    qreal shownProgress() const { return m_progress->value(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_model)
            return;
        const FlowSidebarModel &m = *m_model;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = width();
        const bool empty = m.prepBankSeconds() == 0;

        // The figures come first: they shrink to 80 %; the heading takes the
        // rest, losing its letter spacing before it is cut.
        const QString figures = FlowSidebarModel::timeText(m.prepBankSeconds()) + QStringLiteral(" / ")
                                + FlowSidebarModel::timeText(m.totalPrepSeconds());
        QFont font = figuresFont(10, QFont::DemiBold);
        const QString heading = QStringLiteral("PREP BANK");
        QFont title = displayFont(9, QFont::DemiBold);
        title.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
        const qreal headingNatural = QFontMetricsF(title).horizontalAdvance(heading);
        const qreal natural = QFontMetricsF(font).horizontalAdvance(figures);
        const qreal room = std::max<qreal>(1, w - headingNatural - 6);
        if (natural > room)
            font.setPointSizeF(font.pointSizeF() * std::max(0.8, room / natural));
        const qreal figuresWidth = QFontMetricsF(font).horizontalAdvance(figures);
        p.setFont(font);
        p.setPen(empty ? error() : secondary());
        p.drawText(QRectF(0, 0, w, 14), Qt::AlignRight | Qt::AlignVCenter, figures);

        const qreal headingRoom = std::max<qreal>(0, w - figuresWidth - 6);
        if (headingNatural > headingRoom)
            title.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        p.setFont(title);
        p.setPen(*m_accent);
        p.drawText(QRectF(0, 0, headingRoom, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(title).elidedText(heading, Qt::ElideRight, headingRoom));

        const QRectF track(0, 20, w, 3);
        fillRounded(p, track, 1.5, withAlpha(*m_accent, 0.12));
        const qreal fill = w * m_progress->value();
        if (fill > 0)
            fillRounded(p, QRectF(0, 20, fill, 3), 1.5, empty ? error() : *m_accent);
    }

private:
    QPointer<FlowSidebarModel> m_model;
    const QColor *m_accent;
    motion::Tween *m_progress = nullptr;
};

} // namespace

PrepBankCard::PrepBankCard(FlowSidebarModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_accent(defaultAccent()), m_soft(defaultAccentSoft())
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 9);
    row->setSpacing(9);

    m_start = new SidebarButton(
        [this](QPainter &p, const QRectF &r, const SidebarButton::State &) {
            if (!m_model)
                return;
            const bool empty = m_model->prepBankSeconds() == 0;
            p.setPen(Qt::NoPen);
            p.setBrush(empty ? tertiary() : m_accent);
            p.drawEllipse(r);
            drawSymbol(p, prepRunning(*m_model) ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), r, 10,
                       Qt::white);
        },
        this);
    m_start->setPressScale(0.9);
    m_start->setFixedSize(28, 28);
    connect(m_start, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->togglePrep();
    });

    m_middle = new PrepMiddle(model, &m_accent, this);

    m_refill = new SidebarButton(
        [this](QPainter &p, const QRectF &r, const SidebarButton::State &) {
            fillRounded(p, r, 7, withAlpha(panel(), 0.72));
            drawSymbol(p, QStringLiteral("arrow.counterclockwise"), r, 10, m_accent);
        },
        this);
    m_refill->setPressScale(0.9);
    m_refill->setFixedSize(24, 24);
    m_refill->setToolTip(QStringLiteral("Reset Prep Bank"));
    connect(m_refill, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->resetPrepBank();
    });

    row->addWidget(m_start);
    row->addWidget(m_middle, 1);
    row->addWidget(m_refill);

    connect(model, &FlowSidebarModel::changed, this, &PrepBankCard::sync);
    sync();
}

void PrepBankCard::setAccent(const QColor &accent, const QColor &soft)
{
    m_accent = accent;
    m_soft = soft;
    sync();
}

void PrepBankCard::sync()
{
    if (!m_model)
        return;
    m_start->setEnabled(m_model->prepBankSeconds() > 0);
    m_start->setToolTip(prepRunning(*m_model) ? QStringLiteral("Pause Prep Timer") : QStringLiteral("Start Prep Timer"));
    update();
    m_start->update();
    m_middle->update();
    m_refill->update();
}

void PrepBankCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool active = m_model && m_model->isPrepActive();
    fillRounded(p, QRectF(rect()), 12, active ? m_soft : panel(), active ? withAlpha(m_accent, 0.32) : line());
}

} // namespace qs
