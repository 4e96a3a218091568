#include "CommandPalette.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/ThemeManager.h"
#include "platform/views/CommandPaletteRow.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

namespace {

constexpr int kCardWidth = 540;
constexpr int kCardTop = 96;
constexpr int kListMaxHeight = 360;
constexpr qreal kEntranceScale = 0.965;

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, ThemeManager::shared().palette.border);
    line->setPalette(colours);
    return line;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

QWidget *keyHint(const QStringList &keys, const QString &label, QWidget *parent)
{
    const auto &palette = ThemeManager::shared().palette;
    auto *hint = new QWidget(parent);
    auto *row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QFont capFont = Fonts::system(11, QFont::DemiBold);
    capFont.setPixelSize(11);
    for (const QString &key : keys) {
        auto *cap = plainLabel(key, capFont, palette.textSecondary, hint);
        cap->setAlignment(Qt::AlignCenter);
        cap->setMinimumWidth(15);
        cap->setContentsMargins(5, 2, 5, 2);
        cap->setStyleSheet(QStringLiteral("background:%1;border:1px solid %2;border-radius:4px;")
                               .arg(palette.surface.name(), palette.border.name(QColor::HexArgb)));
        row->addWidget(cap);
    }
    row->addWidget(plainLabel(label, DozoDavadodave::caption(), palette.textTertiary, hint));
    return hint;
}

} // namespace

CommandPalette::CommandPalette(QList<CommandPaletteState::CommandAction> actions, std::function<bool()> isPresented,
                               std::function<void()> close, QWidget *host)
    : QWidget(host)
    , m_state(std::move(isPresented), std::move(close))
{
    setObjectName(QStringLiteral("CommandPalette"));
    m_state.setActions(std::move(actions));
    const auto &palette = ThemeManager::shared().palette;
    if (host) {
        setGeometry(host->rect());
        // The backdrop covers the host however it is resized.
        host->installEventFilter(this);
    }

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("CommandPaletteCard"));
    // The card's rounded fill, outline and shadow are painted by the palette.
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 16, 20, 16);
    searchRow->setSpacing(12);
    auto *glass = new QLabel(m_card);
    glass->setPixmap(Icons::pixmap(QStringLiteral("magnifyingglass"), 16, DezoDuduvo::accent(), devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_search = new QLineEdit(m_card);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search flows and actions..."));
    QFont searchFont = Fonts::system(17);
    searchFont.setPixelSize(17);
    m_search->setFont(searchFont);
    m_search->installEventFilter(this);
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(m_card);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), palette.textTertiary));
    m_clear->setVisible(false);
    searchRow->addWidget(m_clear);
    card->addLayout(searchRow);
    card->addWidget(divider(m_card));

    m_scroll = new QScrollArea(m_card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list shows the card's own fill through it.
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->viewport()->setPalette(clear);
    m_list = new QWidget(m_scroll);
    m_list->setPalette(clear);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(8, 8, 8, 8);
    m_listLayout->setSpacing(2);
    m_scroll->setWidget(m_list);
    card->addWidget(m_scroll);

    m_empty = new QWidget(m_card);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 48, 0, 48);
    empty->setSpacing(8);
    auto *emptyGlass = new QLabel(m_empty);
    emptyGlass->setPixmap(Icons::pixmap(QStringLiteral("magnifyingglass"), 26, palette.textTertiary, devicePixelRatioF()));
    emptyGlass->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyGlass);
    auto *emptyText = plainLabel(QStringLiteral("No matching actions"), DozoDavadodave::body(), palette.textSecondary, m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyText);
    card->addWidget(m_empty);
    card->addWidget(divider(m_card));

    // The footer's fill is painted with the card, inside its rounded corners.
    auto *footer = new QWidget(m_card);
    m_footer = footer;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 8, 20, 8);
    footerRow->setSpacing(16);
    footerRow->addWidget(keyHint({QStringLiteral("↑"), QStringLiteral("↓")}, QStringLiteral("Navigate"), footer));
    footerRow->addWidget(keyHint({QStringLiteral("↵")}, QStringLiteral("Open"), footer));
    footerRow->addWidget(keyHint({QStringLiteral("esc")}, QStringLiteral("Close"), footer));
    footerRow->addStretch(1);
    m_count = plainLabel({}, DozoDavadodave::caption(), palette.textTertiary, footer);
    footerRow->addWidget(m_count);
    card->addWidget(footer);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        fadeClearButton(!text.isEmpty());
        m_state.setSearchText(text);
        rebuildRows();
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_state.activateSelection(); });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_search->setFocus();
    });
    m_clearFade = new motion::Tween(this, motion::Curve::easeInOut(0.15), 0.0, [this](qreal v) {
        motion::ControlEffect::of(m_clear)->setOpacity(v);
        // Shown from the start of a fade-in, hidden at the end of a fade-out.
        m_clear->setVisible(v > 0 || m_clearFade->target() > 0);
    });
    m_scrollTween = new motion::Tween(this, motion::Curve::easeOut(0.08), 0.0,
                                      [this](qreal v) { m_scroll->verticalScrollBar()->setValue(int(std::lround(v))); });
    // The card's content is scaled and faded by its effect; the card's own
    // fill and shadow, painted by the palette, follow the same values.
    m_entrance = new motion::Tween(this, motion::Curve::spring(0.35, 0.8), 1.0, [this](qreal v) {
        auto *effect = motion::ControlEffect::of(m_card);
        effect->setFactor(motion::ControlEffect::Entrance, kEntranceScale + (1.0 - kEntranceScale) * v);
        effect->setOpacity(v);
        update();
    });
    // A chosen command closes the palette at once; what is left on screen
    // fades out with the kit's fast ease and takes no more clicks.
    m_exit = new motion::Tween(this, motion::Curve::easeInOut(0.15), 1.0, [this](qreal v) {
        motion::ControlEffect::of(this)->setOpacity(v);
        if (v <= 0.0 && m_exit->target() <= 0.0)
            hide();
    });
    m_state.setOnCloseForCommand([this] {
        m_entrance->finish(); // the card's own effect cannot draw inside the palette's
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_exit->animateTo(0.0);
    });
    rebuildRows();
}

