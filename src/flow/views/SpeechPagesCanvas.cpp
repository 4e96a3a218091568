#include "flow/views/SpeechPagesCanvas.h"

#include "flow/views/PageSheet.h"
#include "flow/views/ZoomableScrollView.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "richtext/views/SpeechDocListTextView.h"

#include <QAbstractButton>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

namespace {

constexpr qreal kColumnInset = 48;
constexpr qreal kPageSpacing = 30;
constexpr int kShadowRoom = 6; // around the floating controls, for their shadow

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

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

void paintSmallShadow(QPainter &painter, const QRectF &capsule)
{
    const FlowShadowSpec spec = FlowShadow::sm();
    motion::Shadow shadow;
    shadow.color = spec.color.isValid() ? spec.color : withAlpha(Qt::black, themePalette().shadowSmOpacity);
    shadow.blurRadius = spec.radius > 0 ? spec.radius : 4;
    shadow.offset = QPointF(spec.x, spec.y > 0 ? spec.y : 2);
    shadow.cornerRadius = capsule.height() / 2;
    motion::paintShadow(painter, capsule, shadow);
}

// "Add Page": the accent label on a surface capsule with a dashed accent
// outline.
class AddPageButton : public QAbstractButton {
public:
    explicit AddPageButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("addPageButton"));
        setText(QStringLiteral("Add Page"));
        setToolTip(QStringLiteral("Add a new page"));
        setCursor(Qt::PointingHandCursor);
        setFont(uiFont(12.5, QFont::DemiBold));
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        setFixedSize(14 + 12 + 6 + textWidth + 14 + 2 * kShadowRoom, 8 + 16 + 8 + 2 * kShadowRoom);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
        paintSmallShadow(painter, capsule);
        const qreal radius = capsule.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(DezoDuduvo::surface());
        painter.drawRoundedRect(capsule, radius, radius);
        QPen dashed(withAlpha(DezoDuduvo::accent(), 0.45), 1.5);
        dashed.setDashPattern({6 / 1.5, 4 / 1.5});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        const QRectF inner = capsule.adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);

        const QColor accent = DezoDuduvo::accent();
        const QPixmap glyph = Icons::pixmap(QStringLiteral("plus.rectangle.on.rectangle"), 12, accent, devicePixelRatioF());
        const qreal x = capsule.left() + 14;
        painter.drawPixmap(QPointF(x, capsule.center().y() - 6), glyph);
        painter.setPen(accent);
        painter.setFont(font());
        painter.drawText(QRectF(x + 12 + 6, capsule.top(), capsule.width(), capsule.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A chrome-free symbol button, 26 × 24, used by the zoom control.
class ZoomButton : public QAbstractButton {
public:
    ZoomButton(const QString &symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setFixedSize(26, 24);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap glyph = Icons::pixmap(m_symbol, 12, themePalette().textSecondary, devicePixelRatioF());
        const QSizeF size = glyph.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    }

private:
    QString m_symbol;
};

// The percentage: its whole frame takes the click that returns to the fit.
class PercentButton : public QAbstractButton {
public:
    explicit PercentButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("zoomPercent"));
        setFixedSize(46, 24);
        QFont font = uiFont(11, QFont::DemiBold);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(themePalette().textSecondary);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The capsule that holds the zoom buttons.
class ZoomCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
        motion::Shadow shadow;
        shadow.color = withAlpha(Qt::black, themePalette().shadowSmOpacity);
        shadow.blurRadius = 4;
        shadow.offset = QPointF(0, 2);
        shadow.cornerRadius = capsule.height() / 2;
        motion::paintShadow(painter, capsule, shadow);
        const QRectF r = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(themePalette().border, 1));
        painter.setBrush(themePalette().surface);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

} // namespace

