#include "formats/views/CustomTemplateEditorView.h"

#include "formats/CustomTemplateEditorState.h"
#include "formats/views/TemplateEditorPalette.h"
#include "formats/views/TemplateInsertGap.h"
#include "formats/views/TemplateSpeechColumn.h"
#include "formats/views/TemplateTimerBox.h"
#include "formats/views/TimeSelector.h"
#include "platform/Icons.h"
#include "platform/Safety.h"
#include "platform/views/Motion.h"
#include "platform/views/Popover.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace qs {

using namespace editorpalette;

namespace {

constexpr int kToolbarHeight = 64;
constexpr int kLegendHeight = 34;
constexpr int kCanvasInset = 18;
constexpr int kRailInset = 16;
// The publish note's colours; the delete button shares the red.
const QColor successGreen{0x2E, 0x9E, 0x5B};
const QColor failureRed{0xC0, 0x3E, 0x3E};
const QColor rowNumberInk{0x77, 0x75, 0x70};
// Footer buttons share one rounded shape.
constexpr int kButtonRadius = 9;

// Fades the edge of a scroll area's content into `color`, over the last
// `fraction` of its height (or width).
class EdgeFade : public QWidget {
public:
    EdgeFade(QWidget *viewport, QColor color, Qt::Orientation orientation, qreal fraction)
        : QWidget(viewport), m_color(std::move(color)), m_orientation(orientation), m_fraction(fraction)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        viewport->installEventFilter(this);
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded) {
            auto *viewport = static_cast<QWidget *>(watched);
            const QRect r = viewport->rect();
            if (m_orientation == Qt::Vertical) {
                const int h = qMax(1, int(r.height() * m_fraction));
                setGeometry(0, r.height() - h, r.width(), h);
            } else {
                const int w = qMax(1, int(r.width() * m_fraction));
                setGeometry(r.width() - w, 0, w, r.height());
            }
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient gradient(0, 0, m_orientation == Qt::Horizontal ? width() : 0,
                                 m_orientation == Qt::Vertical ? height() : 0);
        QColor clear = m_color;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, m_color);
        p.fillRect(rect(), gradient);
    }

private:
    QColor m_color;
    Qt::Orientation m_orientation;
    qreal m_fraction;
};

// The time popover: the kit's popover, reporting when it closes.
class TimePopover : public Popover {
public:
    TimePopover(QWidget *parent, std::function<void()> onHidden) : Popover(parent), m_onHidden(std::move(onHidden))
    {
        setObjectName(QStringLiteral("timePopover"));
    }
    TimeSelector *selector = nullptr;

protected:
    void hideEvent(QHideEvent *event) override
    {
        Popover::hideEvent(event);
        if (m_onHidden)
            m_onHidden();
    }

private:
    std::function<void()> m_onHidden;
};

// The row numbers at the left of the canvas.
class Gutter : public QWidget {
public:
    explicit Gutter(QWidget *parent) : QWidget(parent) {}
    // Rows past a whole number fade in or out while the count animates.
    void setShownRows(qreal rows)
    {
        m_rows = qMax(0.0, rows);
        setFixedSize(30 + 6, TemplateSpeechColumn::heightFor(qint64(std::ceil(m_rows - 0.001))));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(monoDigitsFont(9, QFont::Medium));
        for (int row = 0; row < int(std::ceil(m_rows - 0.001)); ++row) {
            p.setOpacity(qBound(0.0, m_rows - row, 1.0));
            const QRectF box(0.5, TemplateSpeechColumn::kHeaderHeight + 4 + row * 49 + 0.5, 29, 44);
            p.setPen(QPen(cellBorder, 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box, 5, 5);
            p.setPen(rowNumberInk);
            p.drawText(box, Qt::AlignCenter, QString::number(row + 1));
        }
    }

private:
    qreal m_rows = 0;
};

// One frame of the small indeterminate progress indicator: an open arc
// turned by `degrees`.
QPixmap spinnerFrame(int degrees, const QColor &color)
{
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(12, 12) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(1.5, 1.5, 9, 9), -degrees * 16, 270 * 16);
    return pixmap;
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return l;
}

QWidget *rule(QWidget *parent, bool vertical = false)
{
    auto *r = new QWidget(parent);
    if (vertical)
        r->setFixedWidth(1);
    else
        r->setFixedHeight(1);
    r->setAttribute(Qt::WA_StyledBackground);
    r->setStyleSheet(QStringLiteral("background: %1;").arg(css(line)));
    return r;
}

void setColor(QLabel *l, const QColor &color)
{
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

// The lines `text` takes at `width` under `mode`, at most `limit` of them.
QList<QTextLine> layoutLines(QTextLayout &layout, QTextOption::WrapMode mode, int width, int limit)
{
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(line);
        if (lines.size() == limit)
            break;
    }
    layout.endLayout();
    return lines;
}

struct ShownNote {
    QString text;
    bool cut = false;
};

