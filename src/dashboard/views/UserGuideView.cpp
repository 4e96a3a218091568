#include "UserGuideView.h"

#include "platform/views/FlowEmptyState.h"

#include <QVBoxLayout>

namespace qs {

UserGuideView::UserGuideView(std::function<void()> onReplayTour, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DashboardPage_Guide"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FlowEmptyState(QStringLiteral("book"), QStringLiteral("Support"),
                                         QStringLiteral("Take the welcome tour again to see what Quillstone offers."),
                                         QStringLiteral("Replay the welcome tour"), std::move(onReplayTour), this));
}

} // namespace qs