SpeechPagesCanvas::SpeechPagesCanvas(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette background = this->palette();
    background.setColor(QPalette::Window, DezoDuduvo::background());
    setPalette(background);

    m_view = new ZoomableScrollView(this);
    m_view->setContentLayout([this] { return layoutColumn(); });
    connect(m_view, &ZoomableScrollView::magnificationChangedByUser, this, [this](double magnification) {
        m_zoom.takeMagnificationFromView(magnification);
        applyZoomToView();
    });

    // The scroll bar shows or hides after its range changed; move the
    // controls on the next turn, once it has.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { placeControls(); }); });

    m_controls = new QWidget(this);
    m_controls->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(m_controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0); // the shadow room around each control makes the gap
    m_addPage = new AddPageButton(m_controls);
    connect(m_addPage, &QAbstractButton::clicked, this, &SpeechPagesCanvas::appendPage);
    column->addWidget(m_addPage, 0, Qt::AlignRight);

    m_zoomControl = new ZoomCapsule(m_controls);
    m_zoomControl->setObjectName(QStringLiteral("zoomControl"));
    auto *row = new QHBoxLayout(m_zoomControl);
    row->setContentsMargins(kShadowRoom + 6, kShadowRoom + 5, kShadowRoom + 6, kShadowRoom + 5);
    row->setSpacing(2);
    auto *minus = new ZoomButton(QStringLiteral("minus.magnifyingglass"), m_zoomControl);
    minus->setObjectName(QStringLiteral("zoomOut"));
    auto *percent = new PercentButton(m_zoomControl);
    auto *plus = new ZoomButton(QStringLiteral("plus.magnifyingglass"), m_zoomControl);
    plus->setObjectName(QStringLiteral("zoomIn"));
    row->addWidget(minus);
    row->addWidget(percent);
    row->addWidget(plus);
    column->addWidget(m_zoomControl, 0, Qt::AlignRight);
    connect(minus, &QAbstractButton::clicked, this, [this] { setZoom(m_zoom.zoom() - SpeechCanvasZoom::kStep); });
    connect(plus, &QAbstractButton::clicked, this, [this] { setZoom(m_zoom.zoom() + SpeechCanvasZoom::kStep); });
    connect(percent, &QAbstractButton::clicked, this, &SpeechPagesCanvas::resetZoomToFit);
    m_percentButton = percent;

    setPages({SpeechPage{}});
    applyZoomToView();
}

SpeechPagesCanvas::~SpeechPagesCanvas() = default;

void SpeechPagesCanvas::setPages(const QList<SpeechPage> &pages)
{
    m_pages = pages.isEmpty() ? QList<SpeechPage>{SpeechPage{}} : pages;
    syncSheets();
}

void SpeechPagesCanvas::setDocumentFont(const QString &fontName, double fontSize)
{
    m_fontName = fontName;
    m_fontSize = fontSize;
    for (PageSheet *sheet : std::as_const(m_sheets))
        sheet->setDocumentFont(fontName, fontSize);
}

void SpeechPagesCanvas::setEditable(bool editable)
{
    m_editable = editable;
    m_addPage->setVisible(editable);
    syncSheets();
}

void SpeechPagesCanvas::setPageLayout(const SpeechPageLayout &layout)
{
    m_layout = layout;
    for (PageSheet *sheet : std::as_const(m_sheets))
        sheet->setPageLayout(layout);
    m_zoom.applyFitZoom(width(), m_layout.width);
    applyZoomToView();
    m_view->scheduleFit();
}

