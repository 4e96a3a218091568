#include "CoachInfoPopup.h"

#include "DashboardStyle.h"
#include "FramedPanel.h"
#include "PaintedButton.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qs {

using namespace dashboardstyle;

namespace {

QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

void limitLines(QLabel *label, int lines)
{
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines + 1);
}

class PopupCard : public FramedPanel {
public:
    explicit PopupCard(QWidget *parent)
        : FramedPanel(18, DashboardPalette::panel(), DashboardPalette::line(), parent)
    {
    }

protected:
    // A click inside the card outside its buttons does nothing.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

class Badge : public QWidget {
public:
    explicit Badge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(46, 46);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DashboardPalette::bronzeSoft());
        p.drawEllipse(rect());
        p.drawPixmap(QPointF(13.5, 13.5), Icons::pixmap(QStringLiteral("megaphone.fill"), 19, DashboardPalette::bronze(),
                                                        devicePixelRatioF()));
    }
};

} // namespace

CoachInfoPopup::CoachInfoPopup(const TeamPost &post, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CoachInfoPopup"));
    m_card = new PopupCard(this);
    m_card->setFixedWidth(420);
    new motion::ShadowLayer(m_card, {QColor(0, 0, 0, qRound(0.18 * 255)), 40, {0, 20}, 18});
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(13);
    header->addWidget(new Badge(m_card), 0, Qt::AlignTop);
    auto *headerText = new QVBoxLayout;
    headerText->setSpacing(3);
    headerText->addWidget(textLabel(QStringLiteral("NEW TOURNAMENT INFO"), avenir(10.5, QFont::DemiBold, 1.4),
                                    DashboardPalette::tertiary(), m_card));
    headerText->addWidget(textLabel(QStringLiteral("Your coach just posted an update"), avenir(17, QFont::DemiBold),
                                    DashboardPalette::primary(), m_card));
    header->addLayout(headerText, 1);
    column->addLayout(header);
    column->addSpacing(16);

    auto *box = new FramedPanel(11, DashboardPalette::hoverFill(), QColor(), m_card);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(13, 13, 13, 13);
    boxColumn->setSpacing(6);
    m_title = textLabel(post.title.value_or(QStringLiteral("Update")), system(13.5, QFont::DemiBold),
                        DashboardPalette::primary(), box);
    limitLines(m_title, 2);
    boxColumn->addWidget(m_title);
    if (post.body && !post.body->isEmpty()) {
        m_body = textLabel(*post.body, system(12.5), DashboardPalette::secondary(), box);
        limitLines(m_body, 3);
        boxColumn->addWidget(m_body);
    }
    if (post.createdByName && !post.createdByName->isEmpty()) {
        m_author = textLabel(QStringLiteral("from ") + *post.createdByName, system(11, QFont::Medium),
                             DashboardPalette::tertiary(), box);
        boxColumn->addWidget(m_author);
    }
    column->addWidget(box);
    column->addSpacing(18);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    const QFont notNowFont = system(13, QFont::DemiBold);
    const int notNowWidth = 16 + QFontMetrics(notNowFont).horizontalAdvance(QStringLiteral("Not now")) + 16;
    m_notNow = new PaintedButton({notNowWidth, 38}, [notNowFont](QPainter &p, const PaintedButton &b) {
        const QRectF frame = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(rounded(frame, 10), DashboardPalette::panel());
        p.setPen(QPen(DashboardPalette::line(), 1));
        p.drawPath(rounded(frame, 10));
        p.setFont(notNowFont);
        p.setPen(DashboardPalette::secondary());
        p.drawText(QRectF(b.rect()), Qt::AlignCenter, QStringLiteral("Not now"));
    }, m_card);
    m_notNow->setFixedSize(notNowWidth, 38);
    buttons->addWidget(m_notNow);
    const QFont viewFont = avenir(13.5, QFont::DemiBold);
    const int viewTextWidth = QFontMetrics(viewFont).horizontalAdvance(QStringLiteral("View"));
    const int viewWidth = 18 + viewTextWidth + 7 + 11 + 18;
    m_view = new PaintedButton({viewWidth, 38}, [viewFont, viewTextWidth](QPainter &p, const PaintedButton &b) {
        const ThemeManager::UserAccent accent = ThemeManager::userAccent();
        const QRectF frame(b.rect());
        QLinearGradient hero(frame.topLeft(), frame.bottomRight());
        hero.setColorAt(0, accent.gradStart);
        hero.setColorAt(0.5, accent.gradMid);
        hero.setColorAt(1, accent.gradEnd);
        p.fillPath(rounded(frame, 10), hero);
        QRadialGradient glow(frame.topLeft(), 110);
        glow.setColorAt(0, QColor(255, 255, 255, qRound(0.16 * 255)));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillPath(rounded(frame, 10), glow);
        p.setFont(viewFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(18, 0, viewTextWidth + 1, b.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("View"));
        p.drawPixmap(QPointF(18 + viewTextWidth + 7, b.height() / 2.0 - 5.5),
                     Icons::pixmap(QStringLiteral("arrow.up.right"), 11, Qt::white, b.devicePixelRatioF()));
    }, m_card);
    m_view->setFixedSize(viewWidth, 38);
    buttons->addWidget(m_view);
    column->addLayout(buttons);

    connect(m_notNow, &QAbstractButton::clicked, this, &CoachInfoPopup::dismissRequested);
    connect(m_view, &QAbstractButton::clicked, this, &CoachInfoPopup::viewRequested);
    if (parent)
        setGeometry(parent->rect());
}

void CoachInfoPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeManager::shared().palette.overlay);
}

void CoachInfoPopup::mousePressEvent(QMouseEvent *event)
{
    // A click on the backdrop counts as "Not now".
    event->accept();
    emit dismissRequested();
}

void CoachInfoPopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

} // namespace qs