// `text` as it fits in at most two lines of `width`. A text the label can
// wrap by itself is shown as it is; otherwise (more than two lines, or a
// word wider than a line, which the label would run past its edge) it is
// broken into two explicit lines, the second ending in an ellipsis when
// more would follow.
ShownNote withinTwoLines(const QString &text, const QFont &font, int width)
{
    QString laidOut = text;
    laidOut.replace(u'\n', QChar::LineSeparator); // the label breaks there too
    QTextLayout byWords(laidOut, font);
    const QList<QTextLine> wordLines = layoutLines(byWords, QTextOption::WordWrap, width, 3);
    const auto withinWidth = [width](const QTextLine &l) { return l.naturalTextWidth() <= width; };
    if (wordLines.size() <= 2 && std::all_of(wordLines.begin(), wordLines.end(), withinWidth))
        return {text, false};

    QTextLayout anywhere(laidOut, font);
    const QList<QTextLine> lines = layoutLines(anywhere, QTextOption::WrapAtWordBoundaryOrAnywhere, width, 3);
    if (lines.size() < 2)
        return {text, false};
    const auto part = [&laidOut](qsizetype from, qsizetype length) {
        QString piece = laidOut.mid(from, length);
        while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace()))
            piece.chop(1);
        return piece;
    };
    const QString first = part(lines[0].textStart(), lines[0].textLength());
    const bool more = lines.size() > 2;
    const QString rest = more ? laidOut.mid(lines[1].textStart()).replace(QChar::LineSeparator, u' ')
                              : part(lines[1].textStart(), lines[1].textLength());
    const QString second = more ? QFontMetrics(font).elidedText(rest, Qt::ElideRight, width) : rest;
    return {first + u'\n' + second, more};
}

QString boxStyle(const QString &selector, const QColor &fill, const QString &border, int radius)
{
    return QStringLiteral("%1 { background: %2; border: %3; border-radius: %4px; }")
        .arg(selector, css(fill), border)
        .arg(radius);
}

} // namespace

CustomTemplateEditorView::CustomTemplateEditorView(std::unique_ptr<CustomTemplateEditorState> state, QWidget *parent)
    : QWidget(parent), m_ownedState(std::move(state)), m_state(*m_ownedState)
{
    setObjectName(QStringLiteral("customTemplateEditor"));
    setAttribute(Qt::WA_NoMousePropagation);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("editorCard"));
    m_card->setStyleSheet(boxStyle(QStringLiteral("#editorCard"), Qt::white,
                                   QStringLiteral("1px solid %1").arg(css(line)), 16));
    new motion::ShadowLayer(m_card, {QColor(0, 0, 0, 51), 40, QPointF(0, 20), 16});

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(rule(m_card));
    m_body = new QWidget(m_card);
    m_body->setAttribute(Qt::WA_StyledBackground);
    m_body->setStyleSheet(QStringLiteral("background: %1;").arg(css(paper)));
    auto *bodyRow = new QHBoxLayout(m_body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    bodyRow->addWidget(buildRail());
    bodyRow->addWidget(rule(m_body, true));
    bodyRow->addWidget(buildCanvas(), 1);
    column->addWidget(m_body);
    column->addWidget(rule(m_card));
    column->addWidget(buildFooter());

    // The grid follows the row stepper on a spring (0.3 s, damping 0.82).
    m_rowsShown = new motion::Tween(this, motion::Curve::spring(0.3, 0.82), qreal(m_state.visibleRows()),
                                    [this](qreal rows) {
                                        static_cast<Gutter *>(m_gutter)->setShownRows(rows);
                                        for (TemplateSpeechColumn *column : std::as_const(m_columns))
                                            column->setShownRows(rows);
                                    });
    connect(&m_state, &CustomTemplateEditorState::changed, this, &CustomTemplateEditorView::refresh);
    if (parent)
        parent->installEventFilter(this);
    placeOverParent();
    refresh();
}

CustomTemplateEditorView::~CustomTemplateEditorView()
{
    // The child widgets report focus and hover changes to the state while
    // they are torn down, so they go first, with redraws switched off.
    disconnect(&m_state, nullptr, this, nullptr);
    delete m_popover.data();
    delete m_card;
}