void SpeechPagesCanvas::syncSheets()
{
    QSet<QUuid> live;
    for (const SpeechPage &page : std::as_const(m_pages))
        live.insert(page.id);
    for (auto it = m_sheets.begin(); it != m_sheets.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        PageSheet *gone = it.value();
        if (m_activeTextView && m_activeTextView == gone->textView())
            setActiveTextView(nullptr);
        it = m_sheets.erase(it);
        gone->deleteLater();
        m_view->scene()->removeItem(gone);
    }

    const bool canDelete = m_editable && m_pages.size() > 1;
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        const SpeechPage &page = m_pages.at(i);
        PageSheet *sheet = m_sheets.value(page.id);
        if (!sheet) {
            sheet = new PageSheet(page.id, m_layout);
            m_view->scene()->addItem(sheet);
            m_sheets.insert(page.id, sheet);
            sheet->setDocumentFont(m_fontName, m_fontSize);
            const QUuid id = page.id;
            sheet->setRestOfDocumentUTF16([this, id] { return SpeechCanvasPages::utf16LengthExcluding(m_pages, id); });
            connect(sheet, &PageSheet::contentEdited, this, [this](const QUuid &pageID, const AttributedString &content) {
                for (SpeechPage &p : m_pages) {
                    if (p.id == pageID) {
                        p.content = content;
                        break;
                    }
                }
                emit pagesEdited(m_pages);
            });
            connect(sheet, &PageSheet::activated, this, &SpeechPagesCanvas::setActiveTextView);
            connect(sheet, &PageSheet::deleteConfirmed, this, &SpeechPagesCanvas::deletePage);
            connect(sheet, &PageSheet::heightChanged, m_view, &ZoomableScrollView::scheduleFit);
            connect(sheet, &PageSheet::revealRequested, this, [this, sheet](const QRectF &rect) {
                m_view->ensureVisible(sheet->mapRectToScene(rect), 24, 24);
            });
        }
        sheet->setContent(page.content);
        sheet->setPageNumber(int(i + 1));
        sheet->setEditable(m_editable);
        sheet->setCanDelete(canDelete);
    }
    m_view->applyFitNow();
    m_view->scheduleFit();
    placeControls();
}

QSizeF SpeechPagesCanvas::layoutColumn()
{
    const double pageWidth = std::isfinite(m_layout.width) && m_layout.width > 0 ? m_layout.width : 612;
    double y = kColumnInset;
    for (const SpeechPage &page : std::as_const(m_pages)) {
        PageSheet *sheet = m_sheets.value(page.id);
        if (!sheet)
            continue;
        sheet->setPos(kColumnInset, y);
        y += sheet->renderedPageHeight() + kPageSpacing;
    }
    return QSizeF(pageWidth + 2 * kColumnInset, y - kPageSpacing + kColumnInset);
}

void SpeechPagesCanvas::setActiveTextView(PasteAwareTextView *textView)
{
    if (m_activeTextView == textView)
        return;
    m_activeTextView = textView;
    emit activeTextViewChanged(textView);
}

void SpeechPagesCanvas::setZoom(double zoom)
{
    m_zoom.setZoom(zoom);
    applyZoomToView();
}

void SpeechPagesCanvas::resetZoomToFit()
{
    m_zoom.resetZoomToFit();
    applyZoomToView();
}

void SpeechPagesCanvas::appendPage()
{
    if (!m_editable || m_pages.size() >= SpeechDocLimits::kMaxPages)
        return;
    setActiveTextView(nullptr);
    SpeechCanvasPages::appendPage(m_pages);
    syncSheets();
    emit pagesEdited(m_pages);
}

void SpeechPagesCanvas::deletePage(const QUuid &pageID)
{
    if (m_pages.size() < 2)
        return;
    setActiveTextView(nullptr);
    if (!SpeechCanvasPages::deletePage(m_pages, pageID))
        return;
    syncSheets();
    emit pagesEdited(m_pages);
}

void SpeechPagesCanvas::applyZoomToView()
{
    m_view->setMagnification(m_zoom.zoom());
    m_percentButton->setText(QString::number(m_zoom.safeZoomPercent()) + u'%');
    m_percentButton->update();
    emit zoomChanged(m_zoom.zoom());
}

void SpeechPagesCanvas::placeControls()
{
    m_controls->adjustSize();
    const QSize size = m_controls->sizeHint();
    // Kept clear of the vertical scroll bar when one shows.
    const QScrollBar *bar = m_view->verticalScrollBar();
    const int barWidth = bar && bar->isVisible() ? bar->width() : 0;
    m_controls->setGeometry(width() - barWidth - 20 + kShadowRoom - size.width(), height() - 16 + kShadowRoom - size.height(),
                            size.width(), size.height());
    m_controls->raise();
}

void SpeechPagesCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    placeControls();
    if (m_shownOnce && event->size().width() != m_lastWidth) {
        m_lastWidth = event->size().width();
        m_zoom.applyFitZoom(m_lastWidth, m_layout.width);
        applyZoomToView();
    }
}

void SpeechPagesCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_lastWidth = width();
        m_zoom.applyFitZoom(m_lastWidth, m_layout.width);
        applyZoomToView();
    }
    placeControls();
}

} // namespace qs
