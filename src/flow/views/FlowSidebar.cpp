#include "flow/views/FlowSidebar.h"

#include "core/FlowDocument.h"
#include "core/VeruRazaraz.h"
#include "flow/FlowFileTransfer.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/views/PrepBankCard.h"
#include "flow/views/RoundTimerCard.h"
#include "flow/views/SidebarButton.h"
#include "flow/views/SidebarQuickActions.h"
#include "flow/views/SidebarStyle.h"
#include "flow/views/SpeechOrderView.h"
#include "platform/UserDefaults.h"
#include "platform/views/Motion.h"
#include "richtext/PasteOptionsTextEditor.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

using namespace sidebarstyle;

namespace {

QColor timerStatusColor(const FlowSidebarModel &m)
{
    switch (m.timerStatus()) {
    case FlowSidebarModel::TimerStatus::timesUp:
        return error();
    case FlowSidebarModel::TimerStatus::live:
        return live();
    default:
        return tertiary();
    }
}

// The logo tile of the rail and the brand header.
class LogoTile : public QWidget {
public:
    LogoTile(int logo, int padding, const QColor *accent, QWidget *parent)
        : QWidget(parent), m_logo(logo), m_padding(padding), m_accent(accent)
    {
        setFixedSize(logo + 2 * padding, logo + 2 * padding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(rect()), 11, panel(), line());
        drawLogo(p, QRectF(m_padding, m_padding, m_logo, m_logo), *m_accent);
    }

private:
    int m_logo;
    int m_padding;
    const QColor *m_accent;
};

// A rail or panel background with its trailing rule.
class SidebarSurface : public QWidget {
public:
    explicit SidebarSurface(std::function<QPair<qreal, QColor>()> edge, QWidget *parent)
        : QWidget(parent), m_edge(std::move(edge))
    {
    }

    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (resized)
            resized();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), sidebar());
        const auto [width, color] = m_edge();
        p.fillRect(QRectF(this->width() - width, 0, width, height()), color);
    }

private:
    std::function<QPair<qreal, QColor>()> m_edge;
};

// One line of plain text, cut with "…" when the panel is narrow.
class ElidedLine : public QWidget {
public:
    ElidedLine(QFont font, QColor color, QWidget *parent) : QWidget(parent), m_font(std::move(font)), m_color(color)
    {
        setFixedHeight(qCeil(QFontMetricsF(m_font).height()));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QFont m_font;
    QColor m_color;
    QString m_text;
};

SidebarButton *squareSymbolButton(const QString &symbol, int side, int symbolSize, qreal radius, bool filled,
                                  QWidget *parent)
{
    auto *button = new SidebarButton(
        [symbol, symbolSize, radius, filled](QPainter &p, const QRectF &r, const SidebarButton::State &) {
            if (filled)
                fillRounded(p, r, radius, hoverFill());
            drawSymbol(p, symbol, r, symbolSize, secondary());
        },
        parent);
    button->setPressScale(0.92);
    button->setFixedSize(side, side);
    return button;
}

} // namespace

// The 9-point strip along the panel's trailing edge: hover, drag to resize,
// double-click to reset.
class SidebarResizeHandle : public QWidget {
public:
    explicit SidebarResizeHandle(FlowSidebar *sidebar, QWidget *parent) : QWidget(parent), m_sidebar(sidebar)
    {
        setFixedWidth(9);
        setCursor(Qt::SizeHorCursor);
        setToolTip(QStringLiteral("Drag to resize · Double-click to reset"));
        setAttribute(Qt::WA_Hover);
        // The edge rule takes its hovered look with the kit's fast ease.
        m_hover = new motion::Tween(this, motion::Curve::easeInOut(0.15), 0.0, [this](qreal) {
            if (parentWidget())
                parentWidget()->update();
        });
    }

    qreal hoverProgress() const { return m_hover->value(); }

