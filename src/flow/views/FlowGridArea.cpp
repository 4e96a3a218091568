#include "flow/views/FlowGridArea.h"

#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowColumnLayout.h"
#include "flow/FlowEditorModel.h"
#include "flow/FlowNoteStyle.h"
#include "flow/RtfPlainText.h"
#include "flow/views/FlowGridHeader.h"
#include "flow/views/FlowGridRow.h"
#include "formats/DebateFormats.h"
#include "platform/FontSettings.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/UserDefaults.h"
#include "platform/views/Motion.h"

#include <QCache>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <cmath>

namespace qs {

namespace {

constexpr double kTopPadding = 8;
constexpr double kHeaderHeight = 38;
constexpr double kHeaderSpacing = 8;
constexpr double kBottomPadding = 12;
constexpr double kAddRowAbove = 16;
constexpr double kAddRowBelow = 24;
constexpr double kAddRowHeight = 40;
// Rows are built this far above and below the visible part.
constexpr double kOverscan = 240;
// Texts longer than this are measured without being remembered.
constexpr qsizetype kMaxCachedMeasure = 32 * 1024;

QFont headerTitleFont()
{
    QFont font = Fonts::system(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

} // namespace

FlowGridArea::FlowGridArea(FlowEditorModel &model, FlowCellEditorRegistry &registry, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_registry(registry)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, FlowNoteStyle::gridBackground());
    viewport()->setPalette(pal);
    setPalette(pal);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);

    m_header = new QWidget(viewport());
    m_addColumn = new FlowAddColumnTile(m_header);
    connect(m_addColumn, &FlowAddColumnTile::clicked, this, [this] { insertColumn(m_grid.columnCount()); });

    m_addRow = new QPushButton(Icons::icon(QStringLiteral("plus"), FlowNoteStyle::textSecondary()),
                               QStringLiteral("Add Row"), viewport());
    m_addRow->setCursor(Qt::PointingHandCursor);
    m_addRow->setFont(Fonts::system(13, QFont::Medium));
    m_addRow->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 8px; padding: 10px 18px; }"
                                           "QPushButton:hover { background: %4; }")
                                .arg(FlowNoteStyle::textSecondary().name(), FlowNoteStyle::panelBackground().name(),
                                     FlowNoteStyle::gridLine().name(), FlowNoteStyle::softFillHover().name()));
    connect(m_addRow, &QPushButton::clicked, this, &FlowGridArea::addRow);

    m_sizeBadge = new QLabel(viewport());
    m_sizeBadge->setFont(Fonts::system(10, QFont::DemiBold));
    QColor badgeFill = FlowNoteStyle::textPrimary();
    badgeFill.setAlphaF(0.92);
    m_sizeBadge->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 9px;"
                                              " padding: 3px 7px; }")
                                   .arg(badgeFill.name(QColor::HexArgb)));
    m_sizeBadge->hide();
    // The badge fades in and out with the handle's highlight.
    m_badgeFade = new motion::Tween(this, motion::Curve::easeOut(0.12), 0.0, [this](qreal v) {
        motion::ControlEffect::of(m_sizeBadge)->setOpacity(v);
        // Both ways: a restarted fade can pass through its end value first.
        m_sizeBadge->setVisible(v > 0.0 || m_badgeFade->target() > 0.0);
    });
    // Widths and heights ease from where they are drawn (0) to where the
    // grid puts them (1); at rest both stand at 1.
    m_widthEase = new motion::Tween(this, motion::Curve::easeOut(0.18), 1.0, [this](qreal) { scheduleRelayout(); });
    m_heightEase = new motion::Tween(this, motion::Curve::easeOut(0.18), 1.0, [this](qreal) { scheduleRelayout(); });
    m_scrollX = new motion::Tween(this, motion::Curve::easeInOut(0.2), 0.0,
                                  [this](qreal v) { horizontalScrollBar()->setValue(int(std::lround(v))); });
    m_scrollY = new motion::Tween(this, motion::Curve::easeInOut(0.2), 0.0,
                                  [this](qreal v) { verticalScrollBar()->setValue(int(std::lround(v))); });

    FlowCollaborationManager &collab = sharedCollaborationManager();
    auto follow = [this] {
        FlowCollaborationManager &room = sharedCollaborationManager();
        setCollaboration(room.remoteCursors(), room.comments());
    };
    connect(&collab, &FlowCollaborationManager::cursorsChanged, this, follow);
    connect(&collab, &FlowCollaborationManager::commentsChanged, this, follow);
    m_cursors = collab.remoteCursors();
    m_comments = collab.comments();

    m_remeasure.setSingleShot(true);
    m_remeasure.setInterval(150);
    connect(&m_remeasure, &QTimer::timeout, this, [this] {
        // Rows on screen are laid out again now; the others get an estimate
        // and their real height when they come near the viewport.
        m_grid.updateAllRowHeights(m_widths, estimator());
        for (const int row : m_shown.keys())
            m_grid.updateRowHeight(row, m_widths, measurer());
        relayout();
    });

    // Settings the settings window writes take effect at once.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String("showRowNumbers") || key == QLatin1String("cellHeightMode"))
            refresh();
    });
    connect(&FontSettings::shared(), &FontSettings::fontFamilyChanged, this, &FlowGridArea::scheduleRowRemeasure);
    connect(&FontSettings::shared(), &FontSettings::fontSizeChanged, this, &FlowGridArea::scheduleRowRemeasure);
}

// The registry holds its views weakly and may already be gone (its owner
// outlives the grid only until its own destructor ends).
FlowGridArea::~FlowGridArea() = default;

// MARK: Inputs