QWidget *CustomTemplateEditorView::buildHeader()
{
    auto *band = new QWidget(m_card);
    m_headerBand = band;
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(24, 20, 24, 16);
    row->setSpacing(16);

    auto *nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(5);
    QFont captionFont = uiFont(9, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    nameBlock->addWidget(label(QStringLiteral("FORMAT NAME"), captionFont, inkTertiary, band));
    m_name = new QLineEdit(band);
    m_name->setObjectName(QStringLiteral("formatName"));
    m_name->setPlaceholderText(QStringLiteral("Worlds Schools, Parli, Practice Drill…"));
    m_name->setFixedSize(320, 34);
    m_name->setFont(uiFont(14, QFont::DemiBold));
    connect(m_name, &QLineEdit::textEdited, &m_state, &CustomTemplateEditorState::setName);
    nameBlock->addWidget(m_name);
    row->addLayout(nameBlock);
    row->addStretch(1);
    row->addSpacing(12);

    auto *pill = new QFrame(band);
    m_pill = pill;
    pill->setObjectName(QStringLiteral("summaryPill"));
    pill->setFixedHeight(34);
    pill->setStyleSheet(boxStyle(QStringLiteral("#summaryPill"), paper, QStringLiteral("1px solid %1").arg(css(line)), 8));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(14, 0, 14, 0);
    pillRow->setSpacing(10);
    const auto stat = [&](QLabel *&value, const QString &unit, const QColor &tint, QLabel **unitLabel = nullptr) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(4);
        value = label(QString(), monoDigitsFont(13, QFont::Bold), tint, pill);
        auto *u = label(unit, uiFont(10, QFont::Medium), inkTertiary, pill);
        if (unitLabel)
            *unitLabel = u;
        pair->addWidget(value);
        pair->addWidget(u);
        pillRow->addLayout(pair);
    };
    const auto pillRule = [&] {
        auto *r = rule(pill, true);
        r->setFixedHeight(15);
        pillRow->addWidget(r, 0, Qt::AlignVCenter);
    };
    stat(m_speechCount, QStringLiteral("speeches"), inkSecondary, &m_speechUnit);
    m_speechCount->setObjectName(QStringLiteral("speechCount"));
    pillRule();
    stat(m_rowCount, QStringLiteral("rows"), inkSecondary);
    m_rowCount->setObjectName(QStringLiteral("rowCount"));
    pillRule();
    stat(m_roundTotal, QStringLiteral("round"), accent);
    m_roundTotal->setObjectName(QStringLiteral("roundTotal"));
    row->addWidget(pill);

    auto *close = new QToolButton(band);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(30, 30);
    close->setIcon(Icons::icon(QStringLiteral("xmark"), inkSecondary));
    close->setIconSize(QSize(12, 12));
    close->setToolTip(QStringLiteral("Close"));
    close->setStyleSheet(boxStyle(QStringLiteral("QToolButton"), paper, QStringLiteral("1px solid %1").arg(css(line)), 8));
    connect(close, &QToolButton::clicked, &m_state, &CustomTemplateEditorState::cancel);
    row->addWidget(close);
    return band;
}

