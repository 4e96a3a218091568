#include "WelcomeView.h"

#include "platform/ThemeManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qs {

WelcomeView::WelcomeView(AuthManager &authManager, QWidget *parent)
    : QWidget(parent)
    , m_authManager(authManager)
{
    setObjectName(QStringLiteral("WelcomeView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemeManager::shared().palette.background);
    colours.setColor(QPalette::WindowText, ThemeManager::shared().palette.text);
    setPalette(colours);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Welcome to Quillstone"), this);
    title->setFont(DozoDavadodave::title());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

} // namespace qs