void FlowGridArea::setCollaboration(const QHash<QString, RemoteCursor> &cursors, const QList<FlowComment> &comments)
{
    m_cursors = cursors;
    m_comments = comments;
    rebuildCollaboration();
}

void FlowGridArea::setShowsCommentActions(bool shows)
{
    if (shows == m_showsCommentActions)
        return;
    m_showsCommentActions = shows;
    rebuildCollaboration();
}

void FlowGridArea::rebuildCollaboration()
{
    m_cursorsByCell = GridModel::cursorsByCell(m_grid.isCollaborative, m_cursors);
    m_commentCounts = GridModel::openCommentCounts(m_grid.isCollaborative, m_showsCommentActions, m_comments);
    for (auto it = m_shown.constBegin(); it != m_shown.constEnd(); ++it) {
        const QList<FlowGridTile *> tiles = it.value()->tiles();
        for (int col = 0; col < tiles.size(); ++col) {
            const CellIndex cell{it.key(), col};
            tiles[col]->setCollaboration(m_cursorsByCell.value(cell), m_commentCounts.value(cell));
        }
    }
}

void FlowGridArea::setSegments(const QStringList &segments)
{
    if (segments == m_grid.segments && !m_headerCells.isEmpty())
        return;
    m_grid.segments = segments;
    if (m_editingHeader && *m_editingHeader >= m_grid.columnCount())
        cancelHeaderEdit();
    m_grid.syncWidthsToColumnCount();
    m_registry.prune(m_grid.rowCount(), m_grid.columnCount());
    rebuildHeaders();
    relayout();
}

void FlowGridArea::refresh()
{
    const SavedFlow &flow = m_model.editableFlow();
    const int oldRows = m_grid.rowCount();
    m_grid.grid = rowSource ? rowSource() : flow.flowData;
    const bool wasCollaborative = m_grid.isCollaborative;
    m_grid.isCollaborative = isCollaborative(flow);
    if (wasCollaborative != m_grid.isCollaborative)
        rebuildCollaboration();
    m_grid.selection = m_model.selectedCells;
    const UserDefaults &defaults = UserDefaults::standard();
    const bool showRowNumbers = defaults.boolValue(QStringLiteral("showRowNumbers"), true);
    const QString mode = defaults.string(QStringLiteral("cellHeightMode")).value_or(QStringLiteral("Normal"));
    const bool layoutChanged = showRowNumbers != m_grid.showRowNumbers || mode != m_grid.cellHeightMode;
    m_grid.showRowNumbers = showRowNumbers;
    m_grid.cellHeightMode = mode;
    if (m_layoutFlowID != flow.id) {
        // Another flow in the same grid (an import, a replaced flow): its
        // own stored layout, never the previous flow's.
        m_layoutFlowID = flow.id;
        m_grid.columnWidths.clear();
        m_grid.rowHeightOverrides.clear();
        if (m_shownOnce)
            loadStoredLayout();
    }
    if (m_grid.rowCount() != oldRows) {
        m_registry.prune(m_grid.rowCount(), m_grid.columnCount());
        if (m_grid.dropHeightsFrom(m_grid.rowCount()))
            persistRowHeights();
    }
    if (layoutChanged)
        rebuildHeaders();
    relayout();
    // Rows already on screen show what the flow now holds.
    for (auto it = m_shown.constBegin(); it != m_shown.constEnd(); ++it)
        bindRow(it.value(), it.key());
}

void FlowGridArea::setCanModifyStructure(bool can)
{
    m_grid.canModifyStructure = can;
    rebuildHeaders();
    relayout();
}

void FlowGridArea::setCanEditCells(bool can)
{
    m_canEditCells = can;
    refresh();
}

void FlowGridArea::setMinCellWidthOverride(std::optional<double> width)
{
    if (width == m_grid.minCellWidthOverride)
        return;
    m_grid.minCellWidthOverride = width;
    relayout();
}

void FlowGridArea::setFindMatches(const QSet<CellIndex> &matches, std::optional<CellIndex> current)
{
    const bool moved = current && current != m_currentFind;
    m_findMatches = matches;
    m_currentFind = current;
    if (moved) {
        scrollToRow(current->row, motion::Curve::easeInOut(0.25));
        // Once the row is built, the matched cell is centred. Not checked
        // against a newer match: that one centres itself in turn.
        const CellIndex cell = *current;
        QTimer::singleShot(300, this, [this, cell] { centerOnCell(cell); });
    }
    refresh();
}

void FlowGridArea::centerOnCell(const CellIndex &cell)
{
    FlowGridRow *row = m_shown.value(cell.row);
    if (!row || cell.col < 0 || cell.col >= row->shownColumns())
        return;
    FlowGridTile *tile = row->tiles()[cell.col];
    const QPoint topLeft = tile->mapTo(viewport(), QPoint(0, 0));
    const QPoint center = topLeft + QPoint(tile->width() / 2, tile->height() / 2);
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    const auto clamped = [](QScrollBar *bar, int value) { return std::clamp(value, bar->minimum(), bar->maximum()); };
    const motion::Curve curve = motion::Curve::easeInOut(0.2);
    m_scrollX->jumpTo(horizontal->value());
    m_scrollY->jumpTo(vertical->value());
    m_scrollX->animateTo(clamped(horizontal, horizontal->value() + center.x() - viewport()->width() / 2), curve);
    m_scrollY->animateTo(clamped(vertical, vertical->value() + center.y() - viewport()->height() / 2), curve);
}

FlowGridCell *FlowGridArea::cell(int row, int col) const
{
    FlowGridRow *widget = m_shown.value(row);
    if (!widget || col < 0 || col >= widget->shownColumns())
        return nullptr;
    return widget->tiles()[col]->editor();
}

