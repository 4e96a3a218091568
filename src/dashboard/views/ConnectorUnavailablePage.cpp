#include "ConnectorUnavailablePage.h"

#include "DashboardStyle.h"
#include "FramedPanel.h"
#include "dashboard/BrandGlyphs.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"
#include "research/VizizoVoraBrand.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qs {

using namespace qs::dashboardstyle;

namespace {

constexpr int kCardMaxWidth = 500;

// The brand's badge (or the symbol on the accent gradient) with a lock
// badge overhanging its bottom-trailing corner by 8.
class Medallion : public QWidget {
public:
    Medallion(const ConnectorPageContent &content, QWidget *parent)
        : QWidget(parent)
        , m_content(content)
    {
        const int tile = m_content.brand ? 92 : 84;
        setFixedSize(tile + 8 + 16, tile + 8 + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int side = m_content.brand ? 92 : 84;
        const QRectF tile((width() - 8 - side) / 2.0 + 4, 8, side, side);
        QColor shadow = withAlpha(RideVod::accent(), 0.32);
        if (m_content.brand == ConnectorBrand::tabroom)
            shadow = withAlpha(brand::BrandMark::nsdaBlue(), 0.32);
        else if (m_content.brand == ConnectorBrand::opencaselist)
            shadow = QColor(0, 0, 0, qRound(0.14 * 255));
        else if (m_content.brand == ConnectorBrand::vizizovora)
            shadow = withAlpha(VizizoVoraBrand::navy(), 0.32);
        motion::paintShadow(p, tile, {shadow, 16, QPointF(0, 8), 24});
        if (m_content.brand == ConnectorBrand::tabroom) {
            brand::paintNSDALogoBadge(p, tile, 24);
        } else if (m_content.brand == ConnectorBrand::opencaselist) {
            brand::paintOpenCaselistLogoBadge(p, tile, 24, false);
        } else if (m_content.brand == ConnectorBrand::vizizovora) {
            brand::paintVizizoVoraLogoBadge(p, tile, 24);
        } else {
            p.fillPath(rounded(tile, 24), RideVod::heroGradient(tile));
            QLinearGradient sheen(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
            sheen.setColorAt(0, QColor(255, 255, 255, qRound(0.22 * 255)));
            sheen.setColorAt(1, QColor(255, 255, 255, 0));
            p.fillPath(rounded(tile, 24), sheen);
            const QPixmap symbol = Icons::pixmap(m_content.icon, 34, Qt::white, devicePixelRatioF());
            p.drawPixmap(QRectF(tile.center().x() - 17, tile.center().y() - 17, 34, 34), symbol,
                         QRectF(symbol.rect()));
        }
        const QRectF lock(tile.right() + 8 - 26, tile.bottom() + 8 - 26, 26, 26);
        motion::paintShadow(p, lock, {QColor(0, 0, 0, 26), 4, QPointF(0, 2), 13});
        p.setBrush(Qt::white);
        p.setPen(QPen(RideVod::line(), 1));
        p.drawEllipse(lock.adjusted(0.5, 0.5, -0.5, -0.5));
        const QPixmap icon = Icons::pixmap(QStringLiteral("lock.fill"), 12, RideVod::accent(), devicePixelRatioF());
        p.drawPixmap(QRectF(lock.center().x() - 6, lock.center().y() - 6, 12, 12), icon, QRectF(icon.rect()));
    }

private:
    ConnectorPageContent m_content;
};

// "ACCOUNT RESTRICTION" between two hairlines that take the rest of the row;
// the text never wraps, the hairlines shrink first.
class Eyebrow : public QWidget {
public:
    explicit Eyebrow(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(16);
        setMinimumWidth(QFontMetrics(font()).horizontalAdvance(text()) + 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        const int w = p.fontMetrics().horizontalAdvance(text());
        const int left = (width() - w) / 2;
        p.fillRect(QRectF(0, height() / 2.0, std::max(0, left - 12), 1), RideVod::line());
        p.fillRect(QRectF(left + w + 12, height() / 2.0, std::max(0, width() - left - w - 12), 1), RideVod::line());
        p.setPen(RideVod::accent());
        p.drawText(QRect(left, 0, w + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static QString text() { return QStringLiteral("ACCOUNT RESTRICTION"); }
    QFont font() const { return system(10.5, QFont::DemiBold, 1.8); }
};

class FeatureTile : public QWidget {
public:
    FeatureTile(const ConnectorFeature &feature, QWidget *parent)
        : QWidget(parent)
        , m_feature(feature)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(QRectF(rect()), 9), m_feature.tintSoft);
        const QPixmap icon = Icons::pixmap(m_feature.icon, 14, m_feature.tint, devicePixelRatioF());
        p.drawPixmap(QRectF(9, 9, 14, 14), icon, QRectF(icon.rect()));
    }

private:
    ConnectorFeature m_feature;
};

class CheckAccessButton : public QAbstractButton {
public:
    explicit CheckAccessButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Check access again"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        new motion::PressScale(this, 0.98, motion::Curve::spring(0.3, 0.7));
        new motion::ShadowLayer(this, {withAlpha(RideVod::accent(), 0.30), 14, QPointF(0, 6), 12});
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(rounded(r, 12), RideVod::heroGradient(r));
        const QFont label = avenir(14.5, QFont::DemiBold);
        const int textWidth = QFontMetrics(label).horizontalAdvance(text());
        const int total = 14 + 8 + textWidth;
        const qreal x = (width() - total) / 2.0;
        const QPixmap icon = Icons::pixmap(QStringLiteral("arrow.clockwise"), 14, Qt::white, devicePixelRatioF());
        p.drawPixmap(QRectF(x, (height() - 14) / 2.0, 14, 14), icon, QRectF(icon.rect()));
        p.setFont(label);
        p.setPen(Qt::white);
        p.drawText(QRectF(x + 22, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// Keeps the card's shadows outside it, under the card.
class Column : public QWidget {
public:
    Column(QWidget *card, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF card = QRectF(m_card->geometry());
        RideVod::paintCardShadow(p, card, 22, false);
        motion::paintShadow(p, card, {QColor(0, 0, 0, qRound(0.05 * 255)), 30, QPointF(0, 16), 22});
    }

private:
    QWidget *m_card;
};

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

} // namespace

ConnectorUnavailablePage::ConnectorUnavailablePage(ConnectorPageContent content, std::function<void()> checkAccessAgain,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
{
    setObjectName(QStringLiteral("ConnectorUnavailablePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    m_card = new FramedPanel(22, RideVod::panel(), RideVod::line());
    m_card->setObjectName(QStringLiteral("ConnectorCard"));
    m_card->setMaximumWidth(kCardMaxWidth);
    auto *column = new Column(m_card, nullptr);
    column->setAutoFillBackground(false);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 24, 0, 24);
    columnLayout->addStretch(1);
    // As wide as offered up to 500, centred.
    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    cardRow->addWidget(m_card, 1000);
    cardRow->addStretch(1);
    columnLayout->addLayout(cardRow);
    columnLayout->addStretch(1);
    m_scroll->setWidget(column);
    // The backdrop stays put behind the scrolling card (setWidget turned the
    // column's own fill on).
    column->setAutoFillBackground(false);

    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 38, 0, 32);
    card->setSpacing(0);
    card->addWidget(new Medallion(m_content, m_card), 0, Qt::AlignHCenter);
    card->addSpacing(22 - 16); // the medallion's frame already holds the lock's overhang
    auto *eyebrowRow = new QHBoxLayout;
    eyebrowRow->setContentsMargins(44, 0, 44, 0);
    eyebrowRow->addWidget(new Eyebrow(m_card));
    card->addLayout(eyebrowRow);
    card->addSpacing(10);
    auto *title = plainLabel(m_content.title, avenir(27, QFont::DemiBold), RideVod::primary(), m_card);
    title->setAlignment(Qt::AlignHCenter);
    card->addWidget(title);
    card->addSpacing(8);
    auto *blurbRow = new QHBoxLayout;
    blurbRow->setContentsMargins(32, 0, 32, 0);
    auto *blurb = plainLabel(m_content.blurb, system(13), RideVod::secondary(), m_card);
    blurb->setAlignment(Qt::AlignHCenter);
    blurb->setMaximumWidth(400);
    // Stretches either side keep it centred while it wraps at its full width.
    blurbRow->addStretch(1);
    blurbRow->addWidget(blurb, 1000);
    blurbRow->addStretch(1);
    card->addLayout(blurbRow);
    card->addSpacing(22);

    m_features = new FramedPanel(14, RideVod::background(), RideVod::lineSoft(), m_card);
    m_features->setObjectName(QStringLiteral("ConnectorFeatures"));
    auto *rows = new QVBoxLayout(m_features);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(13);
    for (const ConnectorFeature &feature : std::as_const(m_content.features)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new FeatureTile(feature, m_features), 0, Qt::AlignVCenter);
        row->addWidget(plainLabel(feature.text, system(12.5, QFont::Medium), withAlpha(RideVod::primary(), 0.82),
                                  m_features),
                       1);
        rows->addLayout(row);
    }
    auto *featureRow = new QHBoxLayout;
    featureRow->setContentsMargins(34, 0, 34, 0);
    featureRow->addWidget(m_features);
    card->addLayout(featureRow);
    card->addSpacing(20);

    m_button = new CheckAccessButton(m_card);
    connect(m_button, &QAbstractButton::clicked, this, [checkAccessAgain] {
        if (checkAccessAgain)
            checkAccessAgain();
    });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(34, 0, 34, 0);
    buttonRow->addWidget(m_button);
    card->addLayout(buttonRow);
    card->addSpacing(12);
    auto *note = plainLabel(QStringLiteral("Tabroom, OpenCaselist and Vizizo Vora are free on every plan. If this is a "
                                           "team account, ask your coach to enable connected research."),
                            system(11.5), RideVod::tertiary(), m_card);
    note->setAlignment(Qt::AlignHCenter);
    auto *noteRow = new QHBoxLayout;
    noteRow->setContentsMargins(34, 0, 34, 0);
    noteRow->addWidget(note);
    card->addLayout(noteRow);
}

void ConnectorUnavailablePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBackdrop(p);
}

void ConnectorUnavailablePage::paintBackdrop(QPainter &p)
{
    p.fillRect(rect(), RideVod::background());
    QRadialGradient top(QPointF(0, 0), 700, QPointF(0, 0), 60);
    top.setColorAt(0, withAlpha(RideVod::indigoSoft(), 0.75));
    top.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), top);
    QRadialGradient bottom(QPointF(width(), height()), 640, QPointF(width(), height()), 40);
    bottom.setColorAt(0, withAlpha(RideVod::tealSoft(), 0.55));
    bottom.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), bottom);
}

} // namespace qs
