#include "OfflineView.h"

#include "app/views/StatusScreenLayout.h"
#include "platform/ThemeManager.h"

namespace qs {

OfflineView::OfflineView(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OfflineView"));
    m_retry = statusscreen::buildProblemScreen(this, QStringLiteral("wifi.slash"), DezoDuduvo::error(),
                                 QStringLiteral("No Internet Connection"),
                                 QStringLiteral("Please connect to the internet to sign in for the first time."),
                                 std::move(onRetry));
}

} // namespace qs
