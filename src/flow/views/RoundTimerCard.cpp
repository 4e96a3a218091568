#include "flow/views/RoundTimerCard.h"

#include "flow/FlowSidebarModel.h"
#include "flow/views/SidebarButton.h"
#include "flow/views/SidebarStyle.h"
#include "platform/views/Motion.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace qs {

using namespace sidebarstyle;

namespace {

constexpr int kTimeHeight = 58;

QColor statusColor(const FlowSidebarModel &model)
{
    switch (model.timerStatus()) {
    case FlowSidebarModel::TimerStatus::timesUp:
        return error();
    case FlowSidebarModel::TimerStatus::live:
        return live();
    default:
        return tertiary();
    }
}

// The time, the status line and the progress bar.
class TimerReadout : public QWidget {
public:
    TimerReadout(FlowSidebarModel *model, const QColor *accent, QWidget *parent)
        : QWidget(parent), m_model(model), m_accent(accent)
    {
        setFixedHeight(kTimeHeight + 11 + 14 + 11 + 3);
        setObjectName(QStringLiteral("TimerReadout"));
        m_progress = new motion::Tween(this, motion::Curve::linear(0.2), progress(), [this](qreal) { update(); });
        m_blink = new motion::Tween(this, motion::Curve::easeInOut(0.6), 1.0, [this](qreal) { update(); });
        // The blink runs back and forth for as long as the zero pulses.
        m_blinkTimer.setInterval(600);
        connect(&m_blinkTimer, &QTimer::timeout, this, [this] { m_blink->animateTo(m_blink->target() < 1 ? 1.0 : 0.3); });
        if (m_model)
            connect(m_model, &FlowSidebarModel::changed, this, [this] { follow(); });
        follow();
    }

    qreal shownProgress() const { return m_progress->value(); }
    qreal timeOpacity() const { return m_blink->value(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_model)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const FlowSidebarModel &m = *m_model;
        const qreal w = width();

        // Time: shrinks to at most 72 % before it would clip.
        const QString text = FlowSidebarModel::timeText(m.timeSeconds());
        QFont font = displayFont(48, QFont::Medium);
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
        if (natural > w)
            font.setPointSizeF(font.pointSizeF() * std::max(0.72, w / natural));
        p.setFont(font);
        p.setPen(m.isTimerDanger() ? error() : primary());
        p.setOpacity(m_blink->value());
        p.drawText(QRectF(0, 0, w, kTimeHeight), Qt::AlignCenter, text);
        p.setOpacity(1);

        // Status line.
        const qreal statusTop = kTimeHeight + 11;
        const QColor color = statusColor(m);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0, statusTop + 4, 6, 6));
        QFont label = uiFont(9, QFont::Bold);
        label.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        p.setFont(label);
        p.setPen(color);
        const QString status = m.timerStatusLabel();
        const qreal statusWidth = QFontMetricsF(label).horizontalAdvance(status);
        p.drawText(QRectF(11, statusTop, statusWidth + 2, 14), Qt::AlignLeft | Qt::AlignVCenter, status);
        const QFont contextFont = uiFont(10.5, QFont::Medium);
        p.setFont(contextFont);
        p.setPen(secondary());
        const qreal contextLeft = 11 + statusWidth + 10;
        const QString context = QFontMetricsF(contextFont).elidedText(m.activeTimerContext(), Qt::ElideRight,
                                                                      std::max<qreal>(0, w - contextLeft));
        p.drawText(QRectF(contextLeft, statusTop, w - contextLeft, 14), Qt::AlignRight | Qt::AlignVCenter, context);

        // Progress bar.
        const QRectF track(0, statusTop + 14 + 11, w, 3);
        fillRounded(p, track, 1.5, lineSoft());
        if (m.isCountdown()) {
            const qreal fill = track.width() * m_progress->value();
            if (fill > 0)
                fillRounded(p, QRectF(track.left(), track.top(), fill, 3), 1.5, m.isTimerDanger() ? error() : *m_accent);
        }
    }

