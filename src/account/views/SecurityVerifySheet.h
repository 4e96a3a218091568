#pragma once

#include "account/SignInStates.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qs {

class AuthManager;

// The device-check sheet over the sign-in page: a dimmed backdrop and a
// 430-point panel asking for the e-mailed 8-character code.
class SecurityVerifySheet : public QWidget {
    Q_OBJECT
public:
    SecurityVerifySheet(AuthManager &authManager, const QString &email, const QString &password, bool persistSession,
                        QWidget *parent = nullptr);

    SecurityVerifyState &state() { return *m_state; }

signals:
    void done();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();

    SecurityVerifyState *m_state;
    QLineEdit *m_code;
    QLabel *m_message;
    QPushButton *m_resend;
    QPushButton *m_verify;
};

} // namespace qs