FlowGridHeaderCell *FlowGridArea::headerCell(int index) const
{
    return index >= 0 && index < m_headerCells.size() ? m_headerCells[index] : nullptr;
}

// MARK: Layout

void FlowGridArea::relayout()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    m_grid.syncWidthsToColumnCount();
    const double viewWidth = viewport()->width();
    m_resolvedWidths = m_grid.resolvedColumnWidths(GridModel::availableWidth(viewWidth));
    m_widths = m_resolvedWidths;
    const double t = m_widthEase->value();
    if (t < 1.0 && m_widthsFrom.size() == m_widths.size())
        for (int i = 0; i < m_widths.size(); ++i)
            m_widths[i] = m_widthsFrom[i] + (m_widths[i] - m_widthsFrom[i]) * t;
    const double signature = GridModel::widthSignature(m_widths);
    if (m_shownOnce && signature != m_lastSignature && !m_grid.resizingColumn)
        scheduleRowRemeasure();
    m_lastSignature = signature;
    m_contentWidth = m_grid.totalGridWidth(m_widths) + 2 * GridModel::gridHorizontalMargin;
    layoutRows();
    m_inLayout = false;
}

void FlowGridArea::layoutRows()
{
    const int rows = m_grid.rowCount();
    auto computeTops = [&] {
        m_rowTop.resize(rows);
        double y = kTopPadding + kHeaderHeight + kHeaderSpacing;
        for (int r = 0; r < rows; ++r) {
            m_rowTop[r] = y;
            y += shownRowHeight(r) + GridModel::gridGap;
        }
        m_rowsEnd = rows > 0 ? y - GridModel::gridGap : y;
        const bool addRow = m_grid.canEditStructure();
        m_contentHeight = addRow ? m_rowsEnd + kAddRowAbove + kAddRowHeight + kAddRowBelow + kBottomPadding
                                 : m_rowsEnd + kBottomPadding;
        const int viewHeight = viewport()->height();
        verticalScrollBar()->setPageStep(viewHeight);
        verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewHeight));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentWidth)) - viewport()->width()));
    };
    computeTops();

    // Rows coming on screen settle their measured height; that can move the
    // rows below, so the visible range is found again (a few passes at most).
    int first = 0;
    int last = -1;
    for (int pass = 0; pass < 4; ++pass) {
        const double top = verticalScrollBar()->value() - kOverscan;
        const double bottom = verticalScrollBar()->value() + viewport()->height() + kOverscan;
        first = int(std::upper_bound(m_rowTop.begin(), m_rowTop.end(), top) - m_rowTop.begin()) - 1;
        first = std::max(first, 0);
        last = first - 1;
        while (last + 1 < rows && m_rowTop[last + 1] < bottom)
            ++last;
        bool settled = false;
        const QList<double> widths = m_widths;
        for (int r = first; r <= last; ++r)
            if (!m_shown.contains(r) && m_shownOnce)
                settled |= m_grid.updateRowHeight(r, widths, measurer());
        if (!settled)
            break;
        // The row at the top of the view stays where it is on screen when
        // rows above it turn out taller or shorter than estimated.
        const int value = verticalScrollBar()->value();
        const int anchor = std::clamp(int(std::upper_bound(m_rowTop.begin(), m_rowTop.end(), double(value))
                                          - m_rowTop.begin()) - 1, 0, std::max(0, rows - 1));
        const double anchorTop = rows > 0 ? m_rowTop[anchor] : 0;
        computeTops();
        if (rows > 0 && value > 0) {
            const int shift = int(std::lround(m_rowTop[anchor] - anchorTop));
            if (shift != 0) {
                const bool wasInLayout = std::exchange(m_inLayout, true);
                verticalScrollBar()->setValue(value + shift);
                m_inLayout = wasInLayout;
            }
        }
    }

    for (const int r : m_shown.keys())
        if (r < first || r > last)
            releaseRow(r);

    const int scrollX = horizontalScrollBar()->value();
    const int scrollY = verticalScrollBar()->value();
    const int x = int(GridModel::gridHorizontalMargin) - scrollX;
    const double rowWidth = m_grid.totalGridWidth(m_widths) - m_grid.addColumnReserve();
    for (int r = first; r <= last; ++r) {
        FlowGridRow *row = m_shown.value(r);
        const bool fresh = !row;
        if (fresh) {
            row = takeRowWidget();
            m_shown.insert(r, row);
        }
        const double height = shownRowHeight(r);
        row->setGeometry(x, int(m_rowTop[r]) - scrollY, int(std::ceil(rowWidth)),
                         int(std::ceil(height + GridModel::gridGap)));
        bindRow(row, r);
        // The row being resized and the one whose edge is hovered lie above
        // the next row, so the handle in the gap stays reachable.
        if (fresh || m_resizingRow == r)
            row->raise();
        row->show();
    }

    layoutHeaders();
    const bool addRow = m_grid.canEditStructure();
    m_addRow->setVisible(addRow);
    if (addRow) {
        const QSize hint = m_addRow->sizeHint();
        const double total = m_grid.totalGridWidth(m_widths);
        m_addRow->setGeometry(int(x + (total - hint.width()) / 2), int(m_rowsEnd + kAddRowAbove) - scrollY,
                              hint.width(), int(kAddRowHeight));
    }
    m_header->raise();
}

void FlowGridArea::bindRow(FlowGridRow *row, int index)
{
    const bool manual = m_grid.rowHeightOverrides.contains(index);
    row->setRowIndex(index);
    row->setGeometryFor(m_widths, shownRowHeight(index), m_grid.showRowNumbers, manual);
    for (int c = 0; c < m_grid.columnCount(); ++c)
        bindTile(row->tiles()[c], index, c);
}