private:
    qreal progress() const { return m_model && m_model->isCountdown() ? m_model->countdownProgress() : 0.0; }

    void follow()
    {
        // The bar moves linearly to each new time; the zero of a finished
        // countdown blinks.
        m_progress->animateTo(progress());
        const bool blinking = m_model && m_model->isPulsing() && m_model->timeSeconds() == 0;
        if (blinking && !m_blinkTimer.isActive()) {
            m_blink->animateTo(0.3);
            if (motion::enabled())
                m_blinkTimer.start();
        } else if (!blinking) {
            m_blinkTimer.stop();
            m_blink->jumpTo(1.0);
        }
        update();
    }

    QPointer<FlowSidebarModel> m_model;
    const QColor *m_accent;
    motion::Tween *m_progress = nullptr;
    motion::Tween *m_blink = nullptr;
    QTimer m_blinkTimer;
};

} // namespace

RoundTimerCard::RoundTimerCard(FlowSidebarModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_accent(defaultAccent()), m_soft(defaultAccentSoft())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(11);

    // Mode toggle in its track.
    auto *track = new QWidget(this);
    track->setFixedHeight(34);
    auto *trackRow = new QHBoxLayout(track);
    trackRow->setContentsMargins(3, 3, 3, 3);
    trackRow->setSpacing(0);
    auto modeButton = [this, track](const QString &label, bool countdown) {
        auto *button = new SidebarButton(
            [this, label, countdown](QPainter &p, const QRectF &r, const SidebarButton::State &) {
                const bool active = m_model && m_model->isCountdown() == countdown;
                // motion: the highlight slides between the two buttons (matched geometry "timer-mode").
                if (active)
                    fillRounded(p, r, 7, m_accent);
                p.setFont(uiFont(11, active ? QFont::DemiBold : QFont::Medium));
                p.setPen(active ? QColor(Qt::white) : secondary());
                p.drawText(r, Qt::AlignCenter, label);
            },
            track);
        button->setPressScale(0.96);
        button->setFixedHeight(28);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QAbstractButton::clicked, this, [this, countdown] {
            if (!m_model)
                return;
            if (countdown)
                m_model->selectCountdown();
            else
                m_model->selectStopwatch();
        });
        return button;
    };
    trackRow->addWidget(modeButton(QStringLiteral("Stopwatch"), false));
    trackRow->addWidget(modeButton(QStringLiteral("Countdown"), true));
    track->setAutoFillBackground(false);
    column->addWidget(track);
    track->setObjectName(QStringLiteral("modeTrack"));

    m_readout = new TimerReadout(model, &m_accent, this);
    column->addWidget(m_readout);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_startPause = new SidebarButton(
        [this](QPainter &p, const QRectF &r, const SidebarButton::State &) {
            const bool running = m_model && m_model->isTimerRunning();
            fillRounded(p, r, 9, running ? m_accent : primary());
            const QString word = running ? QStringLiteral("Pause") : QStringLiteral("Start");
            const QFont font = uiFont(12, QFont::DemiBold);
            const qreal textWidth = QFontMetricsF(font).horizontalAdvance(word);
            const qreal total = 11 + 6 + textWidth;
            const qreal left = r.center().x() - total / 2;
            drawSymbol(p, running ? QStringLiteral("pause.fill") : QStringLiteral("play"),
                       QRectF(left, r.top(), 11, r.height()), 11, Qt::white);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(left + 17, r.top(), textWidth + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, word);
        },
        this);
    m_startPause->setPressScale(0.97);
    m_startPause->setFixedHeight(36);
    m_startPause->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_startPause, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->toggleRunning();
    });
    auto *reset = new SidebarButton(
        [](QPainter &p, const QRectF &r, const SidebarButton::State &) {
            fillRounded(p, r, 9, background(), line());
            drawSymbol(p, QStringLiteral("arrow.counterclockwise"), r, 12, secondary());
        },
        this);
    reset->setPressScale(0.92);
    reset->setFixedSize(36, 36);
    reset->setToolTip(QStringLiteral("Reset Timer"));
    connect(reset, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->resetTimer();
    });
    controls->addWidget(m_startPause);
    controls->addWidget(reset);
    column->addLayout(controls);

    connect(model, &FlowSidebarModel::changed, this, &RoundTimerCard::sync);
    sync();
}

