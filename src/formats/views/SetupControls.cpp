#include "formats/views/SetupControls.h"

#include "platform/DesignTokens.h"
#include "formats/views/TemplateEditorPalette.h"
#include "platform/Icons.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace qs {

namespace {

QString rgba(const QColor &c, qreal opacity = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

} // namespace

namespace {

const motion::Curve &pressSpring()
{
    static const motion::Curve curve = motion::Curve::spring(0.28, 0.58);
    return curve;
}

const motion::Curve &hoverSpring()
{
    static const motion::Curve curve = motion::Curve::spring(0.3, 0.7);
    return curve;
}

const motion::Curve &segmentSpring()
{
    static const motion::Curve curve = motion::Curve::spring(0.32, 0.72);
    return curve;
}

// One segment: its label, over its share of the sliding highlight, so a
// press scales the highlight with the label.
class Segment : public QPushButton {
public:
    Segment(SetupSegmentedControl *control, int index) : QPushButton(control), m_control(control), m_index(index) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF highlight = m_control->highlightRect().translated(-QPointF(pos()));
        p.setFont(editorpalette::uiFont(12, m_control->selectedness(m_index) > 0.5 ? QFont::Bold : QFont::Medium));
        if (highlight.isEmpty()) {
            p.setPen(Color::hex(0x252525));
            p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Color::hex(0x2C2925));
        p.drawRoundedRect(highlight, 4, 4);
        // The label is white where the sliding highlight lies under it and
        // dark elsewhere, so it reads throughout the slide.
        p.save();
        p.setClipRegion(QRegion(rect()) - QRegion(highlight.toAlignedRect()));
        p.setPen(Color::hex(0x252525));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        p.restore();
        p.setClipRect(highlight);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    SetupSegmentedControl *m_control;
    int m_index;
};

} // namespace

SetupPressStyle::SetupPressStyle(QAbstractButton *button, qreal pressedScale)
    : motion::PressScale(button, pressedScale, pressSpring())
{
}

HoverLift::HoverLift(QWidget *widget, qreal scale) : motion::HoverScale(widget, scale, hoverSpring()) {}

HoverLift *hoverLift(QWidget *widget, qreal scale)
{
    return new HoverLift(widget, scale);
}

SetupSegmentedControl::SetupSegmentedControl(const QStringList &options, int selection,
                                             std::function<void(int)> action, QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    setObjectName(QStringLiteral("setupSegmented"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(33);
    setStyleSheet(QStringLiteral("#setupSegmented { background: white; border: 1px solid %1; border-radius: 7px; }")
                      .arg(rgba(Color::hex(0xDCD8D3))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    m_slide = new motion::Tween(this, segmentSpring(), 0, [this](qreal) {
        for (QPushButton *b : std::as_const(m_segments))
            b->update();
    });
    setOptions(options, selection);
}

void SetupSegmentedControl::setOptions(const QStringList &options, int selection)
{
    if (options.size() != m_segments.size()) {
        qDeleteAll(m_segments);
        m_segments.clear();
        for (int i = 0; i < options.size(); ++i) {
            auto *button = new Segment(this, i);
            button->setMinimumHeight(31);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setCursor(Qt::PointingHandCursor);
            new SetupPressStyle(button, 0.94);
            connect(button, &QPushButton::clicked, this, [this, i] {
                if (m_action)
                    m_action(i);
            });
            layout()->addWidget(button);
            m_segments.append(button);
        }
    }
    for (int i = 0; i < options.size(); ++i)
        m_segments.at(i)->setText(options.at(i));
    const bool had = hasSelection();
    m_selection = selection;
    // The highlight slides from the old segment; one that appears (from no
    // valid selection) starts where it belongs.
    if (hasSelection() && had)
        m_slide->animateTo(selection);
    else if (hasSelection())
        m_slide->jumpTo(selection);
    for (QPushButton *b : std::as_const(m_segments))
        b->update();
}

QRectF SetupSegmentedControl::highlightRect() const
{
    if (!hasSelection())
        return {};
    const QRectF row = QRectF(contentsRect()).adjusted(1, 1, -1, -1);
    const qreal share = row.width() / qMax<qsizetype>(1, m_segments.size());
    return QRectF(row.left() + m_slide->value() * share, row.top(), share, row.height());
}

qreal SetupSegmentedControl::selectedness(int index) const
{
    if (!hasSelection())
        return 0;
    return qBound(0.0, 1.0 - std::abs(m_slide->value() - index), 1.0);
}

StartRoundButton::StartRoundButton(const QColor &tint, QWidget *parent) : QPushButton(parent), m_tint(tint)
{
    setObjectName(QStringLiteral("startRound"));
    setText(QStringLiteral("Start Round"));
    setFont(editorpalette::uiFont(18, QFont::Bold));
    setFixedSize(391, 44);
    setCursor(Qt::PointingHandCursor);
    new SetupPressStyle(this, 0.975);
    if (parent)
        m_shadow = new motion::ShadowLayer(this, {});
    m_hover = new motion::Tween(this, hoverSpring(), 0, [this](qreal v) { applyHover(v); });
    applyHover(0);
}

void StartRoundButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_hover->animateTo(1);
    QPushButton::enterEvent(event);
}

void StartRoundButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_hover->animateTo(0);
    QPushButton::leaveEvent(event);
}

void StartRoundButton::applyHover(qreal t)
{
    auto *effect = motion::ControlEffect::of(this);
    effect->setFactor(motion::ControlEffect::Hover, 1.0 + 0.02 * t);
    QColor shadow = m_tint;
    shadow.setAlphaF(float(qBound(0.0, 0.18 + 0.24 * t, 1.0)));
    if (m_shadow)
        m_shadow->setShadow({shadow, 10 + 6 * t, QPointF(0, 5 + 3 * t), 9});
    update();
}

void StartRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_hover->value();
    QLinearGradient fill(0, 0, width(), 0);
    QColor trailing = m_tint;
    trailing.setAlphaF(float(qBound(0.0, 1.0 - 0.18 * t, 1.0)));
    fill.setColorAt(0, m_tint);
    fill.setColorAt(1, trailing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 9, 9);

    // "Start Round", 12 apart from the arrow, centred together; the arrow
    // moves right on hover without moving the text.
    const QFontMetricsF metrics(font());
    const qreal textWidth = metrics.horizontalAdvance(text());
    const qreal arrow = 18;
    const qreal left = (width() - (textWidth + 12 + arrow)) / 2;
    p.setFont(font());
    p.setPen(Qt::white);
    p.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    const QRectF arrowRect(left + textWidth + 12 + arrowOffset(), (height() - arrow) / 2, arrow, arrow);
    p.drawPixmap(arrowRect.toRect(), Icons::pixmap(QStringLiteral("arrow.right"), int(arrow), Qt::white));
}

FittedLabel::FittedLabel(const QString &text, qreal minimumScale, QWidget *parent)
    : QLabel(text, parent), m_minimumScale(qBound(0.1, minimumScale, 1.0))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QFont FittedLabel::shownFont() const
{
    QFont f = font();
    const qreal base = f.pointSizeF();
    if (base <= 0) // a pixel-sized font is drawn as it is and only cut
        return f;
    const int room = contentsRect().width();
    for (qreal scale = 1.0; scale >= m_minimumScale - 0.001; scale -= 0.05) {
        f.setPointSizeF(base * scale);
        if (QFontMetricsF(f).horizontalAdvance(text()) <= room)
            return f;
    }
    f.setPointSizeF(base * m_minimumScale);
    return f;
}

QString FittedLabel::shownText() const
{
    return QFontMetrics(shownFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize FittedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void FittedLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event); // the style sheet's fill and border
    QPainter painter(this);
    painter.setFont(shownFont());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

} // namespace qs
