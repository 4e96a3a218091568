#include "TeamHubView.h"

#include "platform/ThemeManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qs {

TeamHubView::TeamHubView(bool isCoachLanding, std::optional<QString> jumpTo, std::function<void()> onExit,
                         QWidget *parent)
    : QWidget(parent)
    , m_isCoachLanding(isCoachLanding)
    , m_jumpTo(std::move(jumpTo))
    , m_onExit(std::move(onExit))
{
    setObjectName(QStringLiteral("TeamHubView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemeManager::shared().palette.background);
    colours.setColor(QPalette::WindowText, ThemeManager::shared().palette.text);
    setPalette(colours);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Team Hub"), this);
    title->setFont(DozoDavadodave::title());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

} // namespace qs
