#include "TemplatesSection.h"

#include "DashboardStyle.h"
#include "PaintedButton.h"
#include "dashboard/DashboardPalette.h"
#include "formats/CustomTemplateStore.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"
#include "platform/views/Popover.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qs {

using namespace dashboardstyle;

namespace {

// Hover changes of the cards: ease-in-out 0.14 s.
motion::Curve hoverCurve()
{
    return motion::Curve::easeInOut(0.14);
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The deep shadow of a resting card and of a hovered one.
motion::Shadow luxeShadow(qreal hovered, qreal radius)
{
    const qreal alpha = 0.055 + (0.09 - 0.055) * hovered;
    return {QColor(0, 0, 0, qRound(alpha * 255)), 15 + 7 * hovered, {0, 8 + 4 * hovered}, radius};
}

// The id's custom template, when the id is "custom:" and a UUID the store knows.
std::optional<CustomFlowTemplate> customTemplateFor(const QString &id)
{
    static const QString prefix = QStringLiteral("custom:");
    if (!id.startsWith(prefix))
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.mid(prefix.size()));
    if (uuid.isNull())
        return std::nullopt;
    return CustomTemplateStore::shared().templateWithId(uuid);
}

} // namespace

TemplateCard::TemplateCard(const dashboard::Template &t, QWidget *parent)
    : QAbstractButton(parent)
    , m_template(t)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(t.name);
    setToolTip(QStringLiteral("New ") + t.name);
    m_shadow = new motion::ShadowLayer(this, luxeShadow(0, 13));
    m_hover = new motion::Tween(this, hoverCurve(), 0, [this](qreal v) { applyHover(v); });
}

TemplateCard::~TemplateCard()
{
    delete m_shadow.data();
}

void TemplateCard::applyHover(qreal value)
{
    m_hoverValue = value;
    if (m_shadow)
        m_shadow->setShadow(luxeShadow(value, 13));
    update();
}

void TemplateCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover->animateTo(1);
}

void TemplateCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->animateTo(0);
}

void TemplateCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card keeps 2 px above it for the hover lift.
    const qreal lift = 2 * m_hoverValue;
    const QRectF frame = QRectF(rect()).adjusted(0.5, 2.5 - lift, -0.5, -0.5 - lift);
    p.fillPath(rounded(frame, 13), DashboardPalette::panel());
    p.setPen(QPen(mix(DashboardPalette::line(), withAlpha(m_template.tint, 0.35), m_hoverValue), 1));
    p.drawPath(rounded(frame, 13));

    const QColor chipFill = isBlank() ? DashboardPalette::hoverFill() : m_template.tintSoft;
    const QColor chipInk = isBlank() ? withAlpha(DashboardPalette::primary(), 0.72) : m_template.tint;
    const QRectF tile(frame.left() + 20, frame.top() + 20, 48, 48);
    p.fillPath(rounded(tile, 14), chipFill);
    if (m_template.icon) {
        p.drawPixmap(tile.center() - QPointF(10, 10), Icons::pixmap(*m_template.icon, 20, chipInk, devicePixelRatioF()));
    } else if (!m_template.abbreviation.isEmpty()) {
        p.setFont(avenir(16, QFont::Bold, 0.7));
        p.setPen(chipInk);
        p.drawText(tile, Qt::AlignCenter, m_template.abbreviation);
    } else {
        p.drawPixmap(tile.center() - QPointF(10, 10),
                     Icons::pixmap(QStringLiteral("plus"), 20, chipInk, devicePixelRatioF()));
    }

    // Subtitle at the bottom, the title row above it.
    const qreal left = frame.left() + 20;
    const qreal room = frame.width() - 40;
    const QFont subtitleFont = system(12.5);
    const QFont nameFont = avenir(16, QFont::DemiBold);
    const int subtitleH = QFontMetrics(subtitleFont).height();
    const int nameH = QFontMetrics(nameFont).height();
    const qreal subtitleTop = frame.bottom() - 20 - subtitleH;
    p.setFont(subtitleFont);
    p.setPen(DashboardPalette::tertiary());
    p.drawText(QRectF(left, subtitleTop, room, subtitleH), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_template.subtitle, Qt::ElideRight, int(room)));
    const qreal nameTop = subtitleTop - 3 - nameH;
    const QFont badgeFont = system(8.5, QFont::Bold, 0.6);
    const int badgeW = m_template.isBeta ? QFontMetrics(badgeFont).horizontalAdvance(QStringLiteral("BETA")) + 12 : 0;
    p.setFont(nameFont);
    p.setPen(DashboardPalette::primary());
    const QString name =
        p.fontMetrics().elidedText(m_template.name, Qt::ElideRight, int(room - (badgeW ? badgeW + 7 : 0)));
    p.drawText(QRectF(left, nameTop, room, nameH), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (m_template.isBeta) {
        const qreal x = left + p.fontMetrics().horizontalAdvance(name) + 7;
        const QRectF badge(x, nameTop + nameH / 2.0 - 7.5, badgeW, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(m_template.tintSoft);
        p.drawRoundedRect(badge, 7.5, 7.5);
        p.setFont(badgeFont);
        p.setPen(m_template.tint);
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("BETA"));
    }
}

CreateTemplateCard::CreateTemplateCard(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("CreateTemplateCard"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(78);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Create Template"));
    setToolTip(QStringLiteral("Create a reusable template with your own columns and headers"));
    m_hover = new motion::Tween(this, hoverCurve(), 0, [this](qreal v) {
        m_hoverValue = v;
        update();
    });
}

void CreateTemplateCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover->animateTo(1);
}

void CreateTemplateCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->animateTo(0);
}

void CreateTemplateCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ThemeManager::userAccent().accent;
    const qreal lift = 2 * m_hoverValue;
    const QRectF frame = QRectF(rect()).adjusted(0, 2 - lift, 0, -lift);
    p.fillPath(rounded(frame, 13), withAlpha(DashboardPalette::panel(), 0.6 + 0.4 * m_hoverValue));
    QPen dashed(mix(DashboardPalette::line(), withAlpha(accent, 0.45), m_hoverValue), 1.2);
    dashed.setDashPattern({5 / 1.2, 4 / 1.2});
    p.setPen(dashed);
    p.drawPath(rounded(frame.adjusted(0.6, 0.6, -0.6, -0.6), 13));

    const QRectF tile(frame.left() + 18, frame.center().y() - 22, 44, 44);
    p.fillPath(rounded(tile, 12), DashboardPalette::hoverFill());
    p.drawPixmap(tile.center() - QPointF(9, 9),
                 Icons::pixmap(QStringLiteral("plus"), 18, DashboardPalette::secondary(), devicePixelRatioF()));
    const qreal x = tile.right() + 15;
    const qreal room = frame.right() - 18 - 13 - 4 - x;
    p.setFont(avenir(15.5, QFont::DemiBold));
    p.setPen(DashboardPalette::primary());
    p.drawText(QRectF(x, frame.center().y() - 21, room, 22), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Create Template"));
    p.setFont(system(12.5));
    p.setPen(DashboardPalette::tertiary());
    p.drawText(QRectF(x, frame.center().y() + 3, room, 18), Qt::AlignLeft | Qt::AlignTop,
               p.fontMetrics().elidedText(QStringLiteral("Custom columns & speech times"), Qt::ElideRight, int(room)));
    // The arrow slides in from 4 px to the left as it fades in.
    p.setOpacity(m_hoverValue);
    p.drawPixmap(QPointF(frame.right() - 18 - 13 - 4 * (1 - m_hoverValue), frame.center().y() - 6.5),
                 Icons::pixmap(QStringLiteral("arrow.right"), 13, accent, devicePixelRatioF()));
}

TemplatesSection::TemplatesSection(std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("TemplatesSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    auto *title = new QLabel(QStringLiteral("Start a Ziri"), this);
    title->setFont(avenir(19, QFont::DemiBold));
    QPalette colours = title->palette();
    colours.setColor(QPalette::WindowText, DashboardPalette::primary());
    title->setPalette(colours);
    column->addWidget(title);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(14 - 2); // cards keep 2 px above them for the lift
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    column->addLayout(m_grid);
    m_create = new CreateTemplateCard(this);
    connect(m_create, &QAbstractButton::clicked, this, [this] { emit editTemplateRequested(std::nullopt); });
    column->addWidget(m_create);
    new motion::ShadowLayer(this, luxeShadow(0, 16));
}

void TemplatesSection::setTemplates(const QList<dashboard::Template> &templates)
{
    for (TemplateCard *card : std::as_const(m_cards)) {
        m_grid->removeWidget(card);
        card->hide();
        card->deleteLater(); // a card's own menu may be what changed the list
    }
    m_cards.clear();
    for (qsizetype i = 0; i < templates.size(); ++i) {
        auto *card = new TemplateCard(templates[i], this);
        const QString id = templates[i].id;
        connect(card, &TemplateCard::clicked, this, [this, id] {
            if (m_onSelect)
                m_onSelect(id);
        });
        card->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card, &QWidget::customContextMenuRequested, this, [this, card] { openMenuFor(card); });
        m_grid->addWidget(card, int(i / 2), int(i % 2));
        m_cards << card;
    }
}

QWidget *TemplatesSection::openMenuFor(TemplateCard *card)
{
    const std::optional<CustomFlowTemplate> custom = customTemplateFor(card->templateInfo().id);
    if (!custom)
        return nullptr;
    auto *menu = new Popover(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("TemplateCardMenu"));
    QPointer<Popover> guard(menu);
    QPointer<TemplatesSection> self(this);
    const auto item = [&](const QString &symbol, const QString &label, const QColor &ink, std::function<void()> run) {
        const QFont font = system(13);
        const int width = std::max(180, 34 + QFontMetrics(font).horizontalAdvance(label) + 16);
        auto *row = new PaintedButton({width, 30}, [symbol, label, ink, font](QPainter &p, const PaintedButton &b) {
            if (b.hovered())
                p.fillPath(rounded(QRectF(b.rect()).adjusted(2, 1, -2, -1), 7), DashboardPalette::hoverFill());
            p.drawPixmap(QPointF(10, b.height() / 2.0 - 7), Icons::pixmap(symbol, 14, ink, b.devicePixelRatioF()));
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(34, 0, b.width() - 34, b.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        }, menu);
        row->setObjectName(QStringLiteral("TemplateMenuItem"));
        row->setAccessibleName(label);
        connect(row, &QAbstractButton::clicked, menu, [guard, run] {
            if (guard)
                guard->close();
            run();
        });
        menu->layout()->addWidget(row);
    };
    const CustomFlowTemplate templ = *custom;
    item(QStringLiteral("pencil"), QStringLiteral("Edit Template…"), DashboardPalette::primary(), [self, templ] {
        if (self)
            emit self->editTemplateRequested(templ);
    });
    item(QStringLiteral("trash"), QStringLiteral("Delete Template"), DashboardPalette::errorInk(), [templ] {
        CustomTemplateStore::shared().deleteTemplate(templ.id);
    });
    menu->openAt(card, QRect(card->mapFromGlobal(QCursor::pos()), QSize(1, 1)), 2);
    return menu;
}

void TemplatesSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(rounded(frame, 16), DashboardPalette::panel());
    p.setPen(QPen(DashboardPalette::line(), 1));
    p.drawPath(rounded(frame, 16));
}

} // namespace qs