void FlowGridArea::bindTile(FlowGridTile *tile, int row, int col)
{
    FlowGridCell *editor = tile->editor();
    const CellIndex cell{row, col};
    if (editor->cell() != cell)
        m_registry.unregisterEditor(editor, editor->cell());
    editor->setCell(cell);
    m_registry.registerEditor(editor, cell);
    const bool selection = m_model.isSelectionMode;
    const bool editable = !selection && m_canEditCells && (!m_grid.isCollaborative || m_grid.roleCanEdit);
    m_applying = true;
    editor->setStoredText(m_grid.cellText(row, col), cellFont());
    m_applying = false;
    editor->setEditable(editable);
    if (editor->selectionMode() != selection)
        editor->setSelectionMode(selection);
    tile->setTone(toneFor(cell));
    tile->setCollaboration(m_cursorsByCell.value(cell), m_commentCounts.value(cell));
    tile->onComment = [this, cell] {
        if (onCommentCell)
            onCommentCell(cell);
    };
    if (m_pendingFocus == cell)
        QTimer::singleShot(0, this, [this, cell] { resolvePendingFocus(cell); });
}

FlowGridRow *FlowGridArea::takeRowWidget()
{
    if (!m_pool.isEmpty())
        return m_pool.takeLast();
    auto *row = new FlowGridRow(viewport());
    row->onTileCreated = [this](FlowGridTile *tile) {
        FlowGridCell *editor = tile->editor();
        editor->onGridKeyMove = [this, editor](FlowGridKeyMove move) {
            return handleGridKeyMove(move, editor->cell());
        };
        connect(editor, &FlowGridCell::edited, this, [this, editor] { cellEdited(editor); });
        connect(editor, &FlowGridCell::focused, this, [this, editor] {
            m_model.focusedCell = editor->cell();
            if (m_grid.isCollaborative)
                emit cellFocused(editor->cell());
        });
        connect(editor, &FlowGridCell::contentHeightChanged, this,
                [this, editor](double height) { editorHeight(editor, height); });
        connect(editor, &FlowGridCell::selectionClicked, this,
                [this, editor] { toggleCellSelection(editor->cell()); });
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint &pos) {
            const CellIndex cell = editor->cell();
            if (!editor->selectionMode()) {
                std::unique_ptr<QMenu> menu(editor->createStandardContextMenu(pos));
                menu->exec(editor->mapToGlobal(pos));
                return;
            }
            QMenu menu(editor);
            menu.addAction(QStringLiteral("Select All in Row %1").arg(cell.row + 1), this,
                           [this, cell] { selectAllInRow(cell.row); });
            menu.addAction(QStringLiteral("Select All in Column %1").arg(cell.col + 1), this,
                           [this, cell] { selectAllInColumn(cell.col); });
            if (!m_grid.selection.isEmpty()) {
                menu.addSeparator();
                menu.addAction(QStringLiteral("Clear All Selections"), this, [this] { clearSelection(); });
            }
            menu.exec(editor->mapToGlobal(pos));
        });
    };
    row->onFitRow = [this](int index) { fitRow(index); };
    row->onResetAllRowHeights = [this] { resetAllRowHeights(); };
    row->hasManualHeights = [this] { return !m_grid.rowHeightOverrides.isEmpty(); };
    FlowRowResizeHandle *handle = row->resizeHandle();
    connect(handle, &FlowRowResizeHandle::dragStarted, this, [this, row] {
        m_resizingRow = row->rowIndex();
        m_rowResizeBase = m_grid.effectiveRowHeight(row->rowIndex());
    });
    connect(handle, &FlowRowResizeHandle::dragged, this, [this](double dy) {
        if (!m_resizingRow)
            return;
        m_grid.setRowHeight(m_rowResizeBase + dy, *m_resizingRow);
        relayout();
        const int row = *m_resizingRow;
        if (row < m_rowTop.size())
            showSizeBadge(m_grid.effectiveRowHeight(row),
                          QPoint(int(GridModel::gridHorizontalMargin + m_grid.rowNumberWidth() + 10)
                                     - horizontalScrollBar()->value(),
                                 int(m_rowTop[row] + m_grid.effectiveRowHeight(row)) - verticalScrollBar()->value()
                                     - 8));
    });
    connect(handle, &FlowRowResizeHandle::dragEnded, this, [this] {
        m_resizingRow.reset();
        persistRowHeights();
        fadeSizeBadge(false);
        relayout();
    });
    connect(handle, &FlowRowResizeHandle::fitRequested, this, [this, row] { fitRow(row->rowIndex()); });
    return row;
}

void FlowGridArea::releaseRow(int index)
{
    FlowGridRow *row = m_shown.take(index);
    if (!row)
        return;
    // A row being dragged keeps its widget, so the drag is not cut off.
    if (row->resizeHandle()->isDragging()) {
        m_shown.insert(index, row);
        return;
    }
    for (FlowGridTile *tile : row->tiles()) {
        FlowGridCell *editor = tile->editor();
        // Focus leaves with the row; the text is already in the flow.
        if (editor->hasFocus())
            setFocus(Qt::OtherFocusReason);
        m_registry.unregisterEditor(editor, editor->cell());
        editor->setCell(CellIndex{-1, -1});
    }
    row->hide();
    m_pool.append(row);
}