    bool hovered = false;
    bool resizing = false;

protected:
    void enterEvent(QEnterEvent *) override
    {
        hovered = true;
        m_hover->animateTo(1.0);
        parentWidget()->update();
    }
    void leaveEvent(QEvent *) override
    {
        hovered = false;
        m_hover->animateTo(0.0);
        parentWidget()->update();
    }
    void hideEvent(QHideEvent *) override
    {
        // Collapsing under the pointer: no leave event comes.
        hovered = false;
        m_hover->jumpTo(0.0);
        endDrag(false);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressX = event->globalPosition().x();
        m_pressed = true;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed)
            return;
        const double translation = event->globalPosition().x() - m_pressX;
        if (!m_dragStartWidth) {
            if (std::abs(translation) < 1)
                return;
            m_dragStartWidth = m_sidebar->panelWidth();
            resizing = true;
        }
        m_sidebar->setPanelWidth(FlowSidebar::draggedWidth(*m_dragStartWidth, translation));
        emit m_sidebar->panelWidthChanged(m_sidebar->panelWidth());
        parentWidget()->update();
    }
    void mouseReleaseEvent(QMouseEvent *) override { endDrag(true); }
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        // The workspace springs its width back (it is not being dragged).
        m_sidebar->setPanelWidth(FlowSidebar::kDefaultPanelWidth);
        UserDefaults::standard().set(FlowSidebar::kWidthKey, FlowSidebar::kDefaultPanelWidth);
        emit m_sidebar->panelWidthChanged(m_sidebar->panelWidth());
    }

private:
    void endDrag(bool store)
    {
        m_pressed = false;
        if (!m_dragStartWidth)
            return;
        m_dragStartWidth.reset();
        resizing = false;
        if (store)
            UserDefaults::standard().set(FlowSidebar::kWidthKey, m_sidebar->panelWidth());
        if (parentWidget())
            parentWidget()->update();
    }

    FlowSidebar *m_sidebar;
    motion::Tween *m_hover = nullptr;
    double m_pressX = 0;
    bool m_pressed = false;
    std::optional<double> m_dragStartWidth;
};

FlowSidebar::FlowSidebar(const SavedFlow &flow, FlowSidebarModel::Services services, QWidget *parent)
    : QWidget(parent), m_accent(defaultAccent()), m_soft(defaultAccentSoft())
{
    m_model = new FlowSidebarModel(flow, std::move(services), this);
    m_signedInUser = [] { return VeruRazaraz::shared().getUserIdFromKeychain(); };

    // The tick only refreshes the display from the model's clock; it runs
    // while the timer runs and the sidebar is on screen.
    m_tick = new QTimer(this);
    m_tick->setSingleShot(true);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, [this] {
        m_model->refresh();
        armTick();
    });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_rail = buildRail();
    m_panel = buildPanel();
    layout->addWidget(m_rail);
    layout->addWidget(m_panel);

    connect(m_model, &FlowSidebarModel::changed, this, &FlowSidebar::syncFromModel);
    applyForm();
    syncFromModel();
}

FlowSidebar::~FlowSidebar() = default;