QWidget *CustomTemplateEditorView::buildRail()
{
    auto *rail = new QWidget(m_body);
    rail->setFixedWidth(kRailWidth);
    rail->setAttribute(Qt::WA_StyledBackground);
    rail->setStyleSheet(QStringLiteral("background: white;"));
    auto *column = new QVBoxLayout(rail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Prep box, in a band as high as the canvas toolbar.
    auto *prepBand = new QWidget(rail);
    prepBand->setFixedHeight(kToolbarHeight);
    auto *prepRow = new QHBoxLayout(prepBand);
    prepRow->setContentsMargins(kRailInset, 0, kRailInset, 0);
    m_prepBox = new QPushButton(prepBand);
    m_prepBox->setObjectName(QStringLiteral("prepBox"));
    m_prepBox->setFixedHeight(TemplateTimerBox::kBoxHeight);
    m_prepBox->setCursor(Qt::PointingHandCursor);
    m_prepBox->setToolTip(QStringLiteral("How much prep each side gets"));
    auto *prepLines = new QVBoxLayout(m_prepBox);
    prepLines->setContentsMargins(10, 0, 10, 0);
    prepLines->setSpacing(1);
    m_prepValue = label(QString(), displayFont(15, QFont::DemiBold), accent, m_prepBox);
    m_prepValue->setObjectName(QStringLiteral("prepValue"));
    m_prepCaption = label(QString(), uiFont(10, QFont::Medium), inkSecondary, m_prepBox);
    m_prepValue->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_prepCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    prepLines->addStretch(1);
    prepLines->addWidget(m_prepValue);
    prepLines->addWidget(m_prepCaption);
    prepLines->addStretch(1);
    connect(m_prepBox, &QPushButton::clicked, &m_state, &CustomTemplateEditorState::openPrepMenu);
    prepRow->addWidget(m_prepBox);
    column->addWidget(prepBand);
    column->addWidget(rule(rail));

    // Speech timers.
    auto *section = new QWidget(rail);
    auto *sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(kRailInset, kCanvasInset, kRailInset, kCanvasInset);
    sectionColumn->setSpacing(10);
    auto *caption = new QHBoxLayout;
    caption->setContentsMargins(2, 0, 2, 0);
    caption->setSpacing(6);
    QFont captionFont = uiFont(9.5, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.05);
    caption->addWidget(label(QStringLiteral("SPEECH TIMERS"), captionFont, inkTertiary, section));
    caption->addStretch(1);
    m_timerCount = label(QString(), uiFont(9.5, QFont::DemiBold), inkSecondary, section);
    m_timerCount->setObjectName(QStringLiteral("timerCount"));
    caption->addWidget(m_timerCount);
    sectionColumn->addLayout(caption);
    auto *scroll = new QScrollArea(section);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *grid = new QWidget(scroll);
    m_boxGrid = new QGridLayout(grid);
    // The boxes carry room for their remove buttons; the visible gap is 10.
    m_boxGrid->setContentsMargins(0, 0, 0, 4);
    m_boxGrid->setHorizontalSpacing(10 - TemplateTimerBox::kOverhang);
    m_boxGrid->setVerticalSpacing(10 - TemplateTimerBox::kOverhang);
    m_boxGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(grid);
    new EdgeFade(scroll->viewport(), Qt::white, Qt::Vertical, 0.07);
    sectionColumn->addWidget(scroll, 1);
    column->addWidget(section, 1);
    column->addWidget(rule(rail));

    // Footer: round total and prep.
    auto *footer = new QWidget(rail);
    footer->setFixedHeight(kLegendHeight);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(kRailInset, 0, kRailInset, 0);
    footerRow->setSpacing(5);
    const QFont regular = uiFont(10.5);
    footerRow->addWidget(label(QStringLiteral("Round"), regular, inkTertiary, footer));
    m_railRound = label(QString(), monoDigitsFont(10.5, QFont::Bold), inkSecondary, footer);
    footerRow->addWidget(m_railRound);
    footerRow->addWidget(label(QStringLiteral("·"), regular, inkTertiary, footer));
    footerRow->addWidget(label(QStringLiteral("Prep"), regular, inkTertiary, footer));
    m_railPrep = label(QString(), monoDigitsFont(10.5, QFont::Bold), accent, footer);
    m_railPrep->setObjectName(QStringLiteral("railPrep"));
    footerRow->addWidget(m_railPrep);
    footerRow->addStretch(1);
    column->addWidget(footer);
    return rail;
}

QWidget *CustomTemplateEditorView::buildCanvas()
{
    auto *canvas = new QWidget(m_body);
    auto *column = new QVBoxLayout(canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Toolbar: add speech, row stepper, set-all menu, hint.
    auto *toolbar = new QWidget(canvas);
    toolbar->setFixedHeight(kToolbarHeight);
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(kCanvasInset, 0, kCanvasInset, 0);
    tools->setSpacing(10);
    m_addSpeech = new QPushButton(QStringLiteral("Add speech"), toolbar);
    m_addSpeech->setObjectName(QStringLiteral("addSpeech"));
    m_addSpeech->setFixedHeight(32);
    m_addSpeech->setFont(uiFont(12, QFont::DemiBold));
    m_addSpeech->setIconSize(QSize(10, 10));
    m_addSpeech->setCursor(Qt::PointingHandCursor);
    connect(m_addSpeech, &QPushButton::clicked, this, [this] { m_state.insert(m_state.columns().size()); });
    tools->addWidget(m_addSpeech);

    auto *stepper = new QFrame(toolbar);
    stepper->setObjectName(QStringLiteral("rowStepper"));
    stepper->setFixedHeight(32);
    stepper->setToolTip(QStringLiteral("How many rows a flow starts with"));
    stepper->setStyleSheet(boxStyle(QStringLiteral("#rowStepper"), Qt::white, QStringLiteral("1px solid %1").arg(css(line)), 8));
    auto *stepperRow = new QHBoxLayout(stepper);
    // The style sheet's 1-point outline already insets the row.
    stepperRow->setContentsMargins(11, 0, 0, 0);
    stepperRow->setSpacing(0);
    stepperRow->addWidget(label(QStringLiteral("Rows"), uiFont(12, QFont::Medium), inkSecondary, stepper));
    stepperRow->addSpacing(7);
    const auto stepButton = [&](const QString &symbol, int delta) {
        auto *b = new QToolButton(stepper);
        b->setAutoRaise(true);
        b->setFixedSize(28, 30);
        // Transparent, so the outline's rounded corner is not painted over.
        b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
        b->setIconSize(QSize(11, 11));
        b->setProperty("symbol", symbol);
        connect(b, &QToolButton::clicked, this, [this, delta] { m_state.stepRows(delta); });
        return b;
    };
    m_rowsMinus = stepButton(QStringLiteral("minus"), -1);
    m_rowsPlus = stepButton(QStringLiteral("plus"), 1);
    m_stepperRows = label(QString(), monoDigitsFont(13, QFont::Bold), inkPrimary, stepper);
    m_stepperRows->setFixedWidth(28);
    m_stepperRows->setAlignment(Qt::AlignCenter);
    stepperRow->addWidget(m_rowsMinus);
    stepperRow->addWidget(m_stepperRows);
    stepperRow->addWidget(m_rowsPlus);
    tools->addWidget(stepper);

    auto *setAll = new QToolButton(toolbar);
    setAll->setObjectName(QStringLiteral("setAllTimes"));
    setAll->setText(QStringLiteral("Set all times"));
    setAll->setIcon(Icons::icon(QStringLiteral("timer"), inkPrimary));
    setAll->setIconSize(QSize(11, 11));
    setAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAll->setPopupMode(QToolButton::InstantPopup);
    setAll->setFixedHeight(32);
    setAll->setFont(uiFont(12, QFont::Medium));
    setAll->setToolTip(QStringLiteral("Give every speech the same time"));
    setAll->setStyleSheet(QStringLiteral("QToolButton { background: white; color: %1; border: 1px solid %2; "
                                         "border-radius: 8px; padding: 0 11px; } "
                                         "QToolButton::menu-indicator { image: none; width: 0; }")
                              .arg(css(inkPrimary), css(line)));
    auto *menu = new QMenu(setAll);
    for (qint64 seconds : CustomTemplateEditorState::speechPresets()) {
        menu->addAction(QStringLiteral("Every speech ") + CustomTemplateEditorState::shortClock(seconds), this,
                        [this, seconds] {
                            // Every time changes in one ease-out of 0.2 s.
                            const motion::Curve curve = motion::Curve::easeOut(0.2);
                            m_timeChange = &curve;
                            m_state.setAllSeconds(seconds);
                            m_timeChange = nullptr;
                        });
    }
    setAll->setMenu(menu);
    tools->addWidget(setAll);
    tools->addStretch(1);
    tools->addWidget(label(QStringLiteral("Click a heading to rename it"), uiFont(10.5), inkTertiary, toolbar));
    column->addWidget(toolbar);
    column->addWidget(rule(canvas));

    // The columns, scrolled sideways.
    auto *scroll = new QScrollArea(canvas);
    scroll->setObjectName(QStringLiteral("columnScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Rows scroll only when the window is too short for the whole grid
    // (placeOverParent).
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }").arg(css(paper)));
    auto *content = new QWidget(scroll);
    m_columnRow = new QHBoxLayout(content);
    m_columnRow->setContentsMargins(kCanvasInset, kCanvasInset, kCanvasInset, kCanvasInset);
    m_columnRow->setSpacing(0);
    m_columnRow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_gutter = new Gutter(content);
    scroll->setWidget(content);
    new EdgeFade(scroll->viewport(), paper, Qt::Horizontal, 0.03);
    column->addWidget(scroll, 1);
    column->addWidget(rule(canvas));

    // Legend.
    auto *legend = new QWidget(canvas);
    legend->setFixedHeight(kLegendHeight);
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(kCanvasInset, 0, kCanvasInset, 0);
    legendRow->setSpacing(12);
    const auto swatch = [&](const Tone &tone, const QString &text) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(5);
        auto *box = new QWidget(legend);
        box->setFixedSize(15, 10);
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 3px;")
                               .arg(css(tone.fill), css(tone.border)));
        pair->addWidget(box, 0, Qt::AlignVCenter);
        pair->addWidget(label(text, uiFont(10.5, QFont::DemiBold), tone.text, legend));
        legendRow->addLayout(pair);
    };
    swatch(blueHeader, QStringLiteral("Aff / Pro"));
    swatch(redHeader, QStringLiteral("Neg / Con"));
    legendRow->addWidget(label(QStringLiteral("1AC, 1NC, PRO or CON set the side. Anything else alternates."),
                               uiFont(10.5), inkTertiary, legend));
    legendRow->addStretch(1);
    m_legendNote = label(QString(), uiFont(10.5, QFont::Medium), inkTertiary, legend);
    m_legendNote->setObjectName(QStringLiteral("legendNote"));
    legendRow->addWidget(m_legendNote);
    column->addWidget(legend);
    return canvas;
}

QWidget *CustomTemplateEditorView::buildFooter()
{
    auto *band = new QWidget(m_card);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(24, 14, 24, 14);
    row->setSpacing(10);

    // Publish and its note lead; the destructive and closing actions sit at
    // the trailing edge, Save last.
    m_publish = new QPushButton(QStringLiteral("Publish to team"), band);
    m_publish->setObjectName(QStringLiteral("publishButton"));
    m_publish->setFixedHeight(36);
    m_publish->setFont(uiFont(12, QFont::Medium));
    m_publish->setIconSize(QSize(12, 12));
    connect(m_publish, &QPushButton::clicked, &m_state, &CustomTemplateEditorState::publishToTeam);
    m_publishSpin = new QVariantAnimation(m_publish);
    m_publishSpin->setStartValue(0);
    m_publishSpin->setEndValue(360);
    m_publishSpin->setDuration(900);
    m_publishSpin->setLoopCount(-1);
    connect(m_publishSpin, &QVariantAnimation::valueChanged, m_publish, [this](const QVariant &angle) {
        m_publish->setIcon(QIcon(spinnerFrame(angle.toInt(), m_state.saveDisabled() ? inkTertiary : inkPrimary)));
    });
    row->addWidget(m_publish);

    m_publishNote = label(QString(), uiFont(11, QFont::Medium), successGreen, band);
    m_publishNote->setObjectName(QStringLiteral("publishNote"));
    m_publishNote->setWordWrap(true);
    m_publishNote->setMaximumWidth(kPublishNoteWidth);
    // A long server message wraps to two lines at most.
    m_publishNote->setMaximumHeight(2 * m_publishNote->fontMetrics().lineSpacing() + 2);
    m_publishNote->hide();
    row->addWidget(m_publishNote);
    row->addSpacing(8);
    row->addStretch(1);

    m_delete = new QPushButton(band);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setFixedSize(36, 36);
    m_delete->setIcon(Icons::icon(QStringLiteral("trash"), failureRed));
    m_delete->setIconSize(QSize(12, 12));
    m_delete->setToolTip(QStringLiteral("Delete this format"));
    m_delete->setAccessibleName(QStringLiteral("Delete this format"));
    m_delete->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: %2px; }")
                                .arg(css(failureRed, 0.35))
                                .arg(kButtonRadius));
    connect(m_delete, &QPushButton::clicked, &m_state, &CustomTemplateEditorState::deleteTemplate);
    row->addWidget(m_delete);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), band);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFixedHeight(36);
    cancel->setFont(uiFont(12.5, QFont::Medium));
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                                         "border-radius: %3px; padding: 0 16px; }")
                              .arg(css(inkPrimary), css(line))
                              .arg(kButtonRadius));
    connect(cancel, &QPushButton::clicked, &m_state, &CustomTemplateEditorState::cancel);
    row->addWidget(cancel);

    m_save = new QPushButton(band);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setFixedHeight(36);
    m_save->setFont(uiFont(12.5, QFont::Bold));
    m_save->setIcon(Icons::icon(QStringLiteral("checkmark"), Qt::white));
    m_save->setIconSize(QSize(11, 11));
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %3px; "
                                         "padding: 0 18px; } QPushButton:disabled { background: %2; color: white; }")
                              .arg(css(accent), css(accent, 0.32))
                              .arg(kButtonRadius));
    connect(m_save, &QPushButton::clicked, &m_state, &CustomTemplateEditorState::save);
    row->addWidget(m_save);
    return band;
}

