#include "flow/views/FlowStatusIndicators.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/ThemeManager.h"

#include <QPainter>
#include <QPainterPath>

namespace qs {

// MARK: ConnectionStatusDot

ConnectionStatusDot::ConnectionStatusDot(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(label(m_state));
}

QString ConnectionStatusDot::label(CollaborationConnectionState state)
{
    switch (state) {
    case CollaborationConnectionState::Disconnected:
        return QStringLiteral("Disconnected");
    case CollaborationConnectionState::Connecting:
        return QStringLiteral("Connecting...");
    case CollaborationConnectionState::Connected:
        return QStringLiteral("Connected");
    case CollaborationConnectionState::Reconnecting:
        return QStringLiteral("Reconnecting...");
    }
    return {};
}

QColor ConnectionStatusDot::color(CollaborationConnectionState state)
{
    switch (state) {
    case CollaborationConnectionState::Disconnected:
        return DezoDuduvo::error();
    case CollaborationConnectionState::Connected:
        return DezoDuduvo::success();
    case CollaborationConnectionState::Connecting:
    case CollaborationConnectionState::Reconnecting:
        return DezoDuduvo::warning();
    }
    return DezoDuduvo::warning();
}

void ConnectionStatusDot::setState(CollaborationConnectionState state)
{
    if (state == m_state)
        return;
    m_state = state;
    setToolTip(label(state));
    updateGeometry();
    update();
}

QSize ConnectionStatusDot::sizeHint() const
{
    const QFontMetrics metrics(Fonts::system(12));
    return {8 + 4 + metrics.horizontalAdvance(label(m_state)) + 1, std::max(8, metrics.height())};
}

void ConnectionStatusDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color(m_state));
    p.drawEllipse(QRectF(0, (height() - 8) / 2.0, 8, 8));
    p.setFont(Fonts::system(12));
    p.setPen(ThemeManager::shared().palette.textSecondary);
    p.drawText(QRect(12, 0, width() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, label(m_state));
}

// MARK: OfflineToolbarPill

OfflineToolbarPill::OfflineToolbarPill(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(kHelp);
}

QSize OfflineToolbarPill::sizeHint() const
{
    const QFontMetrics metrics(Fonts::system(11, QFont::DemiBold));
    return {8 + 12 + 6 + metrics.horizontalAdvance(QStringLiteral("Offline")) + 8, std::max(12, metrics.height()) + 8};
}

void OfflineToolbarPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor warning = DezoDuduvo::warning();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setClipPath(shape);
    QColor fill = warning;
    fill.setAlphaF(0.12);
    p.fillPath(shape, fill);
    QColor stroke = warning;
    stroke.setAlphaF(0.3);
    p.setPen(QPen(stroke, 1));
    p.drawPath(shape);
    p.drawPixmap(QPointF(8, (height() - 12) / 2.0), Icons::pixmap(QStringLiteral("wifi.slash"), 12, warning));
    p.setFont(Fonts::system(11, QFont::DemiBold));
    p.setPen(warning);
    p.drawText(QRect(8 + 12 + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Offline"));
}

// MARK: NearbyGuestDocumentLock

namespace {
constexpr int kOuterInset = 20;
constexpr int kPadding = 18;
constexpr int kSpacing = 10;
constexpr int kSymbol = 18;
} // namespace

NearbyGuestDocumentLock::NearbyGuestDocumentLock(QWidget *parent) : QWidget(parent)
{
    // Clicks pass through to the document pane underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void NearbyGuestDocumentLock::placeIn(const QRect &area)
{
    setGeometry(area);
    const int maxText = std::max(40, area.width() - 2 * kOuterInset - 2 * kPadding);
    const QFontMetrics title(Fonts::system(12, QFont::DemiBold));
    const QFontMetrics detail(Fonts::system(11));
    const int titleWidth = std::min(maxText, title.horizontalAdvance(kTitle));
    const QRect detailBox = detail.boundingRect(QRect(0, 0, maxText, 10000), Qt::AlignHCenter | Qt::TextWordWrap, kDetail);
    const int textWidth = std::max(titleWidth, detailBox.width());
    const QRect titleBox =
        title.boundingRect(QRect(0, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, kTitle);
    const int w = textWidth + 2 * kPadding;
    const int h = kSymbol + kSpacing + titleBox.height() + kSpacing + detailBox.height() + 2 * kPadding;
    m_card = QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    update();
}

void NearbyGuestDocumentLock::paintEvent(QPaintEvent *)
{
    if (m_card.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor panel = RideVod::panel();
    panel.setAlphaF(0.96);
    p.fillPath(shape, panel);
    p.setPen(QPen(RideVod::line(), 1));
    p.drawPath(shape);

    const QRect inner = m_card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    int y = inner.top();
    p.drawPixmap(QPointF(inner.center().x() - kSymbol / 2.0, y),
                 Icons::pixmap(QStringLiteral("lock.fill"), kSymbol, RideVod::secondary()));
    y += kSymbol + kSpacing;
    const QFont titleFont = Fonts::system(12, QFont::DemiBold);
    const QRect titleBox = QFontMetrics(titleFont).boundingRect(QRect(inner.left(), y, inner.width(), 10000),
                                                                 Qt::AlignHCenter | Qt::TextWordWrap, kTitle);
    p.setFont(titleFont);
    p.setPen(RideVod::secondary());
    p.drawText(QRect(inner.left(), y, inner.width(), titleBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, kTitle);
    y += titleBox.height() + kSpacing;
    p.setFont(Fonts::system(11));
    p.setPen(RideVod::tertiary());
    p.drawText(QRect(inner.left(), y, inner.width(), inner.bottom() - y + 1), Qt::AlignHCenter | Qt::TextWordWrap,
               kDetail);
}

} // namespace qs
