#include "flow/views/PageSheet.h"

#include "flow/SpeechCanvasModel.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/NotificationCenter.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "richtext/views/SpeechDocListTextView.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

namespace {

constexpr int kCardWidth = 214;
constexpr int kCornerInset = 8;
constexpr int kDeleteTarget = 28;
constexpr qreal kShadowBlur = 16;
constexpr qreal kShadowDrop = 8;
constexpr qreal kLabelRoom = 30;

QFont uiFont(qreal px, QFont::Weight weight)
{
    QFont font = Fonts::system(px, weight);
    font.setPixelSize(qMax(1, qRound(px)));
    return font;
}

const ThemeManager::Palette &themePalette()
{
    return ThemeManager::shared().palette;
}

// A symbol without button chrome; the whole square takes the clicks.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(QString symbol, QColor color, int side, int glyph, QWidget *parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_color(std::move(color)), m_glyph(glyph)
    {
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setSymbol(const QString &symbol, const QColor &color)
    {
        m_symbol = symbol;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap glyph = Icons::pixmap(m_symbol, m_glyph, m_color, devicePixelRatioF());
        const QSizeF size = glyph.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    }

private:
    QString m_symbol;
    QColor m_color;
    int m_glyph;
};

// A chrome-free button with a filled, rounded label.
class CardButton : public QAbstractButton {
public:
    CardButton(const QString &text, QColor fill, QColor textColor, std::optional<QColor> stroke, QWidget *parent)
        : QAbstractButton(parent), m_fill(std::move(fill)), m_textColor(std::move(textColor)), m_stroke(std::move(stroke))
    {
        setText(text);
        setFixedSize(70, 28);
        setFont(uiFont(11.5, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(m_stroke ? QPen(*m_stroke, 1) : Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(r, 6, 6);
        painter.setPen(m_textColor);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_fill;
    QColor m_textColor;
    std::optional<QColor> m_stroke;
};

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// ---------------------------------------------------------------------------

DeletePageConfirmation::DeletePageConfirmation(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("deletePageConfirmation"));
    setFixedWidth(kCardWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    auto *warning = new QLabel(this);
    warning->setPixmap(Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                     withAlpha(QColor(0xFF, 0x3B, 0x30), 0.82), devicePixelRatioF()));
    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(uiFont(12.5, QFont::DemiBold));
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(themePalette().text.name()));
    headingRow->addWidget(warning);
    headingRow->addWidget(m_heading, 1);
    column->addLayout(headingRow);

    auto *body = new QLabel(QStringLiteral("This removes the page and its contents."), this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setFont(uiFont(11.5, QFont::Medium));
    body->setStyleSheet(QStringLiteral("color: %1;").arg(themePalette().textSecondary.name()));
    column->addWidget(body);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *cancel = new CardButton(QStringLiteral("Cancel"), themePalette().background, themePalette().textSecondary,
                                  themePalette().border, this);
    auto *remove = new CardButton(QStringLiteral("Delete"), withAlpha(QColor(0xFF, 0x3B, 0x30), 0.86), Qt::white,
                                  std::nullopt, this);
    cancel->setObjectName(QStringLiteral("cancelDeletePage"));
    remove->setObjectName(QStringLiteral("confirmDeletePage"));
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(cancel, &QAbstractButton::clicked, this, &DeletePageConfirmation::cancelled);
    connect(remove, &QAbstractButton::clicked, this, &DeletePageConfirmation::confirmed);
    adjustSize();
}

void DeletePageConfirmation::setPageNumber(int number)
{
    m_heading->setText(QStringLiteral("Delete page %1?").arg(number));
}

void DeletePageConfirmation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(themePalette().border, 1));
    painter.setBrush(themePalette().surface);
    painter.drawRoundedRect(r, 8, 8);
}

// ---------------------------------------------------------------------------

PageSheet::PageSheet(const QUuid &pageID, const SpeechPageLayout &layout, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_pageID(pageID), m_layout(layout)
{
    m_paper = new QWidget;
    m_paper->setObjectName(QStringLiteral("pageSheetPaper"));
    m_paper->setAttribute(Qt::WA_StyledBackground, true);
    // White in every theme, with the thin border drawn over the paper.
    const QColor border = themePalette().border;
    m_paper->setStyleSheet(QStringLiteral("#pageSheetPaper { background: white; border: 1px solid rgba(%1, %2, %3, %4); }")
                               .arg(border.red())
                               .arg(border.green())
                               .arg(border.blue())
                               .arg(border.alphaF()));

    m_textView = new SpeechDocListTextView(m_paper);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->document()->setDocumentMargin(0);
    m_textView->setAcceptRichText(true);
    m_textView->setUndoRedoEnabled(true);
    QPalette textPalette = m_textView->palette();
    textPalette.setColor(QPalette::Base, Qt::white);
    textPalette.setColor(QPalette::Text, themePalette().text);
    m_textView->setPalette(textPalette);
    m_textView->installEventFilter(this);

    m_deleteButton = new SymbolButton(QStringLiteral("xmark.circle.fill"), themePalette().textTertiary, kDeleteTarget, 15,
                                      m_paper);
    m_deleteButton->setObjectName(QStringLiteral("deletePageButton"));
    m_deleteButton->hide();
    m_card = new DeletePageConfirmation(m_paper);
    m_card->hide();

    m_proxy = new QGraphicsProxyWidget(this);
    m_proxy->setWidget(m_paper);

    connect(m_textView, &PasteAwareTextView::textEdited, this, [this] {
        m_lastPushed = AttributedString::fromTextDocument(*m_textView->document());
        emit contentEdited(m_pageID, m_lastPushed);
        scheduleHeightRecalc();
    });
    // A programmatic selection change in a page the user is not in does not
    // take the format bar.
    connect(m_textView, &QTextEdit::selectionChanged, this, [this] {
        if (m_textView->hasFocus())
            emit activated(m_textView);
    });
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { setConfirmingDelete(!m_confirmingDelete); });
    connect(m_card, &DeletePageConfirmation::cancelled, this, [this] { setConfirmingDelete(false); });
    connect(m_card, &DeletePageConfirmation::confirmed, this, [this] {
        if (!m_confirmingDelete)
            return;
        setConfirmingDelete(false);
        emit deleteConfirmed(m_pageID);
    });
    connect(m_textView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { scheduleHeightRecalc(); });

    m_heightTimer.setSingleShot(true);
    m_heightTimer.setInterval(150);
    connect(&m_heightTimer, &QTimer::timeout, this, [this] {
        m_completedInitialHeightRecalc = true;
        recalcHeight();
    });

    m_scrollObserver = NotificationCenter::defaultCenter().addObserver(
        speechCanvasScrollToLocation, this, [this](const Notification &n) { handleScrollRequest(n.userInfo); },
        NotificationCenter::Delivery::MainThread);

    setPageNumber(1);
    applyGeometry();
    scheduleHeightRecalc();
}

PageSheet::~PageSheet()
{
    NotificationCenter::defaultCenter().removeObserver(m_scrollObserver);
}

void PageSheet::setPageNumber(int number)
{
    m_pageNumber = number;
    m_card->setPageNumber(number);
    m_deleteButton->setToolTip(QStringLiteral("Delete page %1").arg(number));
    update();
}

void PageSheet::setCanDelete(bool canDelete)
{
    m_canDelete = canDelete;
    m_deleteButton->setVisible(canDelete);
    if (!canDelete && m_confirmingDelete)
        setConfirmingDelete(false);
}

void PageSheet::setEditable(bool editable)
{
    m_editable = editable;
    m_textView->setReadOnly(!editable);
    m_textView->setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                                 : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void PageSheet::setDocumentFont(const QString &fontName, double fontSize)
{
    const QColor ink = themePalette().text;
    m_textView->setFont(Fonts::font(fontName, fontSize));
    // The typing attributes, read back from a one-character document.
    const AttributedString probe(QStringLiteral(" "), PageMetrics::defaultTypingAttributes(fontName, fontSize, ink));
    const auto document = probe.toTextDocument();
    QTextCursor cursor(document.get());
    cursor.setPosition(1);
    if (m_textView->document()->isEmpty())
        m_textView->setCurrentCharFormat(cursor.charFormat());
}

void PageSheet::setPageLayout(const SpeechPageLayout &layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    applyGeometry();
    scheduleHeightRecalc();
}

void PageSheet::setRestOfDocumentUTF16(std::function<qint64()> rest)
{
    m_textView->setRestOfDocumentUTF16(std::move(rest));
}

void PageSheet::setContent(const AttributedString &content)
{
    if (content == m_lastPushed)
        return;
    const int caret = m_textView->textCursor().position();
    m_textView->loadAttributedText(content, std::nullopt);
    if (content.length() >= caret) {
        QTextCursor cursor = m_textView->textCursor();
        cursor.setPosition(caret);
        m_textView->setTextCursor(cursor);
    }
    m_lastPushed = content;
    scheduleHeightRecalc();
}

double PageSheet::renderedPageHeight() const
{
    return SpeechCanvasPages::renderedPageHeight(m_layout, m_pageHeight);
}

void PageSheet::scheduleHeightRecalc()
{
    if (m_heightTimer.isActive())
        return;
    m_heightTimer.start();
}

void PageSheet::recalcHeight()
{
    m_heightTimer.stop();
    QTextDocument *document = m_textView->document();
    document->setTextWidth(m_textView->viewport()->width());
    const double used = document->documentLayout()->documentSize().height();
    const std::optional<double> wanted = SpeechCanvasPages::wantedPageHeight(used, m_layout);
    if (!wanted || std::abs(*wanted - m_pageHeight) <= 0.5)
        return;
    prepareGeometryChange();
    m_pageHeight = *wanted;
    applyGeometry();
    emit heightChanged();
}

void PageSheet::applyGeometry()
{
    const double width = std::isfinite(m_layout.width) && m_layout.width > 0 ? m_layout.width : 612;
    const double height = renderedPageHeight();
    const int textWidth = qMax(1, int(std::lround(width - m_layout.leftMargin - m_layout.rightMargin)));
    const int textHeight = qMax(1, int(std::lround(height - m_layout.topMargin - m_layout.bottomMargin)));
    m_paper->setFixedSize(int(std::lround(width)), int(std::lround(height)));
    m_textView->setGeometry(int(std::lround(m_layout.leftMargin)), int(std::lround(m_layout.topMargin)), textWidth,
                            textHeight);
    m_deleteButton->move(m_paper->width() - kCornerInset - kDeleteTarget, kCornerInset);
    m_card->move(m_paper->width() - kCornerInset - kCardWidth, kCornerInset + kDeleteTarget + 6);
    m_proxy->resize(m_paper->size());
    update();
}

void PageSheet::setConfirmingDelete(bool open)
{
    if (open == m_confirmingDelete)
        return;
    m_confirmingDelete = open;
    static_cast<SymbolButton *>(m_deleteButton)
        ->setSymbol(open ? QStringLiteral("xmark.circle") : QStringLiteral("xmark.circle.fill"),
                    open ? themePalette().textSecondary : themePalette().textTertiary);
    const motion::Curve fast = motion::Curve::easeInOut(0.15);
    QPointer<DeletePageConfirmation> card = m_card;
    // The card slides down from the top edge while it fades in, and leaves
    // the same way.
    if (!m_cardSlide) {
        m_cardSlide = new motion::Tween(m_card, fast, -8.0, [card, this](qreal dy) {
            if (card)
                card->move(QPoint(m_paper->width() - kCornerInset - kCardWidth, kCornerInset + kDeleteTarget + 6 + qRound(dy)));
        });
    }
    auto *slide = static_cast<motion::Tween *>(m_cardSlide);
    if (open) {
        slide->jumpTo(-8);
        m_card->show();
        m_card->raise();
        slide->animateTo(0);
        motion::fade(m_card, 0, 1, fast);
    } else {
        slide->animateTo(-8);
        QPointer<PageSheet> self = this;
        motion::fade(m_card, 1, 0, fast, [card, self] {
            if (card && self && !self->isConfirmingDelete())
                card->hide();
        });
    }
}

QRectF PageSheet::boundingRect() const
{
    const double width = std::isfinite(m_layout.width) && m_layout.width > 0 ? m_layout.width : 612;
    return QRectF(-kShadowBlur, -kShadowBlur, width + 2 * kShadowBlur,
                  renderedPageHeight() + kShadowBlur + qMax(kShadowDrop + kShadowBlur, kLabelRoom));
}

void PageSheet::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF paperRect(0, 0, m_paper->width(), m_paper->height());
    motion::Shadow shadow;
    shadow.color = withAlpha(Qt::black, themePalette().shadowLgOpacity);
    shadow.blurRadius = kShadowBlur;
    shadow.offset = QPointF(0, kShadowDrop);
    motion::paintShadow(*painter, paperRect, shadow);
    painter->fillRect(paperRect, Qt::white);

    // The label sits just under the lower-left corner and casts no shadow.
    painter->setFont(uiFont(10, QFont::Medium));
    painter->setPen(themePalette().textTertiary);
    painter->drawText(QRectF(paperRect.left() + 4 + 8, paperRect.bottom() + 6, 200, 16),
                      Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Page %1").arg(m_pageNumber));
}

bool PageSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView && event->type() == QEvent::FocusIn)
        emit activated(m_textView);
    return QGraphicsObject::eventFilter(watched, event);
}

void PageSheet::handleScrollRequest(const QVariantMap &userInfo)
{
    const QVariant idValue = userInfo.value(QStringLiteral("pageID"));
    const QUuid id = idValue.typeId() == QMetaType::QUuid ? idValue.toUuid() : QUuid::fromString(idValue.toString());
    if (id.isNull() || id != m_pageID)
        return;
    auto integer = [](const QVariant &value) -> std::optional<qint64> {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            return value.toLongLong();
        default:
            return std::nullopt;
        }
    };
    const std::optional<qint64> location = integer(userInfo.value(QStringLiteral("location")));
    if (!location)
        return;
    const std::optional<qint64> length = integer(userInfo.value(QStringLiteral("length")));
    const QString text = m_textView->document()->toPlainText();
    const std::optional<TextRange> range = SpeechCanvasPages::scrollTargetRange(text, *location, length);
    if (!range)
        return;
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(int(range->location));
    cursor.setPosition(int(range->end()), QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
    const QRect caret = m_textView->cursorRect(cursor);
    const QPoint inPaper = m_textView->mapTo(m_paper, caret.topLeft());
    emit revealRequested(QRectF(inPaper, caret.size()).adjusted(0, -24, 0, 24));
}

} // namespace qs
