#include "WelcomeView.h"

#include "account/views/LoginView.h"
#include "account/views/SignupView.h"

#include <QVBoxLayout>

namespace qs {

WelcomeView::WelcomeView(AuthManager &authManager, QWidget *parent)
    : QWidget(parent)
    , m_authManager(authManager)
{
    setObjectName(QStringLiteral("WelcomeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_showingSignup = true;
    setShowingSignup(false);
}

void WelcomeView::setShowingSignup(bool signup)
{
    if (signup == m_showingSignup && m_current)
        return;
    m_showingSignup = signup;
    // Immediate, no transition.
    if (m_current) {
        layout()->removeWidget(m_current);
        m_current->hide();
        m_current->deleteLater();
    }
    if (signup)
        m_current = new SignupView(m_authManager, [this] { setShowingSignup(false); }, this);
    else
        m_current = new LoginView(m_authManager, [this] { setShowingSignup(true); }, this);
    layout()->addWidget(m_current);
    m_current->show();
}

LoginView *WelcomeView::loginView() const
{
    return qobject_cast<LoginView *>(m_current);
}

SignupView *WelcomeView::signupView() const
{
    return qobject_cast<SignupView *>(m_current);
}

} // namespace qs