void RoundTimerCard::setAccent(const QColor &accent, const QColor &soft)
{
    m_accent = accent;
    m_soft = soft;
    update();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void RoundTimerCard::sync()
{
    if (!m_model)
        return;
    m_startPause->setToolTip(m_model->isTimerRunning() ? QStringLiteral("Pause Timer") : QStringLiteral("Start Timer"));
    update();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void RoundTimerCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A faint shadow under the card.
    fillRounded(p, QRectF(rect()).adjusted(0, 1.5, 0, 0), 14, withAlpha(Qt::black, 0.04));
    fillRounded(p, QRectF(rect()).adjusted(0, 0, 0, -1), 14, panel(), line());
    if (QWidget *track = findChild<QWidget *>(QStringLiteral("modeTrack")))
        fillRounded(p, QRectF(track->geometry()), 10, hoverFill());
}

// ---- quick-start pills

namespace {
constexpr int kPillMin = 84;
constexpr int kPillSpacing = 8;
} // namespace

PresetPills::PresetPills(FlowSidebarModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_accent(defaultAccent()), m_soft(defaultAccentSoft())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("QUICK START"), this);
    QFont font = displayFont(9.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.05);
    heading->setFont(font);
    heading->setTextFormat(Qt::PlainText);
    QPalette pal = heading->palette();
    pal.setColor(QPalette::WindowText, tertiary());
    heading->setPalette(pal);
    column->addWidget(heading);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kPillSpacing);
    m_grid->setVerticalSpacing(kPillSpacing);
    column->addLayout(m_grid);

    connect(model, &FlowSidebarModel::changed, this, [this] {
        if (m_model && static_cast<const QString &>(m_model->flow().format) != m_format)
            rebuild();
        for (SidebarButton *pill : std::as_const(m_pills))
            pill->update();
    });
    rebuild();
}

void PresetPills::setAccent(const QColor &accent, const QColor &soft)
{
    m_accent = accent;
    m_soft = soft;
    for (SidebarButton *pill : std::as_const(m_pills))
        pill->update();
}

void PresetPills::rebuild()
{
    qDeleteAll(m_pills);
    m_pills.clear();
    if (!m_model)
        return;
    m_format = m_model->flow().format;
    for (const FlowSidebarModel::QuickStartPreset &preset : m_model->quickStartPresets()) {
        auto *pill = new SidebarButton(
            [this, preset](QPainter &p, const QRectF &r, const SidebarButton::State &state) {
                const bool active = m_model && m_model->activePresetIndex() == preset.index;
                fillRounded(p, r, 10, active ? m_soft : state.hovered ? hoverFill() : panel(),
                            active ? withAlpha(m_accent, 0.32) : line());
                const QRectF inner = r.adjusted(10, 0, -10, 0);
                const QFont timeFont = displayFont(15, QFont::DemiBold);
                const QFont labelFont = uiFont(10, QFont::Medium);
                const qreal timeHeight = QFontMetricsF(timeFont).height();
                const qreal labelHeight = QFontMetricsF(labelFont).height();
                const qreal top = r.center().y() - (timeHeight + 1 + labelHeight) / 2;
                p.setFont(timeFont);
                p.setPen(active ? m_accent : primary());
                p.drawText(QRectF(inner.left(), top, inner.width(), timeHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           preset.time);
                p.setFont(labelFont);
                p.setPen(active ? m_accent : secondary());
                p.drawText(QRectF(inner.left(), top + timeHeight + 1, inner.width(), labelHeight),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(labelFont).elidedText(preset.label, Qt::ElideRight, inner.width()));
            },
            this);
        pill->setPressScale(0.97);
        pill->setFixedHeight(48);
        pill->setMinimumWidth(kPillMin);
        pill->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(pill, &QAbstractButton::clicked, this, [this, index = preset.index] {
            if (m_model)
                m_model->startPreset(index);
        });
        m_pills.append(pill);
    }
    m_columns = 0;
    relayout();
}

void PresetPills::relayout()
{
    // Adaptive columns of 84 to 104 points, 8 apart.
    const int available = std::max(kPillMin, width());
    const int columns = std::max(1, (available + kPillSpacing) / (kPillMin + kPillSpacing));
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (SidebarButton *pill : std::as_const(m_pills))
        m_grid->removeWidget(pill);
    for (int i = 0; i < m_pills.size(); ++i)
        m_grid->addWidget(m_pills[i], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

void PresetPills::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace qs