void CustomTemplateEditorView::refresh()
{
    rebuildColumnsIfNeeded();
    const auto &columns = m_state.columns();

    // Header.
    if (m_name->text() != m_state.name())
        m_name->setText(m_state.name());
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                         "border-radius: 8px; padding: 0 11px; }")
                              .arg(css(paper), css(inkPrimary),
                                   m_state.nameLooksBlank() ? css(accent, 0.45) : css(line)));
    m_speechCount->setText(QString::number(columns.size()));
    m_speechUnit->setText(m_state.speechCountUnit());
    m_rowCount->setText(QString::number(m_state.rows()));
    m_roundTotal->setText(m_state.roundTotalText());
    // The pill grows with its figures at once rather than a few posted
    // layout passes later.
    for (QWidget *w : {static_cast<QWidget *>(m_pill), m_headerBand}) {
        w->layout()->invalidate();
        w->layout()->activate();
    }

    // Rail.
    const qint64 prep = m_state.prepSeconds();
    m_prepValue->setText(prep != 0 ? CustomTemplateEditorState::formatClock(prep) : QStringLiteral("None"));
    setColor(m_prepValue, prep != 0 ? accent : inkSecondary);
    m_prepCaption->setText(prep != 0 ? QStringLiteral("Prep · each side") : QStringLiteral("No prep in this format"));
    m_prepBox->setStyleSheet(boxStyle(QStringLiteral("#prepBox"),
                                      prep >= 1 && m_state.railHinted() ? accentSoft : QColor(Qt::white),
                                      QStringLiteral("1px solid %1").arg(prep < 1 ? css(line) : css(accent, 0.32)), 10));
    m_timerCount->setText(QString::number(columns.size()));
    m_railRound->setText(m_state.roundTotalText());
    m_railPrep->setText(prep == 0 ? QStringLiteral("none") : CustomTemplateEditorState::formatClock(prep));
    setColor(m_railPrep, prep == 0 ? inkTertiary : accent);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (auto *box = m_boxes.value(columns[i].id))
            box->refresh(i, m_timeChange);
    }

    // Canvas.
    const bool atLimit = !m_state.canInsert();
    m_addSpeech->setEnabled(!atLimit);
    m_addSpeech->setIcon(Icons::icon(QStringLiteral("plus"), atLimit ? inkTertiary : QColor(Qt::white)));
    m_addSpeech->setToolTip(atLimit ? QStringLiteral("A flow holds at most %1 speeches").arg(CustomTemplateEditorState::kMaxColumns)
                                    : QStringLiteral("Add a speech to the end"));
    m_addSpeech->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 8px; padding: 0 12px; }")
            .arg(css(atLimit ? QColor(Qt::white) : accent), css(atLimit ? inkTertiary : QColor(Qt::white)),
                 atLimit ? QStringLiteral("1px solid %1").arg(css(line)) : QStringLiteral("none")));
    m_stepperRows->setText(QString::number(m_state.rows()));
    m_rowsMinus->setEnabled(m_state.rows() >= 6);
    m_rowsPlus->setEnabled(m_state.rows() < 50);
    for (QToolButton *b : {m_rowsMinus, m_rowsPlus})
        b->setIcon(Icons::icon(b->property("symbol").toString(), b->isEnabled() ? accent : inkTertiary));
    const int columnHeight = TemplateSpeechColumn::heightFor(m_state.visibleRows());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (auto *c = m_columns.value(columns[i].id))
            c->refresh(i);
    }
    m_rowsShown->animateTo(qreal(m_state.visibleRows()));
    if (!m_rowsShown->running())
        m_rowsShown->jumpTo(qreal(m_state.visibleRows()));
    for (TemplateInsertGap *gap : std::as_const(m_gaps))
        gap->refresh(columnHeight);
    m_legendNote->setVisible(m_state.rows() >= 10);
    m_legendNote->setText(QStringLiteral("Showing %1 of %2 rows").arg(m_state.visibleRows()).arg(m_state.rows()));

    // Footer.
    m_save->setText(m_state.saveButtonTitle());
    m_save->setEnabled(!m_state.saveDisabled());
    m_delete->setVisible(m_state.showsDeleteButton());
    m_save->setToolTip(m_state.saveDisabled() ? QStringLiteral("Give the format a name first")
                                              : QStringLiteral("Save this format"));
    m_publish->setVisible(m_state.canPublish());
    m_publish->setEnabled(!m_state.saveDisabled() && !m_state.publishing());
    m_publish->setText(m_state.publishing() ? QStringLiteral("Publishing…") : QStringLiteral("Publish to team"));
    // The face is muted while the draft cannot be saved; a running publish
    // disables the button without muting it.
    const QColor publishInk = m_state.saveDisabled() ? inkTertiary : inkPrimary;
    if (m_state.publishing()) {
        if (m_publishSpin->state() != QAbstractAnimation::Running) {
            m_publish->setIcon(QIcon(spinnerFrame(0, publishInk)));
            m_publishSpin->start();
        }
    } else {
        m_publishSpin->stop();
        m_publish->setIcon(Icons::icon(QStringLiteral("person.2.badge.plus"), publishInk));
    }
    m_publish->setStyleSheet(QStringLiteral("QPushButton, QPushButton:disabled { background: white; color: %1; "
                                            "border: 1px solid %2; border-radius: %3px; padding: 0 12px; }")
                                 .arg(css(publishInk), css(line))
                                 .arg(kButtonRadius));
    m_publish->setToolTip(m_state.saveDisabled() ? QStringLiteral("Give the format a name first")
                                                 : QStringLiteral("Share this format with everyone on your team"));
    // The note takes the width its text needs, up to 260, so a server
    // message wraps to two full lines instead of a narrow column.
    const QString note = m_state.publishNote().value_or(QString());
    const QFontMetrics noteMetrics(m_publishNote->font());
    const int noteWidth = qMin(kPublishNoteWidth, noteMetrics.horizontalAdvance(note) + 2);
    m_publishNote->setFixedWidth(qMax(1, noteWidth));
    const ShownNote shownNote = withinTwoLines(note, m_publishNote->font(), noteWidth);
    m_publishNote->setText(shownNote.text);
    // A cut message is there in full as the tooltip, escaped: a tooltip would
    // take a server text that looks like markup as rich text.
    m_publishNote->setToolTip(shownNote.cut ? QStringLiteral("<qt>") + safety::plainTextAsHtml(note) +
                                                  QStringLiteral("</qt>")
                                            : QString());
    m_publishNote->setVisible(m_state.publishNote().has_value());
    setColor(m_publishNote, m_state.publishFailed() ? failureRed : successGreen);

    if (m_naturalBodyHeight != m_state.bodyHeight())
        placeOverParent();
    syncPopover();
    syncFocus();
    update();
}