void FlowGridArea::rebuildHeaders()
{
    const int columns = m_grid.columnCount();
    while (m_headerCells.size() > columns) {
        delete m_headerCells.takeLast();
        delete m_columnHandles.takeLast();
    }
    while (m_headerCells.size() < columns) {
        auto *cell = new FlowGridHeaderCell(m_header);
        cell->onRenameRequested = [this](int index) { beginRenaming(index); };
        cell->onCommit = [this](int) { commitHeaderEdit(); };
        cell->onCancel = [this](int) { cancelHeaderEdit(); };
        cell->onMenuRequested = [this](int index, QWidget *anchor, QPoint pos) { showColumnMenu(index, anchor, pos); };
        m_headerCells.append(cell);
        auto *handle = new FlowColumnResizeHandle(int(m_columnHandles.size()), m_header);
        connect(handle, &FlowColumnResizeHandle::dragStarted, this, [this](int column) {
            m_grid.beginResize(column, m_widths);
            if (FlowGridHeaderCell *header = headerCell(column))
                header->setResizing(true);
        });
        connect(handle, &FlowColumnResizeHandle::dragged, this, [this](int column, double dx) {
            m_grid.setWidth(m_grid.resizeBaseWidth + dx, column);
            relayout();
            if (column < m_columnHandles.size()) {
                const QPoint handle = m_columnHandles[column]->geometry().center() + m_header->pos();
                showSizeBadge(column < m_widths.size() ? m_widths[column] : m_grid.effectiveMinCellWidth(),
                              QPoint(handle.x(), int(m_header->y() + kHeaderHeight + 22)));
            }
        });
        connect(handle, &FlowColumnResizeHandle::dragEnded, this, [this](int column) {
            m_grid.endResize();
            persistColumnWidths();
            fadeSizeBadge(false);
            if (FlowGridHeaderCell *header = headerCell(column))
                header->setResizing(false);
            relayout();
            scheduleRowRemeasure();
        });
        connect(handle, &FlowColumnResizeHandle::fitRequested, this, [this](int column) { fitColumn(column); });
        m_columnHandles.append(handle);
    }
    const bool canEdit = m_grid.canEditStructure();
    const QString &format = m_model.editableFlow().format;
    for (int i = 0; i < columns; ++i) {
        const bool negative = FlowSpeechSide::of(m_grid.segments[i], i, format) == FlowSpeechSide::neg;
        m_headerCells[i]->setColumn(i, m_grid.segments[i],
                                    negative ? FlowHeaderTone::negative() : FlowHeaderTone::affirmative(), canEdit);
        m_headerCells[i]->show();
        m_columnHandles[i]->show();
    }
    m_addColumn->setVisible(m_grid.canAddColumn());
    m_addColumn->setColumnCount(columns);
}

void FlowGridArea::layoutHeaders()
{
    const int scrollX = horizontalScrollBar()->value();
    const int scrollY = verticalScrollBar()->value();
    const double total = m_grid.totalGridWidth(m_widths);
    m_header->setGeometry(int(GridModel::gridHorizontalMargin) - scrollX, int(kTopPadding) - scrollY,
                          int(std::ceil(total)) + 8, int(kHeaderHeight));
    double x = m_grid.showRowNumbers ? GridModel::rowNumberGutter + GridModel::gridGap : 0;
    for (int i = 0; i < m_headerCells.size() && i < m_widths.size(); ++i) {
        m_headerCells[i]->setGeometry(int(x), 0, int(m_widths[i]), int(kHeaderHeight));
        x += m_widths[i];
        m_columnHandles[i]->setGeometry(int(x + GridModel::gridGap / 2 - 5.5), 0, 11, int(kHeaderHeight));
        m_columnHandles[i]->raise();
        x += GridModel::gridGap;
    }
    m_addColumn->move(int(x), 0);
}

void FlowGridArea::showSizeBadge(double size, QPoint at)
{
    m_sizeBadge->setText(QStringLiteral("%1 pt").arg(std::lround(size)));
    m_sizeBadge->adjustSize();
    m_sizeBadge->move(at.x() - m_sizeBadge->width() / 2, at.y() - m_sizeBadge->height() / 2);
    m_sizeBadge->raise();
    fadeSizeBadge(true);
}

void FlowGridArea::fadeSizeBadge(bool shown)
{
    if (shown && m_sizeBadge->isHidden()) {
        m_badgeFade->jumpTo(0.0); // from clear, not from the effect's resting opacity
        m_sizeBadge->show();
    }
    m_badgeFade->animateTo(shown ? 1.0 : 0.0);
    if (!shown && m_badgeFade->value() <= 0.0) // never got to show: nothing to fade
        m_sizeBadge->hide();
}

// MARK: Edits

void FlowGridArea::cellEdited(FlowGridCell *editor)
{
    if (m_applying)
        return;
    const int row = editor->row();
    const int col = editor->col();
    if (row < 0 || col < 0 || row >= m_grid.rowCount())
        return; // the row went away meanwhile
    const QString text = editor->storedText();
    QStringList &cells = m_grid.grid[row];
    while (cells.size() <= col)
        cells.append(QString());
    cells[col] = text;
    writeCell(row, col, text);
    emit cellChanged(row, col, text);
}

void FlowGridArea::writeCell(int row, int col, const QString &text)
{
    if (cellWriter)
        cellWriter(row, col, text);
    else
        m_model.setCell(row, col, text);
}

