#include "MultiSelectActionBar.h"

#include "DashboardStyle.h"
#include "PaintedButton.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qs {

using namespace dashboardstyle;

namespace {

PaintedButton *labelledButton(const QString &symbol, const QString &text, const QColor &ink, QWidget *parent)
{
    const QFont font = system(13, QFont::Medium);
    const int width = 12 + 6 + QFontMetrics(font).horizontalAdvance(text) + 2;
    auto *button = new PaintedButton({width, 24}, [symbol, text, ink, font](QPainter &p, const PaintedButton &b) {
        p.setOpacity(b.isEnabled() ? 1.0 : 0.45);
        p.drawPixmap(QPointF(0, b.height() / 2.0 - 6), Icons::pixmap(symbol, 12, ink, b.devicePixelRatioF()));
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(18, 0, b.width() - 18, b.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }, parent);
    button->setFixedSize(width, 24);
    button->setAccessibleName(text);
    return button;
}

// The indeterminate spinner while a delete runs; drawn, not a stock widget.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget *parent)
        : QWidget(parent)
        , m_turn(new motion::Tween(this, motion::Curve::linear(1.0), 0, [this](qreal v) {
            m_angle = v;
            update();
        }))
    {
        setFixedSize(14, 14);
    }

protected:
    void showEvent(QShowEvent *) override { m_turn->animateTo(360); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DashboardPalette::secondary(), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(2.5, 2.5, 9, 9), int(-m_angle * 16), 270 * 16);
    }

private:
    motion::Tween *m_turn;
    qreal m_angle = 0;
};

} // namespace

MultiSelectActionBar::MultiSelectActionBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MultiSelectActionBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(14);
    m_spinner = new Spinner(this);
    row->addWidget(m_spinner);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    row->addWidget(m_status);
    auto *divider = new QWidget(this);
    divider->setFixedSize(1, 18);
    divider->setAutoFillBackground(true);
    QPalette lineColour = divider->palette();
    lineColour.setColor(QPalette::Window, DashboardPalette::line());
    divider->setPalette(lineColour);
    row->addWidget(divider);
    m_export = labelledButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"),
                              DashboardPalette::secondary(), this);
    m_export->setToolTip(QStringLiteral("Export selected flows"));
    row->addWidget(m_export);
    m_delete = labelledButton(QStringLiteral("trash"), QStringLiteral("Delete"), DashboardPalette::errorInk(), this);
    m_delete->setToolTip(QStringLiteral("Delete selected flows"));
    row->addWidget(m_delete);
    m_close = new PaintedButton({24, 24}, [](QPainter &p, const PaintedButton &b) {
        p.setOpacity(b.isEnabled() ? 1.0 : 0.45);
        p.drawPixmap(QPointF(6.5, 6.5), Icons::pixmap(QStringLiteral("xmark"), 11, DashboardPalette::tertiary(),
                                                      b.devicePixelRatioF()));
    }, this);
    m_close->setFixedSize(24, 24);
    m_close->setToolTip(QStringLiteral("Exit selection mode"));
    row->addWidget(m_close);
    connect(m_export, &QAbstractButton::clicked, this, &MultiSelectActionBar::exportRequested);
    connect(m_delete, &QAbstractButton::clicked, this, &MultiSelectActionBar::deleteRequested);
    connect(m_close, &QAbstractButton::clicked, this, &MultiSelectActionBar::closeRequested);
    setState({});
}

void MultiSelectActionBar::setState(const dashboard::ActionBarState &state)
{
    m_state = state;
    m_spinner->setVisible(state.deleting);
    m_status->setText(state.status);
    m_status->setFont(system(13, state.deleting ? QFont::Medium : QFont::DemiBold));
    QPalette colours = m_status->palette();
    colours.setColor(QPalette::WindowText, state.deleting ? DashboardPalette::secondary() : DashboardPalette::primary());
    m_status->setPalette(colours);
    for (PaintedButton *button : {m_export, m_delete, m_close})
        button->setEnabled(state.buttonsEnabled);
    adjustSize();
}

void MultiSelectActionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(rounded(frame, 12), DashboardPalette::panel());
    p.setPen(QPen(DashboardPalette::line(), 1));
    p.drawPath(rounded(frame, 12));
}

} // namespace qs
