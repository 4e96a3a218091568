#pragma once

#include <QWidget>

namespace qs {

class AuthManager;

// The signed-out screen. Sign-in and registration build on it.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(AuthManager &authManager, QWidget *parent = nullptr);

private:
    AuthManager &m_authManager;
};

} // namespace qs
