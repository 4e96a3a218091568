#include "FlowShareWidgets.h"

#include "DashboardStyle.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>

namespace qs::sharewidgets {

namespace ds = dashboardstyle;

HeroBand::HeroBand(int height, int glowRadius, QWidget *parent)
    : QWidget(parent)
    , m_glowRadius(glowRadius)
{
    setFixedHeight(height);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HeroBand::setTexts(const QString &title, const QString &subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    update();
}

void HeroBand::setSymbol(const QString &symbol, int size)
{
    m_symbol = symbol;
    m_symbolSize = size;
    update();
}

void HeroBand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillRect(r, RideVod::heroGradient(r));
    QRadialGradient glow(QPointF(0, 0), m_glowRadius);
    glow.setColorAt(0, QColor(255, 255, 255, qRound(0.20 * 255)));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(r, glow);

    // Emblem (80 high), title, subtitle, centred with 11 between rows.
    const QFont titleFont = ds::avenir(22, QFont::DemiBold);
    const QFont subtitleFont = ds::system(12.5);
    const int titleH = QFontMetrics(titleFont).height();
    const int subtitleH = QFontMetrics(subtitleFont).height();
    const qreal total = 80 + 11 + titleH + 11 + subtitleH;
    qreal y = (r.height() - total) / 2;
    const QPointF centre(r.width() / 2, y + 40);
    const qreal scale = m_restScale + (1.12 - m_restScale) * m_pulse;
    const qreal opacity = m_restOpacity + (0.15 - m_restOpacity) * m_pulse;
    p.setPen(QPen(ds::withAlpha(Qt::white, 0.30 * opacity), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 39 * scale, 39 * scale);
    p.setPen(QPen(ds::withAlpha(Qt::white, 0.35), 1));
    p.setBrush(ds::withAlpha(Qt::white, 0.16));
    p.drawEllipse(centre, 31, 31);
    if (!m_symbol.isEmpty()) {
        const QPixmap symbol = Icons::pixmap(m_symbol, m_symbolSize, Qt::white, devicePixelRatioF());
        p.drawPixmap(QPointF(centre.x() - m_symbolSize / 2.0, centre.y() - m_symbolSize / 2.0), symbol);
    }
    y += 80 + 11;
    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(QRectF(24, y, r.width() - 48, titleH), Qt::AlignCenter, m_title);
    y += titleH + 11;
    p.setFont(subtitleFont);
    p.setPen(ds::withAlpha(Qt::white, 0.86));
    const QString elided = QFontMetrics(subtitleFont).elidedText(m_subtitle, Qt::ElideRight, int(r.width() - 48));
    p.drawText(QRectF(24, y, r.width() - 48, subtitleH), Qt::AlignCenter, elided);
}

FillButton::FillButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedHeight(46);
    setCursor(Qt::PointingHandCursor);
    new motion::PressScale(this, 0.98, motion::Curve::spring(0.26, 0.55));
}

void FillButton::setContent(const QString &symbol, const QString &text, bool spinner)
{
    m_symbol = symbol;
    m_spinner = spinner;
    setText(text);
    update();
}

void FillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (!isEnabled() || m_spinner)
        p.setOpacity(m_spinner ? 0.7 : 0.5);
    const QPainterPath shape = ds::rounded(r, 11);
    if (m_solid.isValid()) {
        p.fillPath(shape, m_solid);
    } else {
        p.fillPath(shape, RideVod::heroGradient(r));
        QRadialGradient glow(QPointF(0, 0), 150);
        glow.setColorAt(0, ds::withAlpha(Qt::white, 0.16));
        glow.setColorAt(1, ds::withAlpha(Qt::white, 0));
        p.fillPath(shape, glow);
    }
    const QFont font = ds::avenir(14, QFont::DemiBold);
    const QFontMetrics fm(font);
    const int iconSize = 13;
    const bool hasIcon = m_spinner || !m_symbol.isEmpty();
    const int width = fm.horizontalAdvance(text()) + (hasIcon ? iconSize + 8 : 0);
    qreal x = (r.width() - width) / 2;
    if (m_spinner) {
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(x, (r.height() - iconSize) / 2, iconSize, iconSize), 90 * 16, -270 * 16);
        x += iconSize + 8;
    } else if (!m_symbol.isEmpty()) {
        p.drawPixmap(QPointF(x, (r.height() - iconSize) / 2), Icons::pixmap(m_symbol, iconSize, Qt::white, devicePixelRatioF()));
        x += iconSize + 8;
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

namespace {

class SegmentButton : public QAbstractButton {
public:
    SegmentButton(const QString &symbol, const QString &title, int height, int radius, QWidget *parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_radius(radius)
    {
        setText(title);
        setFixedHeight(height);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const QColor ink = isChecked() ? DashboardPalette::primary() : DashboardPalette::tertiary();
        if (isChecked()) {
            motion::paintShadow(p, r, {QColor(0, 0, 0, qRound(0.06 * 255)), 3, QPointF(0, 1), qreal(m_radius)});
            p.fillPath(ds::rounded(r, m_radius), DashboardPalette::panel());
        }
        const QFont font = ds::system(11.5, QFont::DemiBold);
        const int iconWidth = m_symbol.isEmpty() ? 0 : 12 + 6;
        const int w = QFontMetrics(font).horizontalAdvance(text()) + iconWidth;
        const qreal x = (r.width() - w) / 2;
        if (!m_symbol.isEmpty())
            p.drawPixmap(QPointF(x, (r.height() - 12) / 2), Icons::pixmap(m_symbol, 12, ink, devicePixelRatioF()));
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(x + iconWidth, 0, r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    int m_radius;
};

class Track : public QWidget {
public:
    Track(int radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ds::rounded(rect(), m_radius), DashboardPalette::background());
    }

private:
    int m_radius;
};

} // namespace

SegmentPicker::SegmentPicker(const QList<Segment> &segments, int segmentHeight, int trackRadius, int tileRadius,
                             QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *track = new Track(trackRadius, this);
    outer->addWidget(track);
    auto *row = new QHBoxLayout(track);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new SegmentButton(segments[i].symbol, segments[i].title, segmentHeight, tileRadius, track);
        button->setObjectName(segments[i].objectName);
        row->addWidget(button, 1);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            setSelected(m_selected); // the model decides; redraw the current choice
            emit segmentClicked(i);
        });
        m_buttons.append(button);
    }
    setSelected(0);
}

void SegmentPicker::setSelected(int index)
{
    m_selected = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(i == index);
}

QAbstractButton *SegmentPicker::segment(int index) const
{
    return m_buttons.value(index);
}

SymbolLine::SymbolLine(QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
}

void SymbolLine::set(const QString &symbol, const QString &text, const QColor &colour, const QFont &font)
{
    const int size = font.pixelSize() > 0 ? font.pixelSize() : 12;
    m_icon->setPixmap(Icons::pixmap(symbol, size, colour, devicePixelRatioF()));
    m_text->setFont(font);
    m_text->setText(text);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_text->setPalette(palette);
}

QString SymbolLine::text() const
{
    return m_text->text();
}

} // namespace qs::sharewidgets