void FlowGridArea::editorHeight(FlowGridCell *editor, double height)
{
    if (editor->row() < 0 || editor->col() >= m_grid.columnCount())
        return;
    const int row = editor->row();
    const double before = shownRowHeight(row);
    if (!m_grid.applyMeasuredCellHeight(height, row, editor->col(), m_registry))
        return;
    // Rows settle their first measures directly; a row the user is typing
    // in eases to its new height. The layout follows on the next turn,
    // never inside the pass that reported the height.
    if (!editor->hasFocus()) {
        scheduleRelayout();
        return;
    }
    QHash<int, double> from = m_heightEase->value() < 1.0 ? m_heightsFrom : QHash<int, double>();
    for (auto it = from.begin(); it != from.end(); ++it)
        it.value() = shownRowHeight(it.key());
    from.insert(row, before);
    m_heightsFrom = from;
    m_heightEase->jumpTo(0.0);
    m_heightEase->animateTo(1.0, motion::Curve::easeInOut(0.15));
    scheduleRelayout();
}

double FlowGridArea::shownRowHeight(int row) const
{
    const double target = m_grid.effectiveRowHeight(row);
    const double t = m_heightEase ? m_heightEase->value() : 1.0;
    const auto from = m_heightsFrom.constFind(row);
    if (t >= 1.0 || from == m_heightsFrom.cend())
        return target;
    return *from + (target - *from) * t;
}

void FlowGridArea::easeWidths(const motion::Curve &curve, const std::function<void()> &change)
{
    const QList<double> from = m_widths; // as drawn now, mid-ease or not
    change();
    m_widthsFrom = from;
    m_widthEase->jumpTo(0.0);
    m_widthEase->animateTo(1.0, curve);
    relayout();
}

void FlowGridArea::easeRowHeights(const QList<int> &rows, const motion::Curve &curve,
                                  const std::function<void()> &change)
{
    QHash<int, double> from;
    if (m_heightEase->value() < 1.0) // rows still easing go on from where they are
        for (auto it = m_heightsFrom.cbegin(); it != m_heightsFrom.cend(); ++it)
            from.insert(it.key(), shownRowHeight(it.key()));
    for (int row : rows)
        from.insert(row, shownRowHeight(row));
    change();
    m_heightsFrom = from;
    m_heightEase->jumpTo(0.0);
    m_heightEase->animateTo(1.0, curve);
    relayout();
}

void FlowGridArea::scheduleRelayout()
{
    if (m_relayoutQueued)
        return;
    m_relayoutQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_relayoutQueued = false;
        relayout();
    });
}

void FlowGridArea::scheduleRowRemeasure()
{
    if (m_shownOnce)
        m_remeasure.start();
}

void FlowGridArea::addRow()
{
    if (m_grid.rowCount() >= GridModel::maxRows || !m_grid.canEditStructure())
        return;
    const int row = m_grid.rowCount();
    writeCell(row, std::max(0, m_grid.columnCount() - 1), QString());
    refresh();
    m_grid.rowHeights.insert(row, m_grid.minCellHeight());
    relayout();
}

// MARK: Columns

void FlowGridArea::applyColumnChange()
{
    // The grid's own state is already in step; observers of the editor
    // see titles, rows, widths and selection changed together.
    m_registry.prune(m_grid.rowCount(), m_grid.columnCount());
    m_model.selectedCells = m_grid.selection;
    rebuildHeaders();
    relayout();
    m_model.setColumns(m_grid.segments, m_grid.grid);
    refresh();
}

void FlowGridArea::insertColumn(int position)
{
    if (!m_grid.insertColumn(position))
        return;
    persistColumnWidths();
    position = std::clamp(position, 0, m_grid.columnCount() - 1);
    if (m_editingHeader && *m_editingHeader >= position)
        cancelHeaderEdit();
    applyColumnChange();
    beginRenaming(position);
}

void FlowGridArea::deleteColumn(int index)
{
    if (m_editingHeader == index)
        cancelHeaderEdit();
    if (!m_grid.deleteColumn(index))
        return;
    persistColumnWidths();
    if (m_editingHeader && *m_editingHeader > index)
        cancelHeaderEdit();
    applyColumnChange();
}

void FlowGridArea::beginRenaming(int index)
{
    if (!m_grid.canEditStructure() || index < 0 || index >= m_grid.columnCount())
        return;
    if (m_editingHeader && *m_editingHeader != index)
        if (FlowGridHeaderCell *other = headerCell(*m_editingHeader))
            other->endEditing();
    m_editingHeader = index;
    m_headerCells[index]->beginEditing(m_grid.segments[index]);
}

void FlowGridArea::commitHeaderEdit()
{
    if (!m_editingHeader)
        return;
    const int index = *m_editingHeader;
    FlowGridHeaderCell *header = headerCell(index);
    const QString draft = header ? header->draft() : QString();
    m_editingHeader.reset();
    if (header)
        header->endEditing();
    if (m_grid.renameColumn(index, draft))
        applyColumnChange();
}

void FlowGridArea::cancelHeaderEdit()
{
    if (!m_editingHeader)
        return;
    FlowGridHeaderCell *header = headerCell(*m_editingHeader);
    m_editingHeader.reset();
    if (header)
        header->endEditing();
}

void FlowGridArea::showColumnMenu(int index, QWidget *anchor, QPoint globalPos)
{
    QMenu menu(anchor);
    const bool canEdit = m_grid.canEditStructure();
    if (canEdit) {
        menu.addAction(QStringLiteral("Rename Column…"), this, [this, index] { beginRenaming(index); });
        menu.addSeparator();
        QAction *left = menu.addAction(QStringLiteral("Insert Column Left"), this, [this, index] { insertColumn(index); });
        QAction *right =
            menu.addAction(QStringLiteral("Insert Column Right"), this, [this, index] { insertColumn(index + 1); });
        left->setEnabled(m_grid.canAddColumn());
        right->setEnabled(m_grid.canAddColumn());
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("Fit Column to Content"), this, [this, index] { fitColumn(index); });
    menu.addAction(QStringLiteral("Reset Column Width"), this, [this, index] { resetWidth(index); });
    menu.addAction(QStringLiteral("Reset All Widths"), this, [this] { resetAllWidths(); });
    if (canEdit) {
        menu.addSeparator();
        QAction *remove =
            menu.addAction(QStringLiteral("Delete Column"), this, [this, index] { deleteColumn(index); });
        remove->setEnabled(m_grid.columnCount() >= 2);
    }
    menu.exec(globalPos);
}

