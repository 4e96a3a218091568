#include "account/EmailCodeState.h"

namespace qs {

EmailCodeState::EmailCodeState(QObject *parent)
    : QObject(parent)
{
}

void EmailCodeState::setCode(const QString &value)
{
    code = value.toUpper();
    emit changed();
}

void EmailCodeState::verify()
{
    if (!canSubmit())
        return;
    isLoading = true;
    message.reset();
    emit changed();
    startVerify(code);
}

void EmailCodeState::resend()
{
    if (isResending)
        return;
    isResending = true;
    message.reset();
    emit changed();
    startResend();
}

void EmailCodeState::resendFinished(bool accepted, const std::optional<QString> &serverMessage)
{
    isResending = false;
    isError = !accepted;
    message = accepted ? QStringLiteral("A new code is on its way. Check your inbox.")
                       : serverMessage.value_or(QStringLiteral("Couldn't resend the code."));
    emit changed();
}

} // namespace qs
