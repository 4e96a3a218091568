#include "flow/views/FlowPrinting.h"

#include "flow/FlowPrintCoordinator.h"
#include "platform/Dispatch.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace qs::FlowPrintCoordinator {

void print(const SavedFlow &flow, const QStringList &segments, QWidget *parent)
{
    if (!dispatch::isMainThread()) {
        QPointer<QWidget> guard(parent);
        const bool hadParent = parent != nullptr;
        dispatch::toMain([flow, segments, guard, hadParent] {
            if (hadParent && !guard)
                return;
            print(flow, segments, guard.data());
        });
        return;
    }
    auto document = buildDocument(flow, segments);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(flow.name);
    printer.setPageMargins(QMarginsF(kPageMargin, kPageMargin, kPageMargin, kPageMargin), QPageLayout::Point);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Ziri"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    document->print(&printer);
}

} // namespace qs::FlowPrintCoordinator
