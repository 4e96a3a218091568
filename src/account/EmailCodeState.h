#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// A screen that asks for a code e-mailed to the user: the code field (typed
// letters upper-cased), the verify and "send a new code" actions with their
// busy flags, and the status line they share. What verifying and resending
// ask of the server is the subclass's.
class EmailCodeState : public QObject {
    Q_OBJECT
public:
    explicit EmailCodeState(QObject *parent = nullptr);

    QString code;
    std::optional<QString> message;
    bool isError = false;
    bool isLoading = false;
    bool isResending = false;

    // Any text counts, blanks included.
    bool canSubmit() const { return !code.isEmpty() && !isLoading; }
    // Typed letters are upper-cased.
    void setCode(const QString &value);
    void verify();
    void resend();

signals:
    void changed();

protected:
    // Started by verify() and resend() once the busy flag is set.
    virtual void startVerify(const QString &code) = 0;
    virtual void startResend() = 0;
    // The server's answer to a resend: the status line says so.
    void resendFinished(bool accepted, const std::optional<QString> &serverMessage);
};

} // namespace qs
