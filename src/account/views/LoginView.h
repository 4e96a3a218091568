#pragma once

#include "account/LoginState.h"
#include "account/views/AuthKit.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace qs {

class AuthManager;
class AuthPageFrame;

// The sign-in screen: the sign-in page, and the pages its route selects.
class LoginView : public QWidget {
    Q_OBJECT
public:
    LoginView(AuthManager &authManager, std::function<void()> onSwitchToSignup, QWidget *parent = nullptr);

    LoginState &state() { return *m_state; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }

private:
    void render();
    void showRoute();
    void riseInPage(QWidget *page);

    LoginState *m_state;
    std::function<void()> m_onSwitchToSignup;
    QStackedLayout *m_pages;
    AuthPageFrame *m_loginPage;
    QWidget *m_otherPage = nullptr;
    LoginState::Route m_shownRoute = LoginState::Route::Login;
    authkit::FormHero m_hero;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLabel *m_error;
    QPushButton *m_appeal;
    QPushButton *m_continue;
    QWidget *m_sheet = nullptr;
};

} // namespace qs
