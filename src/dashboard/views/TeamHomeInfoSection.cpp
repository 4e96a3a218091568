#include "TeamHomeInfoSection.h"

#include "DashboardStyle.h"
#include "PaintedButton.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"
#include "dashboard/TeamHomeInfo.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace qs {

using namespace dashboardstyle;

namespace {

QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // coach posts are shown as plain text
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

// Caps a wrapping label at `lines` lines.
void limitLines(QLabel *label, int lines)
{
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines + 1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
}

// A spinner row stands in while posts load.
class LoadingRow : public QWidget {
public:
    explicit LoadingRow(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(18 + 16 + 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DashboardPalette::tertiary(), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16), 90 * 16, -270 * 16);
    }
};

// The message shown instead of cards.
class MessageBox : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(QRectF(rect()), 11), withAlpha(DashboardPalette::panel(), 0.6));
        p.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

TournamentInfoCard::TournamentInfoCard(const TeamPost &post, bool featured, const QString &relativeTime,
                                       QWidget *parent)
    : QWidget(parent)
    , m_post(post)
    , m_featured(featured)
{
    setObjectName(featured ? QStringLiteral("FeaturedInfoCard") : QStringLiteral("CompactInfoCard"));
    const int pad = featured ? 14 : 12;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(14);

    auto *text = new QVBoxLayout;
    text->setSpacing(featured ? 7 : 5);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    if (!featured) {
        auto *dot = new QWidget(this);
        dot->setFixedSize(7, 7);
        dot->setObjectName(QStringLiteral("InfoDot"));
        dot->setStyleSheet(QStringLiteral("background: rgba(173,106,38,128); border-radius: 3px;"));
        titleRow->addWidget(dot);
    }
    if (post.pinned.value_or(false)) {
        auto *pin = new QLabel(this);
        pin->setObjectName(QStringLiteral("InfoPin"));
        pin->setPixmap(Icons::pixmap(QStringLiteral("pin.fill"), 9, DashboardPalette::bronze(), devicePixelRatioF()));
        titleRow->addWidget(pin);
    }
    m_title = textLabel(post.title.value_or(QStringLiteral("Update")),
                        featured ? avenir(15, QFont::DemiBold) : system(13, QFont::DemiBold),
                        DashboardPalette::primary(), this);
    limitLines(m_title, featured ? 2 : 1);
    titleRow->addWidget(m_title, 1);
    text->addLayout(titleRow);
    if (post.body && !post.body->isEmpty()) {
        QLabel *body = textLabel(*post.body, system(featured ? 12.5 : 12), DashboardPalette::secondary(), this);
        limitLines(body, featured ? 6 : 2);
        text->addWidget(body);
    }
    if (post.createdByName && !post.createdByName->isEmpty()) {
        QLabel *author = textLabel(*post.createdByName, system(10.5, QFont::Medium), DashboardPalette::tertiary(), this);
        author->setContentsMargins(0, 1, 0, 0);
        text->addWidget(author);
    }
    text->addStretch(1);
    row->addLayout(text, 1);

    auto *rule = new QWidget(this);
    rule->setFixedWidth(1);
    rule->setAutoFillBackground(true);
    QPalette ruleColour = rule->palette();
    ruleColour.setColor(QPalette::Window, DashboardPalette::lineSoft());
    rule->setPalette(ruleColour);
    auto *ruleBox = new QVBoxLayout;
    ruleBox->setContentsMargins(0, 1, 0, 1);
    ruleBox->addWidget(rule);
    row->addLayout(ruleBox);

    auto *actions = new QVBoxLayout;
    actions->setSpacing(9);
    if (post.createdAt) {
        QLabel *when = textLabel(relativeTime, system(10.5), DashboardPalette::tertiary(), this);
        when->setObjectName(QStringLiteral("InfoTime"));
        when->setAlignment(Qt::AlignRight | Qt::AlignTop);
        actions->addWidget(when);
    }
    actions->addStretch(1);
    actions->addSpacing(6);
    const QFont actionFont = system(10.5, QFont::DemiBold);
    const int hideWidth = 9 + 11 + 4 + QFontMetrics(actionFont).horizontalAdvance(QStringLiteral("Hide")) + 9;
    m_hide = new PaintedButton({hideWidth, 28}, [actionFont](QPainter &p, const PaintedButton &b) {
        p.fillPath(rounded(QRectF(b.rect()), 8), DashboardPalette::hoverFill());
        p.drawPixmap(QPointF(9, b.height() / 2.0 - 5.5), Icons::pixmap(QStringLiteral("eye.slash"), 11,
                                                                       DashboardPalette::secondary(), b.devicePixelRatioF()));
        p.setFont(actionFont);
        p.setPen(DashboardPalette::secondary());
        p.drawText(QRectF(9 + 11 + 4, 0, b.width(), b.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Hide"));
    }, this);
    m_hide->setFixedSize(hideWidth, 28);
    new motion::PressScale(m_hide, 0.96, motion::Curve::spring(0.26, 0.55));
    m_hide->setAccessibleName(QStringLiteral("Hide"));
    actions->addWidget(m_hide, 0, Qt::AlignRight);
    const int openWidth = QFontMetrics(actionFont).horizontalAdvance(QStringLiteral("Open")) + 4 + 9;
    m_open = new PaintedButton({openWidth, 16}, [actionFont](QPainter &p, const PaintedButton &b) {
        const QColor accent = ThemeManager::userAccent().accent;
        p.setFont(actionFont);
        p.setPen(accent);
        const int w = QFontMetrics(actionFont).horizontalAdvance(QStringLiteral("Open"));
        p.drawText(QRectF(0, 0, w + 1, b.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Open"));
        p.drawPixmap(QPointF(w + 4, b.height() / 2.0 - 4.5),
                     Icons::pixmap(QStringLiteral("arrow.up.right"), 9, accent, b.devicePixelRatioF()));
    }, this);
    m_open->setFixedSize(openWidth, 16);
    m_open->setAccessibleName(QStringLiteral("Open"));
    actions->addWidget(m_open, 0, Qt::AlignRight);
    auto *actionColumn = new QWidget(this);
    actionColumn->setFixedWidth(76);
    actionColumn->setLayout(actions);
    actions->setContentsMargins(0, 0, 0, 0);
    row->addWidget(actionColumn);

    // At least the card's own height, and never less than its buttons need.
    setMinimumHeight(std::max(featured ? 112 : 92, row->minimumSize().height()));

    connect(m_hide, &QAbstractButton::clicked, this, [this] { emit hideRequested(m_post); });
    connect(m_open, &QAbstractButton::clicked, this, &TournamentInfoCard::openRequested);
}

void TournamentInfoCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_featured ? 12 : 11;
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(rounded(frame, radius), DashboardPalette::panel());
    p.setPen(QPen(DashboardPalette::line(), 1));
    p.drawPath(rounded(frame, radius));
}

TeamHomeInfoSection::TeamHomeInfoSection(TeamHomeInfoState &state, std::function<void()> openTeamHub,
                                         QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_openTeamHub(std::move(openTeamHub))
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(QStringLiteral("TeamHomeInfoSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(QStringLiteral("megaphone.fill"), 14, DashboardPalette::bronze(), devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(textLabel(QStringLiteral("Tournament Info"), avenir(16, QFont::DemiBold),
                                DashboardPalette::primary(), this));
    header->addStretch(1);
    const QFont viewAllFont = system(12, QFont::Medium);
    const int viewAllWidth = QFontMetrics(viewAllFont).horizontalAdvance(QStringLiteral("View all")) + 2;
    m_viewAll = new PaintedButton({viewAllWidth, 18}, [viewAllFont](QPainter &p, const PaintedButton &b) {
        p.setFont(viewAllFont);
        p.setPen(ThemeManager::userAccent().accent);
        p.drawText(QRectF(b.rect()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("View all"));
    }, this);
    m_viewAll->setFixedSize(viewAllWidth, 18);
    m_viewAll->setAccessibleName(QStringLiteral("View all"));
    connect(m_viewAll, &QAbstractButton::clicked, this, [this] {
        if (m_openTeamHub)
            m_openTeamHub();
    });
    header->addWidget(m_viewAll);
    column->addLayout(header);

    m_spinner = new LoadingRow(this);
    column->addWidget(m_spinner);
    m_message = new MessageBox(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(system(12.5));
    m_message->setContentsMargins(14, 18, 14, 18);
    m_message->setWordWrap(true);
    QPalette messageColour = m_message->palette();
    messageColour.setColor(QPalette::WindowText, DashboardPalette::tertiary());
    m_message->setPalette(messageColour);
    column->addWidget(m_message);
    m_cards = new QWidget(this);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    column->addWidget(m_cards);

    connect(&m_state, &TeamHomeInfoState::changed, this, &TeamHomeInfoSection::rebuild);
    rebuild();
}

void TeamHomeInfoSection::setClock(std::function<QDateTime()> now, QTimeZone zone)
{
    m_now = std::move(now);
    m_zone = std::move(zone);
    rebuild();
}

bool TeamHomeInfoSection::showsSpinner() const
{
    return !m_spinner->isHidden();
}

void TeamHomeInfoSection::rebuild()
{
    m_viewAll->setVisible(!m_state.posts().isEmpty());
    for (TournamentInfoCard *card : std::as_const(m_cardList)) {
        m_cardsLayout->removeWidget(card);
        card->hide();
        card->deleteLater(); // its own "Hide" may be what changed the list
    }
    m_cardList.clear();
    const QList<TeamPost> visible = m_state.visiblePosts();
    m_spinner->setVisible(m_state.loading());
    m_message->setVisible(!m_state.loading() && visible.isEmpty());
    m_cards->setVisible(!m_state.loading() && !visible.isEmpty());
    if (m_state.loading())
        return;
    if (visible.isEmpty()) {
        m_message->setText(m_state.posts().isEmpty()
                               ? QStringLiteral("No tournament info from your coach yet.")
                               : QStringLiteral("You’re all caught up. Hidden updates remain available in Team Hub."));
        return;
    }
    const QDateTime now = m_now();
    for (qsizetype i = 0; i < visible.size() && i < 4; ++i) {
        const TeamPost &post = visible.at(i);
        const QString when = post.createdAt ? dashboard::relativeDate(*post.createdAt, now, m_zone) : QString();
        auto *card = new TournamentInfoCard(post, i == 0, when, m_cards);
        // A hidden card fades out (0.18 s ease-out) before the list drops it;
        // the hide itself never waits on the card, which a refresh may rebuild.
        connect(card, &TournamentInfoCard::hideRequested, this, [this, card](const TeamPost &hidden) {
            if (!motion::enabled()) {
                m_state.hide(hidden);
                return;
            }
            card->setEnabled(false);
            motion::fade(card, 1.0, 0.0, motion::Curve::easeOut(0.18));
            QTimer::singleShot(180, this, [this, hidden] { m_state.hide(hidden); });
        });
        connect(card, &TournamentInfoCard::openRequested, this, [this] {
            if (m_openTeamHub)
                m_openTeamHub();
        });
        m_cardsLayout->addWidget(card);
        m_cardList << card;
    }
}

} // namespace qs
