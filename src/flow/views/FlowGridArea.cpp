#include "flow/views/FlowGridArea.h"

#include "flow/FlowEditorModel.h"
#include "flow/FlowNoteStyle.h"
#include "platform/Fonts.h"
#include "platform/RtfCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace qs {

namespace {

constexpr int kColumnWidth = 236;
constexpr int kMinRowHeight = 76;
constexpr int kRowHeaderWidth = 36;

bool holdsRtf(const QString &text)
{
    return text.contains(QLatin1String("{\\rtf"));
}

QString shownText(const QString &stored)
{
    if (!holdsRtf(stored))
        return stored;
    auto plain = rtf::toPlainText(stored.toUtf8());
    return plain ? *plain : stored;
}

} // namespace

FlowGridCell::FlowGridCell(int row, int col, QWidget *parent) : QPlainTextEdit(parent), m_row(row), m_col(col)
{
    setFrameShape(QFrame::NoFrame);
    setFont(Fonts::system(13));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // Rows are as tall as their tallest cell, never stretched to the viewport.
    setFixedSize(kColumnWidth, kMinRowHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, FlowNoteStyle::cardBackground());
    pal.setColor(QPalette::Text, FlowNoteStyle::textPrimary());
    setPalette(pal);
    document()->setDocumentMargin(8);
}

void FlowGridCell::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit focused(m_row, m_col);
}

FlowGridArea::FlowGridArea(FlowEditorModel &model, FlowCellEditorRegistry &registry, QWidget *parent)
    : QScrollArea(parent), m_model(model), m_registry(registry)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FlowNoteStyle::gridBackground());
    setPalette(pal);
    setAutoFillBackground(true);
}

void FlowGridArea::setSegments(const QStringList &segments)
{
    if (segments == m_segments)
        return;
    m_segments = segments;
    m_rows = -1; // headers changed: rebuild
    refresh();
}

FlowGridCell *FlowGridArea::cell(int row, int col) const
{
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= m_cells[row].size())
        return nullptr;
    return m_cells[row][col];
}

void FlowGridArea::refresh()
{
    const FlowGrid &grid = m_model.editableFlow().flowData;
    int columns = int(m_segments.size());
    for (const QStringList &row : grid)
        columns = std::max(columns, int(row.size()));
    columns = std::max(columns, 1);
    const int rows = int(grid.size());
    if (rows != m_rows || columns != m_columns)
        rebuild(rows, columns);

    m_applying = true;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            FlowGridCell *view = m_cells[r][c];
            const QString stored = c < grid[r].size() ? grid[r][c] : QString();
            const QString shown = shownText(stored);
            if (view->toPlainText() != shown)
                view->setPlainText(shown);
            const bool rich = holdsRtf(stored);
            if (view->isReadOnly() != rich) {
                view->setReadOnly(rich);
                view->setToolTip(rich ? QStringLiteral("Formatted cell") : QString());
            }
        }
    }
    m_applying = false;
}

