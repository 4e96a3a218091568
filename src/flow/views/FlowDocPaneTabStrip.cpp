#include "flow/views/FlowDocPaneTabStrip.h"

#include "flow/FlowTempFolderStore.h"
#include "flow/views/FlowTempFolderTray.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/Safety.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "platform/views/Popover.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace qs {

namespace {

QFont uiFont(qreal px, QFont::Weight weight)
{
    QFont font = Fonts::system(px, weight);
    font.setPixelSize(qMax(1, qRound(px)));
    return font;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QColor tint(CaseDocProvider provider)
{
    switch (provider) {
    case CaseDocProvider::LocalFile: return QColor(0x2B, 0x57, 0x9A);
    case CaseDocProvider::Pages: return QColor(0xF0, 0x8A, 0x24);
    case CaseDocProvider::OpenCaselist: return QColor(0x0F, 0x76, 0x6E);
    case CaseDocProvider::SavedFile: return QColor(0x6B, 0x72, 0x80);
    case CaseDocProvider::GoogleDocs: return QColor(0x42, 0x85, 0xF4);
    case CaseDocProvider::OneDrive: return QColor(0x00, 0x78, 0xD4);
    case CaseDocProvider::Pdf: return QColor(0xD9, 0x30, 0x25);
    case CaseDocProvider::TeamPrep: return QColor(0x7C, 0x3A, 0xED);
    case CaseDocProvider::EvidenceCard: return QColor(0xB4, 0x53, 0x09);
    }
    return RideVod::secondary();
}

// The provider's small mark: a tinted rounded square with its initial.
void paintProviderMark(QPainter &painter, const QRectF &rect, CaseDocProvider provider)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint(provider));
    painter.drawRoundedRect(rect, 3, 3);
    painter.setPen(Qt::white);
    painter.setFont(uiFont(8, QFont::Bold));
    painter.drawText(rect, Qt::AlignCenter, displayName(provider).left(1));
    painter.restore();
}

void paintCard(QPainter &painter, const QRectF &rect)
{
    motion::Shadow shadow;
    shadow.color = withAlpha(Qt::black, 0.06);
    shadow.blurRadius = 4;
    shadow.offset = QPointF(0, 1);
    shadow.cornerRadius = 8;
    motion::paintShadow(painter, rect, shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RideVod::panel());
    painter.drawRoundedRect(rect, 8, 8);
}