void CustomTemplateEditorView::rebuildColumnsIfNeeded()
{
    QList<QUuid> order;
    for (const auto &c : m_state.columns())
        order.append(c.id);
    if (order == m_order && m_state.rows() == m_builtRows)
        return;
    const bool firstBuilt = m_builtRows >= 0;
    m_order = order;
    m_builtRows = m_state.rows();

    // Widgets of removed speeches may be inside their own event handler
    // (the remove button), so they are hidden now and deleted later.
    for (auto it = m_columns.begin(); it != m_columns.end();) {
        if (!order.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
            m_boxes.value(it.key())->hide();
            m_boxes.value(it.key())->deleteLater();
            m_boxes.remove(it.key());
            it = m_columns.erase(it);
        } else {
            ++it;
        }
    }
    for (TemplateInsertGap *gap : std::as_const(m_gaps)) {
        gap->hide();
        gap->deleteLater();
    }
    m_gaps.clear();
    while (m_columnRow->count() > 0)
        delete m_columnRow->takeAt(0);
    while (m_boxGrid->count() > 0)
        delete m_boxGrid->takeAt(0);

    QWidget *content = m_columnRow->parentWidget();
    QWidget *gridHost = m_boxGrid->parentWidget();
    m_columnRow->addWidget(m_gutter, 0, Qt::AlignTop);
    for (qsizetype i = 0; i <= order.size(); ++i) {
        auto *gap = new TemplateInsertGap(m_state, int(i), content);
        m_gaps.append(gap);
        m_columnRow->addWidget(gap, 0, Qt::AlignTop);
        if (i == order.size())
            break;
        const QUuid id = order[i];
        if (!m_columns.contains(id)) {
            auto *column = new TemplateSpeechColumn(m_state, id, content);
            auto *box = new TemplateTimerBox(m_state, id, gridHost);
            m_columns.insert(id, column);
            m_boxes.insert(id, box);
            column->setShownRows(m_rowsShown->value());
            if (firstBuilt) {
                // An inserted speech opens on a spring (0.32 s, damping 0.82).
                static const motion::Curve insertSpring = motion::Curve::spring(0.32, 0.82);
                column->show();
                box->show();
                column->reveal(insertSpring);
                motion::fade(box, 0, 1, insertSpring);
            }
        }
        m_columnRow->addWidget(m_columns.value(id), 0, Qt::AlignTop);
        m_boxGrid->addWidget(m_boxes.value(id), int(i / 2), int(i % 2));
        m_columns.value(id)->show();
        m_boxes.value(id)->show();
    }
    m_columnRow->addStretch(1);
}

