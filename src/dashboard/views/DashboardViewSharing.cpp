// DashboardView's entry points to the share hub and the join dialog (shown
// by the sheet presenter and the overlay layer), and the file panels of
// import and export.
#include "DashboardView.h"

#include "DashboardOverlayLayer.h"
#include "DashboardPresenters.h"
#include "dashboard/DashboardModel.h"

#include <QDebug>
#include <QFileDialog>

namespace qs {

void DashboardView::presentShareHub()
{
    m_model->flowOps().setShowShareHub(true);
}

void DashboardView::presentJoinFlow()
{
    m_model->presentJoinFlow();
}

QWidget *DashboardView::shareHub() const
{
    return m_sheetPresenter->shareHub();
}

QWidget *DashboardView::shareDialog() const
{
    return m_sheetPresenter->shareSheet();
}

QWidget *DashboardView::joinDialog() const
{
    return m_overlays->overlayWidget(dashboard::Overlay::joinFlow);
}

QWidget *DashboardView::coachInfoPopup() const
{
    return m_overlays->overlayWidget(dashboard::Overlay::coachInfo);
}

void DashboardView::importFlowFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Ziri"), QString(),
                                                      QStringLiteral("Quillstone flows (*.flow)"));
    if (path.isEmpty()) {
        qInfo().noquote() << "❌ Import cancelled";
        return;
    }
    m_model->flowOps().importFlowFile(path);
}

void DashboardView::exportSelectedFlows()
{
    DashboardFlowOps &ops = m_model->flowOps();
    if (!ops.beginExport())
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose Export Folder"));
    if (folder.isEmpty())
        return;
    ops.exportSelectedFlows(folder);
}

} // namespace qs
