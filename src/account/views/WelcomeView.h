#pragma once

#include <QWidget>

namespace qs {

class AuthManager;
class LoginView;
class SignupView;

// The signed-out screen: the sign-in screen or the sign-up screen. A switch
// discards the screen that is left, with all it held.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(AuthManager &authManager, QWidget *parent = nullptr);

    bool showingSignup() const { return m_showingSignup; }
    void setShowingSignup(bool signup);
    LoginView *loginView() const;
    SignupView *signupView() const;

private:
    AuthManager &m_authManager;
    bool m_showingSignup = false;
    QWidget *m_current = nullptr;
};

} // namespace qs