// The row of tabs: it draws the selection card behind the active tab and
// slides it to a newly selected tab.
class TabRow : public QWidget {
public:
    explicit TabRow(QWidget *parent) : QWidget(parent)
    {
        m_tween = new motion::Tween(this, motion::Curve::spring(0.32, 0.84), 1.0, [this](qreal t) {
            m_progress = t;
            update();
        });
    }
    void moveCardTo(QWidget *tab, bool animated)
    {
        const QRectF target = tab ? QRectF(tab->geometry()) : QRectF();
        if (target == m_to && !m_to.isNull())
            return;
        m_from = currentCard();
        m_to = target;
        if (animated && !m_from.isNull() && !m_to.isNull()) {
            m_tween->jumpTo(0);
            m_tween->animateTo(1);
        } else {
            m_tween->jumpTo(1);
        }
    }
    void relayoutCard(QWidget *tab)
    {
        m_to = tab ? QRectF(tab->geometry()) : QRectF();
        m_from = m_to;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QRectF card = currentCard();
        if (card.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCard(painter, card.adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QRectF currentCard() const
    {
        if (m_from.isNull() || m_progress >= 1)
            return m_to;
        const qreal t = m_progress;
        return QRectF(m_from.x() + (m_to.x() - m_from.x()) * t, m_from.y() + (m_to.y() - m_from.y()) * t,
                      m_from.width() + (m_to.width() - m_from.width()) * t,
                      m_from.height() + (m_to.height() - m_from.height()) * t);
    }

    QRectF m_from;
    QRectF m_to;
    qreal m_progress = 1;
    motion::Tween *m_tween = nullptr;
};

// The speech tab: the flow's own document, always first.
class SpeechTabButton : public QAbstractButton {
public:
    explicit SpeechTabButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("speechTab"));
        setText(QStringLiteral("Speech"));
        setToolTip(QStringLiteral("The flow's shared speech document"));
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setAutoExclusive(false);
        const int textWidth = QFontMetrics(uiFont(11.5, QFont::DemiBold)).horizontalAdvance(text());
        setFixedSize(10 + 11 + 6 + textWidth + 10, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = isChecked();
        const QColor accent = ThemeManager::userAccent().accent;
        const QPixmap glyph = Icons::pixmap(QStringLiteral("text.quote"), 11, active ? accent : RideVod::tertiary(),
                                            devicePixelRatioF());
        painter.drawPixmap(QPointF(10, (height() - 11) / 2.0), glyph);
        painter.setFont(uiFont(11.5, active ? QFont::DemiBold : QFont::Medium));
        painter.setPen(active ? RideVod::primary() : RideVod::secondary());
        painter.drawText(QRectF(10 + 11 + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (active) {
            painter.setPen(QPen(withAlpha(accent, 0.25), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
    }
};

// The library and temp folder buttons: symbol, title (hidden when compact)
// and an optional badge.
class SourceButton : public QAbstractButton {
public:
    SourceButton(QString symbol, const QString &title, QWidget *parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol))
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        refresh();
    }
    void setCompact(bool compact)
    {
        m_compact = compact;
        refresh();
    }
    void setBadge(std::optional<QString> badge)
    {
        m_badge = std::move(badge);
        refresh();
    }
    std::optional<QString> badge() const { return m_badge; }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = ThemeManager::userAccent().accent;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(m_open ? QPen(withAlpha(accent, 0.30), 1) : Qt::NoPen);
        painter.setBrush(m_open ? ThemeManager::userAccent().soft : RideVod::hoverFill());
        painter.drawRoundedRect(box, 8, 8);
        qreal x = inset();
        const QPixmap glyph = Icons::pixmap(m_symbol, 11, m_open ? accent : RideVod::secondary(), devicePixelRatioF());
        painter.drawPixmap(QPointF(x, (height() - 11) / 2.0), glyph);
        x += 11;
        if (!m_compact) {
            x += 5;
            painter.setFont(titleFont());
            painter.setPen(m_open ? RideVod::primary() : RideVod::secondary());
            const int w = QFontMetrics(titleFont()).horizontalAdvance(text());
            painter.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
            x += w;
        }
        if (m_badge) {
            x += 5;
            const QFont font = uiFont(9, QFont::Bold);
            const int w = QFontMetrics(font).horizontalAdvance(*m_badge);
            const QRectF capsule(x, (height() - 14) / 2.0, w + 9, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(capsule, 7, 7);
            painter.setPen(Qt::white);
            painter.setFont(font);
            painter.drawText(capsule, Qt::AlignCenter, *m_badge);
        }
    }

private:
    QFont titleFont() const { return uiFont(11, QFont::DemiBold); }
    int inset() const { return m_compact ? 7 : 10; }
    void refresh()
    {
        int w = inset() + 11;
        if (!m_compact)
            w += 5 + QFontMetrics(titleFont()).horizontalAdvance(text());
        if (m_badge)
            w += 5 + QFontMetrics(uiFont(9, QFont::Bold)).horizontalAdvance(*m_badge) + 9;
        setFixedSize(w + inset(), 26);
        update();
    }

    QString m_symbol;
    bool m_compact = false;
    bool m_open = false;
    std::optional<QString> m_badge;
};

class CloseGlyphButton : public QAbstractButton {
public:
    explicit CloseGlyphButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("closeDocumentTab"));
        setToolTip(QStringLiteral("Close document"));
        setFixedSize(14, 14);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    bool hoverFill = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hoverFill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(RideVod::selected());
            painter.drawEllipse(QRectF(rect()));
        }
        painter.setPen(QPen(RideVod::tertiary(), 1.4, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-2.6, -2.6), c + QPointF(2.6, 2.6));
        painter.drawLine(c + QPointF(-2.6, 2.6), c + QPointF(2.6, -2.6));
    }
};

class DotWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(RideVod::pending());
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// ---------------------------------------------------------------------------

FlowDocPaneTabItem::FlowDocPaneTabItem(std::shared_ptr<FlowDocSession> session, bool compact, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_id(m_session->id())
{
    setObjectName(QStringLiteral("documentTab"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9 + 12 + 6, 0, 9, 0); // the provider mark is painted in the left inset
    row->setSpacing(6);
    auto *title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    const QString text = m_session->document().title;
    title->setToolTip(text);
    const int maxWidth = compact ? 96 : 150;
    title->setText(QFontMetrics(uiFont(11.5, QFont::DemiBold)).elidedText(text, Qt::ElideRight, maxWidth));
    title->setMaximumWidth(maxWidth);
    m_title = title;
    row->addWidget(title);
    m_dot = new DotWidget(this);
    m_dot->setFixedSize(5, 5);
    m_dot->setVisible(m_session->hasDirtyTabs());
    row->addWidget(m_dot);
    m_close = new CloseGlyphButton(this);
    row->addWidget(m_close);
    connect(m_close, &QAbstractButton::clicked, this, &FlowDocPaneTabItem::closeRequested);
    m_hoverTween = new motion::Tween(this, motion::Curve::spring(0.28, 0.8), 0, [this](qreal v) {
        m_hoverFill = v;
        update();
    });
    setActive(false);
}

void FlowDocPaneTabItem::setActive(bool active)
{
    m_active = active;
    auto *label = static_cast<QLabel *>(m_title);
    label->setFont(uiFont(11.5, active ? QFont::DemiBold : QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: %1;").arg((active ? RideVod::primary() : RideVod::secondary()).name()));
    // Invisible but still laid out, so the tab keeps its width.
    auto *effect = motion::ControlEffect::of(m_close);
    effect->setOpacity(active || m_hovered ? 1.0 : 0.0);
    m_close->setEnabled(active || m_hovered);
    update();
}

void FlowDocPaneTabItem::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    static_cast<CloseGlyphButton *>(m_close)->hoverFill = hovered;
    static_cast<motion::Tween *>(m_hoverTween)->animateTo(hovered ? 1.0 : 0.0);
    setActive(m_active);
}

QList<FlowDocTabStripRules::TabMenuItem> FlowDocPaneTabItem::menuItems() const
{
    return FlowDocTabStripRules::tabMenu(m_session->document());
}

void FlowDocPaneTabItem::runMenuItem(const FlowDocTabStripRules::TabMenuItem &item)
{
    using FlowDocTabStripRules::TabMenuAction;
    switch (item.action) {
    case TabMenuAction::OpenInGoogleDocs:
    case TabMenuAction::OpenOnOpenCaselist:
        // Only https reaches the browser.
        safety::openExternalUrl(item.url);
        break;
    case TabMenuAction::ShowInFileManager:
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(item.url.toLocalFile()).absolutePath()));
        break;
    case TabMenuAction::CloseTab:
        emit closeRequested();
        break;
    }
}

void FlowDocPaneTabItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!m_active && m_hoverFill > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(RideVod::hoverFill(), RideVod::hoverFill().alphaF() * qBound(0.0, m_hoverFill, 1.0)));
        painter.drawRoundedRect(box, 8, 8);
    }
    const CaseDocProvider provider = m_session->provider();
    if (m_active || m_hovered) {
        painter.setPen(QPen(m_active ? withAlpha(tint(provider), 0.22) : RideVod::line(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 8, 8);
    }
    paintProviderMark(painter, QRectF(9, (height() - 12) / 2.0, 12, 12), provider);
}

void FlowDocPaneTabItem::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void FlowDocPaneTabItem::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void FlowDocPaneTabItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit selected();
    QWidget::mouseReleaseEvent(event);
}

void FlowDocPaneTabItem::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    const auto items = menuItems();
    for (const auto &item : items) {
        if (item.action == FlowDocTabStripRules::TabMenuAction::CloseTab && menu.actions().size() > 0)
            menu.addSeparator();
        QAction *action = menu.addAction(item.title);
        connect(action, &QAction::triggered, this, [this, item] { runMenuItem(item); });
    }
    menu.exec(event->globalPos());
}

