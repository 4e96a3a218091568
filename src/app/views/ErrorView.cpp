#include "ErrorView.h"

#include "app/views/StatusScreenLayout.h"
#include "platform/ThemeManager.h"

namespace qs {

ErrorView::ErrorView(const QString &message, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ErrorView"));
    m_retry = statusscreen::buildProblemScreen(this, QStringLiteral("exclamationmark.triangle"), DezoDuduvo::warning(),
                                 QStringLiteral("Authentication Error"), message, std::move(onRetry));
}

} // namespace qs
