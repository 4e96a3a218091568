#pragma once

#include <QString>
#include <QWidget>

namespace qs {

class AuthManager;

// Asks the signed-in user to verify `email` before the application opens.
class VerifyEmailView : public QWidget {
    Q_OBJECT
public:
    VerifyEmailView(AuthManager &authManager, const QString &email, QWidget *parent = nullptr);

    QString email() const { return m_email; }

private:
    AuthManager &m_authManager;
    QString m_email;
};

} // namespace qs
