#pragma once

#include "account/RegLayout.h"
#include "account/SignInStates.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qs {

class AuthPageFrame;

// The serif title and subtitle at the top of a signed-out form; the
// subtitle hides in the very compact tier.
class AuthHeadline : public QWidget {
    Q_OBJECT
public:
    AuthHeadline(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &subtitle);
    void applyLayout(const RegLayout &layout);

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_space;
};

// The password reset page.
class ForgotPasswordView : public QWidget {
    Q_OBJECT
public:
    ForgotPasswordView(const QString &prefillEmail, std::function<void()> onBack, QWidget *parent = nullptr);
    ForgotPasswordState &state() { return *m_state; }

private:
    void render();

    ForgotPasswordState *m_state;
    ForgotPasswordState::Step m_shownStep;
    AuthHeadline *m_headline;
    QLineEdit *m_email;
    QLineEdit *m_code;
    QLineEdit *m_password;
    QLabel *m_status;
    QPushButton *m_submit;
    QPushButton *m_newCode;
};

// The suspension appeal page.
class AppealView : public QWidget {
    Q_OBJECT
public:
    AppealView(const QString &email, const QString &token, const QString &notice, std::function<void()> onBack,
               QWidget *parent = nullptr);
    AppealState &state() { return *m_state; }

private:
    void render();

    AppealState *m_state;
    AuthHeadline *m_headline;
    AppealState::Step m_shownStep;
    QWidget *m_noticeBox;
    QWidget *m_formBox;
    QWidget *m_doneBox;
    QPlainTextEdit *m_editor;
    QLabel *m_error;
    QLabel *m_counter;
    QPushButton *m_submit;
};

} // namespace qs