QWidget *FlowSidebar::buildRail()
{
    auto *rail = new SidebarSurface([] { return qMakePair(qreal(1), line()); }, this);
    rail->setFixedWidth(int(kRailWidth));
    auto *column = new QVBoxLayout(rail);
    column->setContentsMargins(0, 14, 1, 14);
    column->setSpacing(14);

    column->addWidget(new LogoTile(26, 7, &m_accent, rail), 0, Qt::AlignHCenter);

    auto *expand = squareSymbolButton(QStringLiteral("sidebar.left"), 34, 16, 9, true, rail);
    expand->setToolTip(QStringLiteral("Expand Sidebar (Cmd+B)"));
    connect(expand, &QAbstractButton::clicked, this, [this] { userSetsCollapsed(false); });
    column->addWidget(expand, 0, Qt::AlignHCenter);

    m_railTimer = new SidebarButton(
        [this](QPainter &p, const QRectF &r, const SidebarButton::State &) {
            const FlowSidebarModel &m = *m_model;
            const bool running = m.isTimerRunning();
            fillRounded(p, r, 10, panel(), running ? withAlpha(m_accent, 0.35) : line());
            const QRectF icon(r.center().x() - 11, r.top() + 8, 22, 18);
            drawSymbol(p, running ? QStringLiteral("pause.fill") : QStringLiteral("timer"), icon, 14,
                       running ? m_accent : secondary());
            p.setPen(Qt::NoPen);
            p.setBrush(timerStatusColor(m));
            p.drawEllipse(QRectF(icon.right() - 5 + 2, icon.top() - 1, 5, 5));
            const QString time = FlowSidebarModel::timeText(m.timeSeconds());
            QFont font = figuresFont(10, QFont::DemiBold);
            font.setStyleHint(QFont::Monospace);
            const qreal natural = QFontMetricsF(font).horizontalAdvance(time);
            const qreal room = r.width() - 4;
            if (natural > room)
                font.setPointSizeF(font.pointSizeF() * std::max(0.75, room / natural));
            p.setFont(font);
            p.setPen(m.isTimerDanger() ? error() : primary());
            p.drawText(QRectF(r.left(), icon.bottom() + 5, r.width(), 13), Qt::AlignCenter, time);
        },
        rail);
    m_railTimer->setPressScale(0.94);
    m_railTimer->setFixedSize(38, 8 + 18 + 5 + 13 + 8);
    connect(m_railTimer, &QAbstractButton::clicked, this, [this] { m_model->toggleRunning(); });
    column->addWidget(m_railTimer, 0, Qt::AlignHCenter);

    auto *back = squareSymbolButton(QStringLiteral("chevron.left"), 34, 14, 0, false, rail);
    back->setToolTip(QStringLiteral("Back to Dashboard"));
    connect(back, &QAbstractButton::clicked, this, &FlowSidebar::backRequested);
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return rail;
}

QWidget *FlowSidebar::buildPanel()
{
    auto *surface = new SidebarSurface(
        [this]() -> QPair<qreal, QColor> {
            if (m_handle && m_handle->resizing)
                return {2, withAlpha(m_accent, 0.55)};
            const qreal t = m_handle ? m_handle->hoverProgress() : 0.0;
            if (t <= 0)
                return {1, line()};
            // Between the resting rule and the hovered one.
            const QColor from = line();
            const QColor to = withAlpha(m_accent, 0.35);
            const auto mix = [t](float a, float b) { return float(a + (b - a) * t); };
            return {1 + t, QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()))};
        },
        this);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(12, 14, 12, 12);
    column->setSpacing(14);

    // Brand header.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new LogoTile(28, 6, &m_accent, surface));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *product = new QLabel(QStringLiteral("Quillstone"), surface);
    product->setFont(displayFont(15, QFont::DemiBold));
    QPalette productPalette = product->palette();
    productPalette.setColor(QPalette::WindowText, primary());
    product->setPalette(productPalette);
    auto *summary = new ElidedLine(uiFont(11), secondary(), surface);
    m_summary = summary;
    titles->addStretch(1);
    titles->addWidget(product);
    titles->addWidget(summary);
    titles->addStretch(1);
    header->addLayout(titles, 1);
    auto *collapse = squareSymbolButton(QStringLiteral("sidebar.left"), 30, 14, 8, true, surface);
    collapse->setToolTip(QStringLiteral("Collapse Sidebar (Cmd+B)"));
    connect(collapse, &QAbstractButton::clicked, this, [this] { userSetsCollapsed(true); });
    header->addWidget(collapse);
    column->addLayout(header);

    // The current round card.
    auto *card = new QVBoxLayout;
    card->setSpacing(13);
    m_timerCard = new RoundTimerCard(m_model, surface);
    m_prepCard = new PrepBankCard(m_model, surface);
    m_presets = new PresetPills(m_model, surface);
    m_speechOrder = new SpeechOrderView(m_model, surface);
    m_speechFiller = new QWidget(surface);
    m_speechFiller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_quickActions = new SidebarQuickActions(surface);
    card->addWidget(m_timerCard);
    card->addWidget(m_prepCard);
    card->addWidget(m_presets);
    card->addWidget(m_speechOrder, 1);
    card->addWidget(m_speechFiller, 1);
    card->addWidget(m_quickActions);
    column->addLayout(card, 1);

    connect(m_quickActions, &SidebarQuickActions::exportClicked, this, &FlowSidebar::exportFlowFile);
    connect(m_quickActions, &SidebarQuickActions::importClicked, this, &FlowSidebar::importFlowFile);
    connect(m_quickActions, &SidebarQuickActions::printClicked, this, &FlowSidebar::print);

    // The handle lies over the inner side of the trailing edge, above the rule.
    m_handle = new SidebarResizeHandle(this, surface);
    surface->resized = [this, surface] {
        m_handle->setGeometry(surface->width() - m_handle->width(), 0, m_handle->width(), surface->height());
        m_handle->raise();
    };
    return surface;
}

