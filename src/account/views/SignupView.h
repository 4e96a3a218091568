#pragma once

#include "account/PasswordStrength.h"
#include "account/RegistrationStates.h"
#include "account/views/AuthKit.h"
#include "account/views/EmailCodeCard.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace qs {

namespace motion {
class Tween;
}

class AuthHeadline;
class AuthManager;

// The bar and one-word label under the new password.
class PasswordStrengthBar : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthBar(QWidget *parent = nullptr);
    void setPassword(const QString &password);
    PasswordStrength level() const { return m_level; }
    QSize sizeHint() const override { return {200, 22}; }
    // The fill's drawn fraction (easing to the level's) and how far the
    // new label has faded in over the old one.
    qreal shownFill() const;
    qreal labelProgress() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PasswordStrength m_level = PasswordStrength::Weak;
    PasswordStrength m_previousLevel = PasswordStrength::Weak;
    motion::Tween *m_fill = nullptr;
    motion::Tween *m_label = nullptr;
};

// Last registration step: name and accent.
class RegisterProfileSetupView : public QWidget {
    Q_OBJECT
public:
    RegisterProfileSetupView(AuthManager &authManager, const QString &token, std::function<void()> onComplete,
                             QWidget *parent = nullptr);
    ProfileSetupState &state() { return *m_state; }

private:
    void render();

    ProfileSetupState *m_state;
    QLineEdit *m_name;
    QLabel *m_error;
    QPushButton *m_continueForNow;
    QPushButton *m_submit;
    QList<QPushButton *> m_swatches;
};

// The registration code screen; profile setup replaces it once the code is
// accepted.
class RegisterVerifyView : public QWidget {
    Q_OBJECT
public:
    RegisterVerifyView(AuthManager &authManager, const QString &email, const QString &password,
                       const RegistrationChallenge &challenge, bool persistSession, std::function<void()> onBack,
                       QWidget *parent = nullptr);
    RegisterVerifyState &state() { return *m_state; }
    RegisterProfileSetupView *profileSetup() const { return m_setup; }

private:
    void render();

    AuthManager &m_auth;
    RegisterVerifyState *m_state;
    QStackedLayout *m_stack;
    EmailCodeCard m_card;
    RegisterProfileSetupView *m_setup = nullptr;
};

// The sign-up screen.
class SignupView : public QWidget {
    Q_OBJECT
public:
    SignupView(AuthManager &authManager, std::function<void()> onSwitchToLogin, QWidget *parent = nullptr);
    SignupState &state() { return *m_state; }
    RegisterVerifyView *codeView() const { return m_codeView; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    AuthManager &m_auth;
    bool m_appeared = false;
    SignupState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_page;
    authkit::FormHero m_hero;
    QLineEdit *m_email;
    QLineEdit *m_password;
    PasswordStrengthBar *m_strength;
    QLineEdit *m_confirm;
    QLabel *m_confirmError;
    QCheckBox *m_terms;
    QLabel *m_error;
    QPushButton *m_continue;
    RegisterVerifyView *m_codeView = nullptr;
};

} // namespace qs