// ---------------------------------------------------------------------------

FlowDocPaneTabStrip::FlowDocPaneTabStrip(FlowDocPaneModel &model, FlowTempFolderStore &tempStore, bool compact,
                                         QWidget *parent)
    : QWidget(parent), m_model(model), m_tempStore(tempStore), m_compact(compact)
{
    setObjectName(QStringLiteral("flowDocPaneTabStrip"));
    auto *bar = new QHBoxLayout(this);
    bar->setContentsMargins(8, 5, 8, 5);
    bar->setSpacing(6);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedHeight(32);
    m_tabRow = new TabRow(scroll);
    m_tabRow->setAutoFillBackground(false);
    m_tabLayout = new QHBoxLayout(m_tabRow);
    m_tabLayout->setContentsMargins(0, 2, 0, 2);
    m_tabLayout->setSpacing(4);
    m_speechTab = new SpeechTabButton(m_tabRow);
    connect(m_speechTab, &QAbstractButton::clicked, this, [this] { m_model.setActiveTab(FlowDocTab::speech()); });
    m_tabLayout->addWidget(m_speechTab);
    m_tabLayout->addStretch(1);
    scroll->setWidget(m_tabRow);
    bar->addWidget(scroll, 1);
    bar->addSpacing(8);

    auto *divider = new QWidget(this);
    divider->setFixedSize(1, 18);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, RideVod::lineSoft());
    divider->setPalette(dividerPalette);
    bar->addWidget(divider);

    auto *library = new SourceButton(QStringLiteral("books.vertical"), QStringLiteral("Zazo Doviduv"), this);
    library->setObjectName(QStringLiteral("libraryButton"));
    library->setToolTip(QStringLiteral("Open a case, blocks, or prep document from your Zazo Doviduv"));
    library->setEnabled(false);
    m_libraryButton = library;
    bar->addWidget(library);
    auto *temp = new SourceButton(QStringLiteral("tray.full"), QStringLiteral("Temp Folder"), this);
    temp->setObjectName(QStringLiteral("tempFolderButton"));
    temp->setToolTip(QStringLiteral("Files parked with this flow only — never added to your Zazo Doviduv"));
    m_tempButton = temp;
    bar->addWidget(temp);
    setCompact(compact);

    connect(library, &QAbstractButton::clicked, this, &FlowDocPaneTabStrip::openPicker);
    connect(temp, &QAbstractButton::clicked, this, &FlowDocPaneTabStrip::openTempFolder);
    connect(&m_model, &FlowDocPaneModel::changed, this, &FlowDocPaneTabStrip::rebuild);
    connect(&m_tempStore, &FlowTempFolderStore::itemsChanged, this, [this](const QUuid &flowID) {
        if (flowID == m_model.flowID())
            static_cast<SourceButton *>(m_tempButton)->setBadge(tempFolderBadge());
    });
    rebuild();
}