// MARK: Widths and heights

void FlowGridArea::fitColumn(int index)
{
    if (index < 0 || index >= m_grid.columnCount())
        return;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
    double need = QFontMetricsF(headerTitleFont()).horizontalAdvance(m_grid.segments[index].toUpper()) + 26;
    const QFontMetricsF metrics(cellFont());
    for (const QStringList &row : std::as_const(m_grid.grid)) {
        if (row.size() <= index)
            continue;
        const QString plain = rtfToPlainText(row[index]);
        if (plain.trimmed().isEmpty())
            continue;
        for (const QString &line : plain.split(lineBreaks, Qt::SkipEmptyParts))
            need = std::max(need, metrics.horizontalAdvance(line));
    }
    easeWidths(motion::Curve::easeOut(0.18), [&] { setColumnWidth(GridModel::fittedWidth(need), index); });
}

void FlowGridArea::resetWidth(int index)
{
    easeWidths(motion::Curve::easeOut(0.18), [&] { setColumnWidth(std::nullopt, index); });
}

void FlowGridArea::resetAllWidths()
{
    easeWidths(motion::Curve::easeOut(0.2), [&] {
        m_grid.columnWidths.clear();
        persistColumnWidths();
        relayout();
    });
}

void FlowGridArea::setColumnWidth(std::optional<double> width, int index)
{
    m_grid.setWidth(width, index);
    persistColumnWidths();
    relayout();
}

void FlowGridArea::fitRow(int row)
{
    if (row < 0 || row >= m_grid.rowCount())
        return;
    easeRowHeights({row}, motion::Curve::easeOut(0.18), [&] {
        m_grid.rowHeightOverrides.remove(row);
        persistRowHeights();
        m_grid.updateRowHeight(row, m_grid.measuringWidths(), measurer());
        relayout();
    });
}

void FlowGridArea::resetAllRowHeights()
{
    easeRowHeights(m_grid.rowHeightOverrides.keys(), motion::Curve::easeOut(0.2), [&] {
        m_grid.rowHeightOverrides.clear();
        persistRowHeights();
        relayout();
    });
}

void FlowGridArea::setRowHeight(std::optional<double> height, int row)
{
    m_grid.setRowHeight(height, row);
    persistRowHeights();
    relayout();
}

void FlowGridArea::loadStoredLayout()
{
    if (m_layoutFlowID.isNull())
        return;
    // Padding to the column count leaves flexible entries: still "no widths".
    const bool holdsWidths = std::any_of(m_grid.columnWidths.cbegin(), m_grid.columnWidths.cend(),
                                         [](const auto &width) { return width.has_value(); });
    if (!holdsWidths) {
        const ColumnWidths stored = FlowColumnLayoutStore::widths(m_layoutFlowID);
        if (!stored.isEmpty())
            m_grid.columnWidths = GridModel::padded(stored, m_grid.columnCount());
    }
    if (m_grid.rowHeightOverrides.isEmpty()) {
        const int rows = m_grid.rowCount();
        m_grid.rowHeightOverrides = FlowColumnLayoutStore::rowHeights(m_layoutFlowID);
        m_grid.rowHeightOverrides.removeIf([rows](const auto &entry) { return entry.key() >= rows; });
    }
}

void FlowGridArea::persistColumnWidths()
{
    if (!m_layoutFlowID.isNull())
        FlowColumnLayoutStore::save(m_grid.columnWidths, m_layoutFlowID);
}

void FlowGridArea::persistRowHeights()
{
    if (!m_layoutFlowID.isNull())
        FlowColumnLayoutStore::saveRowHeights(m_grid.rowHeightOverrides, m_layoutFlowID);
}

double FlowGridArea::measure(const QString &cell, double width) const
{
    const QFont font = cellFont();
    // An oversized cell is shown (and so measured) as its plain preview.
    const QString plain = rtfToPlainText(cell);
    if (GridModel::isOversizedCell(plain))
        return measure(GridModel::oversizedCellPreview(plain), width);
    auto measureNow = [&] {
        if (auto rich = rtfToAttributedString(cell)) {
            auto document = rich->toTextDocument();
            document->setDocumentMargin(0);
            document->setTextWidth(width);
            return std::ceil(document->size().height());
        }
        const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap, cell);
        return std::ceil(bounds.height());
    };
    if (cell.size() * 3 > kMaxCachedMeasure && cell.toUtf8().size() > kMaxCachedMeasure)
        return measureNow();
    // Shared by every grid: the same text at the same width and font is laid
    // out once.
    static QCache<QString, double> cache(8 * 1024 * 1024);
    const QString family = font.family();
    const QString key = QString::number(width) + QLatin1Char('|') + QString::number(font.pointSizeF())
        + QLatin1Char('|') + QString::number(family.size()) + QLatin1Char('|') + family + QLatin1Char('|') + cell;
    if (const double *hit = cache.object(key))
        return *hit;
    const double height = measureNow();
    cache.insert(key, new double(height), std::max<qsizetype>(1, 2 * key.size()));
    return height;
}

