#include "flow/views/SpeechCollabBanner.h"

#include "flow/views/PresenceStrip.h"
#include "flow/views/TypingDots.h"
#include "platform/Fonts.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace qs {

namespace {
// Room around the pill for its shadow (radius 8, three down).
constexpr int kShadowRoom = 10;
constexpr int kPadX = 12;
constexpr int kPadY = 6;
constexpr qreal kTransitionSeconds = 0.25;
} // namespace

// Draws the banner moved up by its own height and faded as it is only part
// way in; at rest it is switched off and the banner draws directly.
class BannerSlideEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setPresence(qreal presence)
    {
        m_presence = presence;
        setEnabled(presence < 1.0);
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const qreal p = std::clamp(m_presence, 0.0, 1.0);
        painter->save();
        painter->setOpacity(p);
        painter->translate(0, -(1.0 - p) * boundingRect().height());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_presence = 1.0;
};

SpeechCollabBanner::SpeechCollabBanner(QWidget *parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_row->setContentsMargins(kShadowRoom + kPadX, kShadowRoom + kPadY, kShadowRoom + kPadX, kShadowRoom + kPadY);
    m_row->setSpacing(7);
    m_row->setAlignment(Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_effect = new BannerSlideEffect(this);
    setGraphicsEffect(m_effect);
    m_presence = new motion::Tween(this, motion::Curve::easeOut(kTransitionSeconds), 0.0,
                                   [this](qreal presence) { applyPresence(presence); });
    hide();
}

void SpeechCollabBanner::applyPresence(qreal presence)
{
    m_effect->setPresence(presence);
    if (presence <= 0.0 && !m_state.isVisible())
        hide();
}

void SpeechCollabBanner::setEditors(const QList<RemoteCursor> &editors)
{
    m_state = SpeechCollabBannerState(editors);
    if (!m_state.isVisible()) {
        if (isHidden())
            return;
        // Not in view yet: nothing to animate away.
        if (m_presence->value() <= 0.0) {
            m_presence->jumpTo(0.0);
            hide();
        } else
            m_presence->animateTo(0.0);
        return;
    }
    rebuild();
    m_text->setText(m_state.bannerText());
    adjustSize();
    if (isHidden() || m_presence->target() < 1.0) {
        show();
        m_presence->animateTo(1.0);
    }
    update();
}

// Only the featured editor's avatar, colour and dots are drawn; the row is
// built again when another editor becomes the featured one.
void SpeechCollabBanner::rebuild()
{
    const RemoteCursor first = *m_state.featured();
    const QString key = first.name + QChar(0x1F) + QString::number(first.colorIndex);
    if (m_text && key == m_builtFor)
        return;
    m_builtFor = key;
    while (QLayoutItem *item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_row->addWidget(new CollabAvatar(first.name, first.colorIndex, 20, std::nullopt, this));
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Fonts::system(11.5, QFont::DemiBold));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, RideVod::primary());
    m_text->setPalette(palette);
    m_row->addWidget(m_text);
    m_row->addWidget(new TypingDots(CollabPalette::color(first.colorIndex), this));
}

void SpeechCollabBanner::paintEvent(QPaintEvent *)
{
    const std::optional<RemoteCursor> first = m_state.featured();
    if (!first)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = CollabPalette::color(first->colorIndex);
    const QRectF pill = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    const qreal radius = pill.height() / 2.0;
    QColor shadow = tint;
    shadow.setAlphaF(0.2f);
    motion::paintShadow(painter, pill, motion::Shadow{shadow, 8, QPointF(0, 3), radius});
    QPainterPath capsule;
    capsule.addRoundedRect(pill, radius, radius);
    painter.fillPath(capsule, RideVod::panel());
    QColor stroke = tint;
    stroke.setAlphaF(0.4f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(capsule);
}

} // namespace qs