void FlowGridArea::rebuild(int rows, int columns)
{
    for (const auto &row : m_cells)
        for (FlowGridCell *view : row)
            m_registry.unregisterEditor(view, CellIndex{view->row(), view->col()});
    m_cells.clear();
    m_registry.prune(rows, columns);

    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(true);
    QPalette pal = canvas->palette();
    pal.setColor(QPalette::Window, FlowNoteStyle::gridLine());
    canvas->setPalette(pal);
    auto *layout = new QGridLayout(canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    for (int c = 0; c < columns; ++c) {
        const bool negative = c % 2 == 1;
        auto *header = new QLabel(c < m_segments.size() ? m_segments[c] : QStringLiteral("Column %1").arg(c + 1));
        header->setTextFormat(Qt::PlainText);
        header->setAlignment(Qt::AlignCenter);
        header->setFixedHeight(34);
        header->setFont(Fonts::system(12, QFont::DemiBold));
        const QColor text = negative ? FlowNoteStyle::redHeaderText() : FlowNoteStyle::blueHeaderText();
        const QColor fill = negative ? FlowNoteStyle::redHeaderFill() : FlowNoteStyle::blueHeaderFill();
        header->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; }").arg(text.name(), fill.name()));
        layout->addWidget(header, 0, c + 1);
    }
    auto *corner = new QLabel;
    corner->setFixedWidth(kRowHeaderWidth);
    corner->setAutoFillBackground(true);
    corner->setStyleSheet(QStringLiteral("QLabel { background: %1; }").arg(FlowNoteStyle::gridBackground().name()));
    layout->addWidget(corner, 0, 0);

    for (int r = 0; r < rows; ++r) {
        auto *number = new QLabel(QString::number(r + 1));
        number->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        number->setFixedWidth(kRowHeaderWidth);
        number->setFont(Fonts::system(11));
        number->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding-top: 8px; }")
                                  .arg(FlowNoteStyle::textTertiary().name(), FlowNoteStyle::gridBackground().name()));
        layout->addWidget(number, r + 1, 0);
        QList<FlowGridCell *> rowCells;
        for (int c = 0; c < columns; ++c) {
            auto *view = new FlowGridCell(r, c);
            connect(view, &QPlainTextEdit::textChanged, this, [this, view] { cellEdited(view); });
            connect(view, &FlowGridCell::focused, this, [this](int row, int col) {
                m_model.focusedCell = CellIndex{row, col};
            });
            connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, view,
                    [this, view] { fitRow(view); });
            m_registry.registerEditor(view, CellIndex{r, c});
            layout->addWidget(view, r + 1, c + 1);
            rowCells.append(view);
        }
        m_cells.append(rowCells);
    }

    auto *addRow = new QPushButton(QStringLiteral("+ Add row"));
    addRow->setFlat(true);
    addRow->setCursor(Qt::PointingHandCursor);
    addRow->setFont(Fonts::system(12, QFont::Medium));
    addRow->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; padding: 8px; }"
                                         "QPushButton:hover { background: %3; }")
                              .arg(FlowNoteStyle::textSecondary().name(), FlowNoteStyle::gridBackground().name(),
                                   FlowNoteStyle::softFillHover().name()));
    connect(addRow, &QPushButton::clicked, this, [this] {
        if (m_model.editableFlow().flowData.isEmpty())
            m_model.setCell(0, std::max(0, m_columns - 1), QString());
        else
            m_model.addRow();
    });
    layout->addWidget(addRow, rows + 1, 0, 1, columns + 1);
    layout->setRowStretch(rows + 2, 1);
    auto *filler = new QWidget;
    filler->setAutoFillBackground(true);
    filler->setStyleSheet(QStringLiteral("background: %1;").arg(FlowNoteStyle::gridBackground().name()));
    layout->addWidget(filler, rows + 2, 0, 1, columns + 2);
    layout->setColumnStretch(columns + 1, 1);
    auto *rightFiller = new QWidget;
    rightFiller->setStyleSheet(QStringLiteral("background: %1;").arg(FlowNoteStyle::gridBackground().name()));
    layout->addWidget(rightFiller, 0, columns + 1, rows + 2, 1);

    setWidget(canvas); // deletes the previous canvas and its cells
    m_canvas = canvas;
    m_layout = layout;
    m_rows = rows;
    m_columns = columns;
}

void FlowGridArea::cellEdited(FlowGridCell *view)
{
    if (m_applying || view->isReadOnly())
        return;
    m_model.setCell(view->row(), view->col(), view->toPlainText());
}

void FlowGridArea::fitRow(FlowGridCell *view)
{
    const double content = view->document()->size().height() * QFontMetrics(view->font()).lineSpacing()
        + 2 * view->document()->documentMargin();
    const double tallest = m_registry.setContentHeight(content, CellIndex{view->row(), view->col()}, m_columns);
    const int height = std::max(kMinRowHeight, int(tallest) + 4);
    if (view->row() < m_cells.size())
        for (FlowGridCell *peer : m_cells[view->row()])
            if (peer->height() != height)
                peer->setFixedHeight(height);
}

} // namespace qs