void CustomTemplateEditorView::syncPopover()
{
    const std::optional<QUuid> menu = m_state.timeMenu();
    if (menu == m_popoverFor && (m_popover || !menu)) {
        if (m_popover && m_popover->isVisible()) {
            auto *popover = static_cast<TimePopover *>(m_popover.data());
            if (popover->selector)
                popover->selector->valueMayHaveChanged();
        }
        return;
    }
    if (m_popover) {
        QFrame *old = m_popover;
        m_popover = nullptr;
        old->hide();
        old->deleteLater();
    }
    m_popoverFor = menu;
    if (!menu)
        return;

    QWidget *anchor = nullptr;
    QRect anchorRect;
    if (*menu == CustomTemplateEditorState::prepMenuID()) {
        anchor = m_prepBox;
        anchorRect = m_prepBox->rect();
    } else if (auto *box = m_boxes.value(*menu)) {
        anchor = box;
        anchorRect = box->boxRect();
    }
    if (!anchor)
        return;
    const QUuid id = *menu;
    auto *popover = new TimePopover(this, [this, id] {
        // A dismissal by the platform clears the menu only if it still
        // points at this popover.
        m_state.dismissTimeMenu(id);
    });
    if (id == CustomTemplateEditorState::prepMenuID()) {
        popover->selector = new TimeSelector(
            QStringLiteral("PREP FOR EACH SIDE"), [this] { return m_state.prepSeconds(); },
            [this](qint64 v) { m_state.setPrepSeconds(v); }, 0, CustomFlowTemplate::kMaxPrepSeconds,
            CustomTemplateEditorState::prepPresets(), QStringLiteral("No prep"), popover);
    } else {
        popover->selector = new TimeSelector(
            QStringLiteral("SPEECH TIME"), [this, id] { return m_state.seconds(id); },
            [this, id](qint64 v) { m_state.setSeconds(id, v); }, FlowSpeechDuration::kMinSeconds,
            FlowSpeechDuration::kMaxSeconds, CustomTemplateEditorState::speechPresets(), std::nullopt, popover);
    }
    popover->layout()->addWidget(popover->selector);
    m_popover = popover;
    // Below its box, or above it when the screen has no room below.
    popover->openAt(anchor, anchorRect);
}