GridModel::Measure FlowGridArea::estimator() const
{
    const QFontMetricsF metrics(cellFont());
    const double charWidth = std::max(1.0, metrics.averageCharWidth());
    const double lineHeight = metrics.lineSpacing();
    return [charWidth, lineHeight](const QString &cell, double width) {
        const QString plain = isRichCellString(cell) ? rtfToPlainText(cell) : cell;
        const double perLine = std::max(1.0, std::floor(width / charWidth));
        double lines = 0;
        for (const QStringView paragraph : QStringView(plain).split(QLatin1Char('\n')))
            lines += std::max(1.0, std::ceil(double(paragraph.size()) / perLine));
        return std::ceil(lines * lineHeight);
    };
}

GridModel::Measure FlowGridArea::measurer() const
{
    return [this](const QString &cell, double width) { return measure(cell, width); };
}

QFont FlowGridArea::cellFont() const
{
    return FontSettings::shared().textFont();
}

// MARK: Selection

FlowTileTone FlowGridArea::toneFor(const CellIndex &cell) const
{
    if (m_model.isSelectionMode && m_grid.selection.contains(cell))
        return FlowTileTone::selected;
    if (m_currentFind == cell)
        return FlowTileTone::findCurrent;
    if (m_findMatches.contains(cell))
        return FlowTileTone::findMatch;
    return FlowTileTone::normal;
}

void FlowGridArea::syncSelectionToModel()
{
    m_model.selectedCells = m_grid.selection;
    for (auto it = m_shown.constBegin(); it != m_shown.constEnd(); ++it)
        for (int c = 0; c < it.value()->shownColumns(); ++c)
            it.value()->tiles()[c]->setTone(toneFor(CellIndex{it.key(), c}));
    emit m_model.changed();
}

void FlowGridArea::toggleCellSelection(const CellIndex &cell)
{
    m_grid.toggleCellSelection(cell);
    syncSelectionToModel();
}

void FlowGridArea::selectAllInRow(int row)
{
    m_grid.selectAllInRow(row);
    syncSelectionToModel();
}

void FlowGridArea::selectAllInColumn(int col)
{
    m_grid.selectAllInColumn(col);
    syncSelectionToModel();
}

void FlowGridArea::clearSelection()
{
    m_grid.clearSelection();
    syncSelectionToModel();
}

// MARK: Keyboard and focus

bool FlowGridArea::handleGridKeyMove(FlowGridKeyMove move, const CellIndex &from)
{
    bool appendsRow = false;
    const auto destination = m_grid.destination(from, move, &appendsRow);
    if (!destination)
        return false;
    flush();
    if (appendsRow) {
        writeCell(m_grid.rowCount(), std::max(0, m_grid.columnCount() - 1), QString());
        refresh();
    }
    focusCell(*destination);
    return true;
}

void FlowGridArea::focusCell(const CellIndex &cell)
{
    auto *editor = m_registry.editorAs<FlowGridCell>(cell);
    if (editor && editor->cell() == cell && editor->isVisible()) {
        scrollToRow(cell.row);
        editor->placeCaretAtEnd();
        return;
    }
    m_pendingFocus = cell;
    scrollToRow(cell.row, motion::Curve::easeOut(0.18));
    // Given up if the cell's editor never appears.
    QTimer::singleShot(600, this, [this, cell] {
        if (m_pendingFocus == cell)
            resolvePendingFocus(cell);
    });
}

void FlowGridArea::resolvePendingFocus(const CellIndex &cell)
{
    if (m_pendingFocus != cell)
        return;
    m_pendingFocus.reset();
    auto *editor = m_registry.editorAs<FlowGridCell>(cell);
    if (editor && editor->cell() == cell)
        editor->placeCaretAtEnd();
}

int FlowGridArea::scrollValueShowing(int row) const
{
    const int top = int(m_rowTop[row]);
    const int bottom = int(m_rowTop[row] + m_grid.effectiveRowHeight(row));
    const QScrollBar *bar = verticalScrollBar();
    int value = bar->value();
    if (top < value)
        value = top - int(GridModel::gridGap);
    else if (bottom > value + viewport()->height())
        value = bottom - viewport()->height() + int(GridModel::gridGap);
    return std::clamp(value, bar->minimum(), bar->maximum());
}

void FlowGridArea::scrollToRow(int row)
{
    if (row < 0 || row >= m_rowTop.size()) {
        layoutRows();
        return;
    }
    m_scrollY->jumpTo(verticalScrollBar()->value()); // a running scroll stops here
    const int value = scrollValueShowing(row);
    if (value != verticalScrollBar()->value())
        verticalScrollBar()->setValue(value);
    else
        layoutRows();
}

void FlowGridArea::scrollToRow(int row, const motion::Curve &curve)
{
    if (row < 0 || row >= m_rowTop.size()) {
        layoutRows();
        return;
    }
    const int value = scrollValueShowing(row);
    if (value == verticalScrollBar()->value()) {
        layoutRows();
        return;
    }
    m_scrollY->jumpTo(verticalScrollBar()->value());
    m_scrollY->animateTo(value, curve);
}

bool FlowGridArea::isScrollAnimating() const
{
    return m_scrollX->running() || m_scrollY->running();
}

// MARK: Events

void FlowGridArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void FlowGridArea::scrollContentsBy(int, int)
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    layoutRows();
    m_inLayout = false;
}

void FlowGridArea::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    loadStoredLayout();
    relayout();
    // Laying out every cell of a 5,000-row flow takes seconds: the rows get
    // an estimate now and are measured as they come near the viewport.
    m_grid.updateAllRowHeights(m_widths, estimator());
    relayout();
}

void FlowGridArea::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    m_remeasure.stop();
}

bool FlowGridArea::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace qs
