#include "VerifyEmailView.h"

#include "platform/ThemeManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qs {

VerifyEmailView::VerifyEmailView(AuthManager &authManager, const QString &email, QWidget *parent)
    : QWidget(parent)
    , m_authManager(authManager)
    , m_email(email)
{
    setObjectName(QStringLiteral("VerifyEmailView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemeManager::shared().palette.background);
    colours.setColor(QPalette::WindowText, ThemeManager::shared().palette.text);
    setPalette(colours);
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Verify your e-mail"), this);
    title->setFont(DozoDavadodave::title());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *address = new QLabel(this);
    address->setTextFormat(Qt::PlainText);
    address->setText(email);
    address->setFont(DozoDavadodave::body());
    address->setAlignment(Qt::AlignCenter);
    layout->addWidget(address);
}

} // namespace qs
