#pragma once

#include "account/EmailCodeState.h"
#include "core/AuthManager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace qs {



// The device check of a held-back sign-in: the 8-character code e-mailed to
// the user, a resend, and the session handed to AuthManager.
//
// Closing the sheet (Cancel, Escape, or the screen going away) drops a
// verification still in flight: when it succeeds later, the session the
// backend client stored for it is ended again, so nobody is signed in
// behind the user's back.
class SecurityVerifyState : public QObject {
    Q_OBJECT
public:
    SecurityVerifyState(AuthManager &authManager, QString email, QString password, bool persistSession,
                        QObject *parent = nullptr);
    ~SecurityVerifyState() override;

    const QString email;
    const bool persistSession;

    QString code;
    bool isWorking = false;
    std::optional<QString> statusMessage;
    std::optional<QString> errorMessage;

    // Upper case, letters and digits only, at most 8 of them.
    static QString normalizeCode(const QString &raw);
    QString explanation() const;
    bool canVerify() const { return code.size() == 8 && !isWorking; }
    void setCode(const QString &raw);
    void verify();
    void resend();
    // Cancel: closes without signing in.
    void cancel();
    bool isCancelled() const { return *m_cancelled; }

signals:
    void changed();
    // The sheet closes: after a verified sign-in or a cancel.
    void done();

private:
    static QCoro::Task<void> runVerify(QPointer<SecurityVerifyState> self, std::shared_ptr<bool> cancelled,
                                       QPointer<AuthManager> auth, QString email, QString password, QString code,
                                       bool persist);
    static QCoro::Task<void> runResend(QPointer<SecurityVerifyState> self, QString email, QString password);

    QPointer<AuthManager> m_auth;
    QString m_password;
    std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
};

// The password reset page: an e-mailed code, then the code and a new
// password. Its two requests are built here, carry no credentials of the
// session, and never follow a redirect (the new password must not travel to
// another place). A reply counts only when it is a JSON object.
class ForgotPasswordState : public QObject {
    Q_OBJECT
public:
    enum class Step { RequestCode, EnterCode };

    explicit ForgotPasswordState(QString prefillEmail, QObject *parent = nullptr);

    Step step = Step::RequestCode;
    QString email;
    QString code;
    QString newPassword;
    std::optional<QString> message;
    bool isError = false;
    bool isLoading = false;
    bool finished = false;

    bool canSubmit() const;
    void setCode(const QString &value);
    void submit();
    // "Send a new code": back to the first step, nothing sent.
    void startOver();

    struct PostResult {
        bool ok = false;
        std::optional<QString> error;
    };
    // One unauthenticated JSON POST to the backend; the reply read as the
    // page reads it.
    static QCoro::Task<PostResult> postJSON(QString path, QVariantMap body);

signals:
    void changed();
    // 1.2 s after a successful reset: back to the sign-in form.
    void backRequested();

private:
    static QCoro::Task<void> runRequest(QPointer<ForgotPasswordState> self, QString email);
    static QCoro::Task<void> runReset(QPointer<ForgotPasswordState> self, QString email, QString code,
                                      QString password);
};

// The suspension appeal: the notice, the appeal text, the confirmation.
class AppealState : public QObject {
    Q_OBJECT
public:
    enum class Step { Notice, Form, Submitted };
    static constexpr int kMinChars = 10;
    static constexpr int kMaxChars = 2000;

    AppealState(QString email, QString token, std::optional<QString> suspensionNotice, QObject *parent = nullptr);

    const QString email;
    const QString token;
    const std::optional<QString> suspensionNotice;

    Step step = Step::Notice;
    QString message;
    bool isWorking = false;
    std::optional<QString> errorMessage;

    // The first paragraph of the server's notice.
    QString noticeText() const;
    bool canSubmit() const;
    QString counter() const;
    // Cut to kMaxChars user-perceived characters.
    void setMessage(const QString &value);
    void openForm();
    void submit();

signals:
    void changed();

private:
    static QCoro::Task<void> runSubmit(QPointer<AppealState> self, QString text);
};

// The e-mail verification screen of a signed-in user whose address is not
// yet confirmed.
class VerifyEmailState : public EmailCodeState {
    Q_OBJECT
public:
    VerifyEmailState(AuthManager &authManager, QString email, QObject *parent = nullptr);

    const QString email;

    QString subtitle() const;
    // "Use a different account".
    void signOut();

protected:
    void startVerify(const QString &code) override;
    void startResend() override;

private:
    static QCoro::Task<void> runVerify(QPointer<VerifyEmailState> self, QString code);
    static QCoro::Task<void> runResend(QPointer<VerifyEmailState> self);

    QPointer<AuthManager> m_auth;
};

} // namespace qs