void FlowDocPaneTabStrip::setCompact(bool compact)
{
    const bool changed = compact != m_compact;
    m_compact = compact;
    static_cast<SourceButton *>(m_libraryButton)->setCompact(compact);
    static_cast<SourceButton *>(m_tempButton)->setCompact(compact);
    if (changed)
        rebuild();
}

void FlowDocPaneTabStrip::setLibraryPicker(PickerFactory factory)
{
    m_pickerFactory = std::move(factory);
    m_libraryButton->setEnabled(bool(m_pickerFactory));
}

std::optional<QString> FlowDocPaneTabStrip::tempFolderBadge() const
{
    return FlowDocTabStripRules::tempFolderBadge(m_tempStore.items(m_model.flowID()).size());
}

void FlowDocPaneTabStrip::rebuild()
{
    const QList<QUuid> ids = FlowDocTabStripRules::visibleTabIDs(m_model);
    QList<QUuid> current;
    for (FlowDocPaneTabItem *item : std::as_const(m_items))
        current.append(item->documentID());
    if (current != ids) {
        for (FlowDocPaneTabItem *item : std::as_const(m_items)) {
            m_tabLayout->removeWidget(item);
            item->deleteLater();
        }
        m_items.clear();
        int index = 1; // after the speech tab
        for (const QUuid &id : ids) {
            auto *item = new FlowDocPaneTabItem(m_model.session(id), m_compact, m_tabRow);
            connect(item, &FlowDocPaneTabItem::selected, this,
                    [this, id] { m_model.setActiveTab(FlowDocTab::caseDoc(id)); });
            connect(item, &FlowDocPaneTabItem::closeRequested, this, [this, id] { emit closeRequested(id); });
            m_tabLayout->insertWidget(index++, item);
            m_items.append(item);
        }
        m_tabLayout->activate();
    }
    static_cast<SourceButton *>(m_tempButton)->setBadge(tempFolderBadge());
    refreshSelection();
}

