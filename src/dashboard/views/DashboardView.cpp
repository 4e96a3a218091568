#include "DashboardView.h"

#include "platform/ThemeManager.h"
#include "platform/views/FlowEmptyState.h"

#include <QVBoxLayout>

namespace qs {

DashboardView::DashboardView(FlowAction onFileSelect, TemplateAction onTemplateSelect, FlowAction onNewFlowCreated,
                             AuthManager &authManager, QWidget *parent)
    : QWidget(parent)
    , m_onFileSelect(std::move(onFileSelect))
    , m_onTemplateSelect(std::move(onTemplateSelect))
    , m_onNewFlowCreated(std::move(onNewFlowCreated))
    , m_authManager(authManager)
{
    setObjectName(QStringLiteral("DashboardView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemeManager::shared().palette.background);
    setPalette(colours);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new FlowEmptyState(QStringLiteral("doc.text"), QStringLiteral("Your Ziris"),
                                         QStringLiteral("Start a new flow from a blank template."),
                                         QStringLiteral("New Ziri"),
                                         [this] {
                                             if (m_onTemplateSelect)
                                                 m_onTemplateSelect(QStringLiteral("blank"));
                                         },
                                         this));
}

void DashboardView::forgetSessionTabState() {}

} // namespace qs
