#pragma once

#include "account/SignInStates.h"
#include "account/views/EmailCodeCard.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qs {

class AuthManager;

// Asks the signed-in user to verify `email` before the application opens.
class VerifyEmailView : public QWidget {
    Q_OBJECT
public:
    VerifyEmailView(AuthManager &authManager, const QString &email, QWidget *parent = nullptr);

    QString email() const { return m_email; }
    VerifyEmailState &state() { return *m_state; }

private:
    void render();

    AuthManager &m_authManager;
    QString m_email;
    VerifyEmailState *m_state;
    EmailCodeCard m_card;
};

} // namespace qs