void FlowDocPaneTabStrip::refreshSelection()
{
    const FlowDocTab active = m_model.activeTab();
    m_speechTab->setChecked(active.isSpeech());
    QWidget *activeWidget = active.isSpeech() ? static_cast<QWidget *>(m_speechTab) : nullptr;
    for (FlowDocPaneTabItem *item : std::as_const(m_items)) {
        const bool isActive = active == FlowDocTab::caseDoc(item->documentID());
        item->setActive(isActive);
        if (isActive)
            activeWidget = item;
    }
    m_tabLayout->activate();
    static_cast<TabRow *>(m_tabRow)->moveCardTo(activeWidget, isVisible());
}

void FlowDocPaneTabStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DezoDuduvo::surfaceHover());
}

void FlowDocPaneTabStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_tempStore.loadIfNeeded(m_model.flowID());
    m_tabLayout->activate();
    QWidget *activeWidget = m_model.activeTab().isSpeech() ? static_cast<QWidget *>(m_speechTab) : nullptr;
    for (FlowDocPaneTabItem *item : std::as_const(m_items)) {
        if (item->isActive())
            activeWidget = item;
    }
    static_cast<TabRow *>(m_tabRow)->relayoutCard(activeWidget);
}

void FlowDocPaneTabStrip::openPicker()
{
    if (!m_pickerFactory)
        return;
    if (m_popover)
        m_popover->close();
    auto *popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *content = m_pickerFactory([this](const FlowDocLinkedDocument &document) { pick(document); });
    popover->layout()->addWidget(content);
    auto *button = static_cast<SourceButton *>(m_libraryButton);
    button->setOpen(true);
    QPointer<SourceButton> guard = button;
    connect(popover, &Popover::closed, this, [guard] {
        if (guard)
            guard->setOpen(false);
    });
    m_popover = popover;
    popover->openAt(m_libraryButton, m_libraryButton->rect());
}

void FlowDocPaneTabStrip::pick(const FlowDocLinkedDocument &document)
{
    if (m_popover)
        m_popover->close();
    m_model.openDocument(document);
}

void FlowDocPaneTabStrip::openTempFolder()
{
    if (m_popover)
        m_popover->close();
    auto *popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto *tray = new FlowTempFolderTray(m_model.flowID(), m_tempStore, nullptr, ThemeManager::userAccent().accent,
                                        popover);
    popover->layout()->addWidget(tray);
    auto *button = static_cast<SourceButton *>(m_tempButton);
    button->setOpen(true);
    QPointer<SourceButton> guard = button;
    connect(popover, &Popover::closed, this, [guard] {
        if (guard)
            guard->setOpen(false);
    });
    m_popover = popover;
    popover->openAt(m_tempButton, m_tempButton->rect());
}

} // namespace qs