void FlowSidebar::setFlow(const SavedFlow &flow)
{
    m_model->setFlow(flow);
}

void FlowSidebar::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    // The workspace springs its width between rail and panel.
    m_collapsed = collapsed;
    applyForm();
}

void FlowSidebar::userSetsCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    setCollapsed(collapsed);
    emit collapsedChanged(collapsed);
}

void FlowSidebar::setPanelWidth(double width)
{
    const double clamped = std::isfinite(width) ? std::clamp(width, kMinPanelWidth, kMaxPanelWidth) : kDefaultPanelWidth;
    if (clamped == m_panelWidth)
        return;
    m_panelWidth = clamped;
    applyForm();
}

double FlowSidebar::draggedWidth(double startWidth, double translation)
{
    const double width = startWidth + translation;
    if (!std::isfinite(width))
        return kDefaultPanelWidth;
    return std::clamp(width, kMinPanelWidth, kMaxPanelWidth);
}

bool FlowSidebar::isResizing() const
{
    return m_handle && m_handle->resizing;
}

void FlowSidebar::applyForm()
{
    m_rail->setVisible(m_collapsed);
    m_panel->setVisible(!m_collapsed);
    // The round card in view brings the bank to the flow's prep size.
    if (!m_collapsed)
        m_model->adoptAuthoredPrep();
    const int width = int(std::lround(m_collapsed ? kRailWidth : m_panelWidth));
    m_panel->setFixedWidth(int(std::lround(m_panelWidth)));
    setFixedWidth(width);
    // The form changed while the timer runs: show the time as of now.
    m_model->refresh();
    armTick();
}

void FlowSidebar::setNearbySessionActive(bool active)
{
    m_quickActions->setNearbySessionActive(active);
}

void FlowSidebar::setAccent(const QColor &accent, const QColor &soft)
{
    m_accent = accent;
    m_soft = soft;
    m_timerCard->setAccent(accent, soft);
    m_prepCard->setAccent(accent, soft);
    m_presets->setAccent(accent, soft);
    m_speechOrder->setAccent(accent, soft);
    update();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void FlowSidebar::setSignedInUserProvider(std::function<std::optional<QString>()> provider)
{
    m_signedInUser = std::move(provider);
}

void FlowSidebar::armTick()
{
    if (m_model->isTimerRunning() && isVisible())
        m_tick->start(m_model->msUntilNextChange() + 2);
    else
        m_tick->stop();
}

void FlowSidebar::syncFromModel()
{
    static_cast<ElidedLine *>(m_summary)->setText(m_model->roundSummary());
    const bool hasSpeeches = !m_model->speechSegments().isEmpty();
    m_speechOrder->setVisible(hasSpeeches);
    m_speechFiller->setVisible(!hasSpeeches);
    m_railTimer->setToolTip(m_model->isTimerRunning() ? QStringLiteral("Pause Timer") : QStringLiteral("Start Timer"));
    m_railTimer->update();
    if (m_model->isTimerRunning() != m_tick->isActive())
        armTick();
}

void FlowSidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->refresh();
    armTick();
}

