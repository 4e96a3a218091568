#include "LoadingView.h"

#include "app/views/StatusScreenLayout.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "platform/views/ZazeVurora.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace qs {

namespace {

// The application's mark, 100 px with 20 px corners, until artwork exists.
QPixmap appLogo(qreal dpr)
{
    QPixmap pixmap(QSize(100, 100) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 100, 100), 20, 20);
    painter.fillPath(shape, DezoDuduvo::accent());
    QFont font = DozoDavadodave::title();
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(ThemeManager::shared().palette.textInverse);
    painter.drawText(QRectF(0, 0, 100, 100), Qt::AlignCenter, QStringLiteral("Q"));
    return pixmap;
}

} // namespace

LoadingView::LoadingView(bool canContinueOffline, std::function<void()> onRetry,
                         std::function<void()> onContinueOffline, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LoadingView"));
    const auto &palette = ThemeManager::shared().palette;
    auto *column = statusscreen::makeCentredColumn(this, 0);
    auto *logo = new QLabel(this);
    logo->setPixmap(appLogo(devicePixelRatioF()));
    logo->setAlignment(Qt::AlignHCenter);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(statusscreen::makeText(QStringLiteral("Checking authentication..."), DozoDavadodave::heading(),
                                             palette.textSecondary, this));
    column->addWidget(statusscreen::makeText(QStringLiteral("Please wait"), DozoDavadodave::caption(),
                                             palette.textTertiary, this));
    m_slowLine = statusscreen::makeText(QStringLiteral("This is taking longer than expected."),
                                        DozoDavadodave::caption(), palette.textSecondary, this);
    m_slowLine->setVisible(false);
    column->addWidget(m_slowLine);

    m_actions = new QWidget(this);
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (onRetry) {
        m_retry = new ZazeVurora(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"), VavaDaveviRerad::Primary,
                                 m_actions);
        connect(m_retry, &QAbstractButton::clicked, this, [onRetry] { onRetry(); });
        row->addWidget(m_retry);
    }
    if (canContinueOffline && onContinueOffline) {
        m_continueOffline = new ZazeVurora(QStringLiteral("Continue offline"), QStringLiteral("wifi.slash"),
                                           VavaDaveviRerad::Primary, m_actions);
        connect(m_continueOffline, &QAbstractButton::clicked, this, [onContinueOffline] { onContinueOffline(); });
        row->addWidget(m_continueOffline);
    }
    m_actions->setVisible(false);
    column->addWidget(m_actions, 0, Qt::AlignHCenter);

    m_recoveryTimer.setSingleShot(true);
    m_recoveryTimer.setInterval(recoveryDelayMs);
    connect(&m_recoveryTimer, &QTimer::timeout, this, &LoadingView::revealRecoveryActions);
}

void LoadingView::revealRecoveryActions()
{
    if (m_showRecoveryActions)
        return;
    m_showRecoveryActions = true;
    m_slowLine->setVisible(true);
    m_actions->setVisible(true);
    // The line and the row fade in together (the kit's normal ease).
    motion::fade(m_slowLine, 0.0, 1.0, motion::Curve::easeInOut(0.25));
    motion::fade(m_actions, 0.0, 1.0, motion::Curve::easeInOut(0.25));
}

void LoadingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_showRecoveryActions && !m_recoveryTimer.isActive())
        m_recoveryTimer.start();
}

void LoadingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_recoveryTimer.stop();
}

} // namespace qs