qreal CommandPalette::entranceProgress() const
{
    return m_entrance->value();
}

qreal CommandPalette::exitOpacity() const
{
    return m_exit->value();
}

void CommandPalette::fadeClearButton(bool shown)
{
    const qreal target = shown ? 1.0 : 0.0;
    // An effect cannot draw inside the card's while the card itself is
    // still coming in: the button then changes at once.
    if (motion::ControlEffect::of(m_card)->isEnabled())
        m_clearFade->jumpTo(target);
    else
        m_clearFade->animateTo(target);
}

void CommandPalette::setActions(QList<CommandPaletteState::CommandAction> actions)
{
    m_state.setActions(std::move(actions));
    rebuildRows();
}

void CommandPalette::rebuildRows()
{
    for (CommandPaletteRow *row : std::as_const(m_rows)) {
        // Hidden at once: a row waiting for deletion must not be drawn.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    while (QLayoutItem *item = m_listLayout->takeAt(0))
        delete item;
    const auto filtered = m_state.filteredActions();
    for (int i = 0; i < filtered.size(); ++i) {
        auto *row = new CommandPaletteRow(filtered.at(i), m_list);
        const auto command = filtered.at(i);
        connect(row, &CommandPaletteRow::hovered, this, [this, i] {
            m_state.selectHoveredIndex(i);
            refreshSelection();
        });
        connect(row, &CommandPaletteRow::clicked, this, [this, command] { m_state.execute(command); });
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
    m_listLayout->addStretch(1);
    m_scroll->setVisible(!filtered.isEmpty());
    m_empty->setVisible(filtered.isEmpty());
    const int listHeight = int(filtered.size()) * (50 + 2) - 2 + 16;
    m_scroll->setFixedHeight(qMin(kListMaxHeight, qMax(listHeight, 0)));
    m_count->setText(m_state.resultCountText());
    refreshSelection();
    m_card->setGeometry((width() - kCardWidth) / 2, kCardTop, kCardWidth, m_card->sizeHint().height());
    update();
}

void CommandPalette::refreshSelection()
{
    // The stored index, unclamped: a stale one highlights no row.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == m_state.selectedIndex());
    if (m_state.scrollRequest() != m_handledScrollRequest) {
        m_handledScrollRequest = m_state.scrollRequest();
        scrollToSelection();
    }
}

void CommandPalette::scrollToSelection()
{
    if (m_rows.isEmpty())
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int from = bar->value();
    m_scrollTween->jumpTo(from);
    m_scroll->ensureWidgetVisible(m_rows.at(m_state.clampedSelection()), 0, 8);
    const int to = bar->value();
    if (!m_state.animateNextScroll() || to == from)
        return;
    bar->setValue(from);
    m_scrollTween->animateTo(to);
}

bool CommandPalette::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            m_state.moveSelection(-1);
            refreshSelection();
            return true;
        case Qt::Key_Down:
            m_state.moveSelection(1);
            refreshSelection();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_state.activateSelection();
            return true;
        case Qt::Key_Escape:
            m_state.dismiss();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::mousePressEvent(QMouseEvent *event)
{
    // A click on the backdrop closes the palette.
    QWidget::mousePressEvent(event);
    m_state.dismiss();
}

void CommandPalette::paintEvent(QPaintEvent *)
{
    const auto &palette = ThemeManager::shared().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette.overlay);
    const QRectF card = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The card's painted part follows its entrance, as its content does.
    const auto *entrance = motion::ControlEffect::of(m_card);
    painter.setOpacity(entrance->opacity());
    const QPointF centre = QRectF(m_card->geometry()).center();
    painter.translate(centre);
    painter.scale(entrance->scale(), entrance->scale());
    painter.translate(-centre);
    // A wide soft shadow below the card: black at 0.3, 44 px blur, 20 px down.
    constexpr int steps = 11;
    for (int i = steps; i >= 1; --i) {
        const qreal grow = 22.0 * i / steps;
        QPainterPath layer;
        layer.addRoundedRect(card.adjusted(-grow, -grow + 20, grow, grow + 20), 16 + grow, 16 + grow);
        painter.fillPath(layer, QColor(0, 0, 0, int(255 * 0.3 / steps)));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    painter.fillPath(shape, palette.background);
    QColor footerFill = palette.surface;
    footerFill.setAlphaF(0.6f);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(QRectF(m_footer->geometry()).translated(m_card->pos()), footerFill);
    painter.restore();
    painter.setPen(QPen(palette.border, 1));
    painter.drawPath(shape);
}

void CommandPalette::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card->setGeometry((width() - kCardWidth) / 2, kCardTop, kCardWidth, m_card->sizeHint().height());
}

void CommandPalette::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    m_search->setFocus();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_exit->jumpTo(1.0);
    // Each showing grows the card in from 0.965 and fades it in.
    m_entrance->jumpTo(0.0);
    m_entrance->animateTo(1.0);
}

} // namespace qs
