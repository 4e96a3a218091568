// The flow grid at its limit, 5,000 rows of 16 columns, offscreen: opening
// the flow in the editor, scrolling it page by page to the bottom, and a
// keystroke in a cell until it is painted; beside Qt's own virtualised table
// (QTableView over the same texts) and a bare QTextEdit, measured in the
// same run. Also the resident memory each open adds, with 300 and with 5,000
// rows, to show it follows the rows shown rather than the rows held.

#include "BenchSupport.h"

#include "../tests/flow/StubEditorServices.h"

#include "flow/FlowEditorScheduler.h"
#include "flow/views/CellTextEditor.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowView.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>

using namespace qs;
using namespace qs::bench;

namespace {

SavedFlow gridFlow(int rows, int columns)
{
    Words words(5);
    SavedFlow flow;
    flow.name = QStringLiteral("Bench");
    flow.format = QStringLiteral("PF");
    QStringList segments;
    for (int c = 0; c < columns; ++c)
        segments.append(QStringLiteral("Speech %1").arg(c + 1));
    flow.customSegments = segments;
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(words.words(words.between(4, 16)));
        flow.flowData.append(row);
    }
    return flow;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

std::unique_ptr<FlowView> openFlow(const SavedFlow &flow)
{
    auto view = std::make_unique<FlowView>(
        flow, [](const SavedFlow &) {},
        test::stubEditorServices([](const SavedFlow &, std::optional<QString>, bool,
                                    FlowEditorServices::SaveCompletion done) { done(true, std::nullopt); }),
        std::make_shared<QtFlowEditorScheduler>(qApp));
    view->resize(1600, 1000);
    view->show();
    view->repaint();
    settle();
    return view;
}

std::unique_ptr<QTableView> openTable(QStandardItemModel &model)
{
    auto table = std::make_unique<QTableView>();
    table->setModel(&model);
    table->setWordWrap(true);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->resize(1600, 1000);
    table->show();
    table->repaint();
    settle();
    return table;
}

// Scrolls a page at a time to the bottom, painting each page; returns the
// seconds per page.
std::vector<double> scrollToBottom(QAbstractScrollArea *area)
{
    std::vector<double> perPage;
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(0);
    settle();
    while (bar->value() < bar->maximum()) {
        const auto start = std::chrono::steady_clock::now();
        bar->setValue(bar->value() + area->viewport()->height());
        area->viewport()->repaint();
        const auto end = std::chrono::steady_clock::now();
        perPage.push_back(std::chrono::duration<double>(end - start).count());
    }
    return perPage;
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(p * double(samples.size())))];
}

// One typed character until the widget holding it has painted.
double keystroke(QWidget *target, QWidget *painted)
{
    const auto start = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(target, &release);
    painted->repaint();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHome home;
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    // Memory first, before anything else grows the heap.
    {
        const SavedFlow small = gridFlow(300, 16);
        const double before = residentMiB();
        auto view = openFlow(small);
        scrollToBottom(view->mainContent()->grid());
        const double with300 = residentMiB() - before;
        view.reset();
        settle();
        const SavedFlow large = gridFlow(5000, 16);
        const double beforeLarge = residentMiB();
        auto big = openFlow(large);
        scrollToBottom(big->mainContent()->grid());
        const double with5000 = residentMiB() - beforeLarge;
        std::printf("resident memory added by opening and scrolling the grid (VmRSS)\n");
        std::printf("  %-58s %10.1f MiB\n", "300 rows x 16", with300);
        std::printf("  %-58s %10.1f MiB\n", "5,000 rows x 16", with5000);
        std::printf("  %-58s %10d\n", "row widgets alive with 5,000 rows", big->mainContent()->grid()->rowWidgetCount());
    }

    const SavedFlow flow = gridFlow(5000, 16);
    QStandardItemModel model(5000, 16);
    for (int r = 0; r < 5000; ++r)
        for (int c = 0; c < 16; ++c)
            model.setItem(r, c, new QStandardItem(flow.flowData[r][c]));

    // Opening.
    std::unique_ptr<FlowView> view;
    std::unique_ptr<QTableView> table;
    const auto open = interleavedMedians(
        {{QStringLiteral("open the flow in the grid"), [&] { view = openFlow(flow); }, [&] { view.reset(); settle(); }},
         {QStringLiteral("QTableView over the same texts"), [&] { table = openTable(model); },
          [&] { table.reset(); settle(); }}},
        rounds);
    std::printf("open, 5,000 x 16\n");
    printTime(QStringLiteral("open the flow in the grid"), open[0]);
    printTime(QStringLiteral("QTableView over the same texts"), open[1]);
    printRatio(QStringLiteral("open vs QTableView"), open[0], open[1], QStringLiteral("<= 300 ms"));

    // Scrolling to the bottom, a page at a time.
    view = openFlow(flow);
    table = openTable(model);
    const std::vector<double> ours = scrollToBottom(view->mainContent()->grid());
    const std::vector<double> theirs = scrollToBottom(table.get());
    std::printf("scroll to the bottom, per page (%zu pages of %d px; %zu pages of %d px)\n", ours.size(),
                view->mainContent()->grid()->viewport()->height(), theirs.size(), table->viewport()->height());
    printTime(QStringLiteral("grid, median"), percentile(ours, 0.5));
    printTime(QStringLiteral("grid, 99th percentile"), percentile(ours, 0.99));
    printTime(QStringLiteral("QTableView, median"), percentile(theirs, 0.5));
    printRatio(QStringLiteral("page of scrolling vs QTableView"), percentile(ours, 0.5), percentile(theirs, 0.5),
               QStringLiteral("<= 16 ms"));

    // A keystroke in a cell near the bottom until its tile is painted.
    FlowGridArea *grid = view->mainContent()->grid();
    FlowGridCell *cell = grid->cell(4999, 8);
    if (!cell) {
        std::printf("no cell on screen at the bottom\n");
        return 1;
    }
    cell->setFocus();
    cell->moveCursor(QTextCursor::End);
    QTextEdit plain;
    plain.setPlainText(flow.flowData[4999][8]);
    plain.resize(cell->size());
    plain.show();
    plain.moveCursor(QTextCursor::End);
    settle();
    std::vector<double> typed, reference;
    for (int i = 0; i < 40 * rounds; ++i) {
        if (i % 2 == 0) {
            typed.push_back(keystroke(cell, cell->parentWidget()));
            reference.push_back(keystroke(&plain, &plain));
        } else {
            reference.push_back(keystroke(&plain, &plain));
            typed.push_back(keystroke(cell, cell->parentWidget()));
        }
        settle();
    }
    std::printf("keystroke in a cell of the 5,000th row, painted (%zu keys)\n", typed.size());
    printTime(QStringLiteral("grid cell, median"), percentile(typed, 0.5));
    printTime(QStringLiteral("grid cell, 99th percentile"), percentile(typed, 0.99));
    printTime(QStringLiteral("bare QTextEdit, median"), percentile(reference, 0.5));
    printRatio(QStringLiteral("keystroke vs bare QTextEdit"), percentile(typed, 0.5), percentile(reference, 0.5),
               QStringLiteral("<= 8 ms median, <= 16 ms p99"));
    return 0;
}
