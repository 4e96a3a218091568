#include "WelcomeTourView.h"

#include "platform/DesignTokens.h"
#include "platform/ThemeManager.h"
#include "platform/views/ZazeVurora.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace qs {

namespace {

struct TourPage {
    const char *title;
    const char *body;
};

const std::array<TourPage, WelcomeTourView::kPageCount> kPages{{
    {"Welcome to Quillstone", "Flow your rounds, keep your evidence close and prepare with your team, all in one place."},
    {"Flows", "Start a round from the sidebar or with the new-flow key. Every flow is saved as you write and synced "
              "when you are online."},
    {"The command palette", "Press the palette key from anywhere on the dashboard to jump to a page, open a recent "
                            "flow or start a new one."},
    {"Research", "Tabroom, OpenCaselist and Vizizo Vora sit in the sidebar under Connectors."},
    {"Your team", "Share flows, publish prep and message your teammates from the team page."},
}};

} // namespace

WelcomeTourView::WelcomeTourView(std::function<void()> close, std::function<void()> openGuide, QWidget *parent)
    : QWidget(parent)
    , m_close(std::move(close))
    , m_openGuide(std::move(openGuide))
{
    setObjectName(QStringLiteral("WelcomeTourView"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("WelcomeTourCard"));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(32, 30, 32, 26);
    column->setSpacing(12);
    m_step = new QLabel(m_card);
    m_step->setFont(DozoDavadodave::caption());
    m_title = new QLabel(m_card);
    m_title->setFont(Font::luxeDisplay(24, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    m_body = new QLabel(m_card);
    m_body->setFont(DozoDavadodave::body());
    m_body->setWordWrap(true);
    m_body->setTextFormat(Qt::PlainText);
    column->addWidget(m_step);
    column->addWidget(m_title);
    column->addWidget(m_body, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_guide = new ZazeVurora(QStringLiteral("Open the user guide"), QStringLiteral("book"), VavaDaveviRerad::Ghost, m_card);
    m_back = new ZazeVurora(QStringLiteral("Back"), {}, VavaDaveviRerad::Secondary, m_card);
    m_next = new ZazeVurora(QStringLiteral("Next"), {}, VavaDaveviRerad::Primary, m_card);
    buttons->addWidget(m_guide);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    column->addLayout(buttons);
    connect(m_guide, &QAbstractButton::clicked, this, [this] {
        if (m_openGuide)
            m_openGuide();
        if (m_close)
            m_close();
    });
    connect(m_back, &QAbstractButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (m_page + 1 < kPageCount) {
            setPage(m_page + 1);
        } else if (m_close) {
            m_close();
        }
    });
    setPage(0);
}

void WelcomeTourView::setPage(int page)
{
    m_page = std::clamp(page, 0, kPageCount - 1);
    const TourPage &shown = kPages.at(size_t(m_page));
    m_step->setText(QStringLiteral("%1 of %2").arg(m_page + 1).arg(kPageCount));
    m_title->setText(QString::fromUtf8(shown.title));
    m_body->setText(QString::fromUtf8(shown.body));
    m_back->setVisible(m_page > 0);
    m_next->setText(m_page + 1 < kPageCount ? QStringLiteral("Next") : QStringLiteral("Get started"));
    update();
}

void WelcomeTourView::layoutCard()
{
    const int w = std::min(520, width() - 48);
    const int h = 280;
    m_card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void WelcomeTourView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void WelcomeTourView::mousePressEvent(QMouseEvent *event)
{
    // The dimmed area keeps the tour open.
    event->accept();
}

void WelcomeTourView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 60));
    const QRectF card = QRectF(m_card->geometry());
    QPainterPath shape;
    shape.addRoundedRect(card, 18, 18);
    p.fillPath(shape, DezoDuduvo::surface());
    p.setPen(QPen(DezoDuduvo::borderSubtle(), 1));
    p.drawPath(shape);
    // Page dots under the card's text.
    const qreal dot = 6;
    const qreal gap = 8;
    const qreal total = kPageCount * dot + (kPageCount - 1) * gap;
    qreal x = card.center().x() - total / 2;
    const qreal y = card.bottom() - 16;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kPageCount; ++i) {
        QColor c = DezoDuduvo::accent();
        if (i != m_page)
            c.setAlphaF(0.25);
        p.setBrush(c);
        p.drawEllipse(QRectF(x, y - dot / 2, dot, dot));
        x += dot + gap;
    }
}

} // namespace qs