void FlowSidebar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick->stop();
}

// ---- quick actions

void FlowSidebar::flushPendingEdits()
{
    // The host answers the grid flush by pushing the flow back through setFlow().
    PasteOptionsTextEditor::flushPendingEditors();
    FlowGridFlushCoordinator::shared().flushNow();
}

Status FlowSidebar::writeExport(const SavedFlow &flow, const QString &path)
{
    Status written = FlowFileTransfer::exportFlow(flow, path);
    if (!written.ok()) {
        m_exportError = written.error().description;
        showAlert(QStringLiteral("Export Failed"), *m_exportError);
    }
    return written;
}

Status FlowSidebar::exportTo(const QString &path)
{
    flushPendingEdits();
    return writeExport(m_model->flow(), path);
}

void FlowSidebar::exportFlowFile()
{
    flushPendingEdits();
    const SavedFlow snapshot = m_model->flow();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder.clear();
    const QString proposed = FlowFileTransfer::suggestedFileName(snapshot.name);
    auto *dialog = new QFileDialog(window(), QStringLiteral("Save Ziri"),
                                   folder.isEmpty() ? proposed : QDir(folder).filePath(proposed));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Flow files (*.flow)"));
    dialog->setDefaultSuffix(QStringLiteral("flow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, snapshot](const QString &path) { writeExport(snapshot, path); });
    dialog->open();
}

bool FlowSidebar::importFrom(const QString &path)
{
    if (m_quickActions->importButton() && !m_quickActions->importButton()->isEnabled())
        return false;
    Result<SavedFlow> imported = FlowFileTransfer::importFlow(path, m_signedInUser ? m_signedInUser() : std::nullopt,
                                                              m_model->flow().id);
    if (!imported) {
        m_importError = imported.error().description;
        showAlert(QStringLiteral("Couldn't import flow"),
                  m_importError->isEmpty() ? QStringLiteral("The selected file could not be imported.")
                                           : *m_importError);
        return false;
    }
    m_pendingImport = imported.value();
    showImportConfirmation();
    return true;
}

void FlowSidebar::importFlowFile()
{
    if (!m_quickActions->importButton()->isEnabled())
        return;
    auto *dialog = new QFileDialog(window(), QStringLiteral("Import Ziri"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Flow files (*.flow)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) { importFrom(path); });
    dialog->open();
}

void FlowSidebar::showImportConfirmation()
{
    auto *box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Import as a new flow?"));
    box->setText(QStringLiteral("Import as a new flow?"));
    box->setInformativeText(QStringLiteral("Quillstone will save your current flow, then open the imported file as a "
                                           "separate private copy. Your current flow will not be overwritten."));
    QPushButton *accept = box->addButton(QStringLiteral("Save Current & Import"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    connect(box, &QMessageBox::finished, this, [this, box, accept](int) {
        if (box->clickedButton() == accept)
            applyPendingImport();
        else
            cancelPendingImport();
    });
    m_dialog = box;
    box->open();
}

void FlowSidebar::showAlert(const QString &title, const QString &message)
{
    auto *box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setTextFormat(Qt::PlainText);
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    connect(box, &QMessageBox::finished, this, [this, title](int) {
        if (title == QLatin1String("Couldn't import flow"))
            m_importError.reset();
        else
            m_exportError.reset();
    });
    m_dialog = box;
    box->open();
}

void FlowSidebar::applyPendingImport()
{
    if (!m_pendingImport)
        return;
    const SavedFlow imported = *std::exchange(m_pendingImport, std::nullopt);
    if (m_dialog)
        m_dialog->close();
    emit saveRequested();
    m_model->resetRoundForImportedFlow(imported);
    emit flowReplaced(imported);
    QTimer::singleShot(0, this, [this] { emit saveRequested(); });
}

void FlowSidebar::cancelPendingImport()
{
    m_pendingImport.reset();
}

void FlowSidebar::print()
{
    flushPendingEdits();
    emit printRequested(m_model->flow());
}

} // namespace qs