void CustomTemplateEditorView::syncFocus()
{
    const std::optional<QUuid> focused = m_state.focused();
    if (focused == m_appliedFocus)
        return;
    m_appliedFocus = focused;
    if (!focused)
        return;
    if (auto *column = m_columns.value(*focused); column && !column->titleField()->hasFocus())
        column->titleField()->setFocus(Qt::OtherFocusReason);
}

TimeSelector *CustomTemplateEditorView::openTimeSelector() const
{
    if (!m_popover)
        return nullptr;
    return static_cast<TimePopover *>(m_popover.data())->selector;
}

void CustomTemplateEditorView::paintEvent(QPaintEvent *)
{
    // The backdrop darkens the window once the editor has appeared.
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, m_state.appeared() ? 71 : 0));
}

void CustomTemplateEditorView::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        m_state.cancel();
}

bool CustomTemplateEditorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOverParent();
    return QWidget::eventFilter(watched, event);
}

void CustomTemplateEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOverParent();
    if (!m_state.appeared())
        m_state.appear();
}

void CustomTemplateEditorView::placeOverParent()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // The card is 1256 wide and its height follows its bands; in a window
    // smaller than that (the main window may be 1100 by 650) it keeps a
    // margin on every side instead of running off the edges: the strip
    // scrolls sideways anyway, and the grid's rows scroll when the body
    // band has to give up height.
    m_naturalBodyHeight = m_state.bodyHeight();
    m_body->setFixedHeight(m_naturalBodyHeight);
    QSize card(kCardWidth, m_card->sizeHint().height());
    const QSize room = size() - QSize(2 * kWindowMargin, 2 * kWindowMargin);
    const bool shortened = parentWidget() && card.height() > room.height();
    if (shortened) {
        const int body = qMax(kMinimumBodyHeight, m_naturalBodyHeight - (card.height() - room.height()));
        m_body->setFixedHeight(body);
        card.setHeight(card.height() - (m_naturalBodyHeight - body));
    }
    if (auto *scroll = m_card->findChild<QScrollArea *>(QStringLiteral("columnScroll")))
        scroll->setVerticalScrollBarPolicy(shortened ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (parentWidget())
        card.setWidth(qMax(kMinimumCardWidth, qMin(card.width(), room.width())));
    m_card->setGeometry(QRect(QPoint((width() - card.width()) / 2, (height() - card.height()) / 2), card));
}

} // namespace qs
