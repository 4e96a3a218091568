#include "account/views/EmailCodeCard.h"

#include "account/EmailCodeState.h"
#include "account/views/AuthKit.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qs {

EmailCodeCard::EmailCodeCard(QWidget *parent, const QString &verifyTitle, const QString &busyTitle)
    : verifyTitle(verifyTitle)
    , busyTitle(busyTitle)
    , card(authkit::card(parent))
{
    auto *cardLayout = static_cast<QVBoxLayout *>(card->layout());
    code = authkit::field(QStringLiteral("Verification code (from your email)"), false, card, true);
    cardLayout->addWidget(code);
    status = authkit::statusRow(card);
    cardLayout->addWidget(status);
    verify = authkit::primaryButton(verifyTitle, card);
    cardLayout->addWidget(verify);
    resend = authkit::linkButton(QStringLiteral("Send a new code"), card);
    cardLayout->addWidget(resend, 0, Qt::AlignHCenter);
}

void EmailCodeCard::connectTo(EmailCodeState *state) const
{
    QObject::connect(code, &QLineEdit::textEdited, state, &EmailCodeState::setCode);
    QObject::connect(code, &QLineEdit::returnPressed, state, &EmailCodeState::verify);
    QObject::connect(verify, &QPushButton::clicked, state, &EmailCodeState::verify);
    QObject::connect(resend, &QPushButton::clicked, state, &EmailCodeState::resend);
}

void EmailCodeCard::render(const EmailCodeState &state) const
{
    if (code->text() != state.code) {
        const int cursor = code->cursorPosition();
        code->setText(state.code);
        code->setCursorPosition(cursor);
    }
    authkit::showStatus(status, state.message, state.isError, authkit::StatusTransition::Fade);
    authkit::setPrimaryBusy(verify, state.isLoading, verifyTitle, busyTitle, state.canSubmit());
    resend->setText(state.isResending ? QStringLiteral("Sending...") : QStringLiteral("Send a new code"));
    resend->setEnabled(!state.isResending);
}

void EmailCodeCard::applyLayout(const RegLayout &l) const
{
    authkit::sizeField(code, l);
    verify->setFixedHeight(int(l.buttonHeight));
}

} // namespace qs
