#include "VerifyEmailView.h"

#include "account/views/AuthKit.h"
#include "account/views/SignInPages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qs {

VerifyEmailView::VerifyEmailView(AuthManager &authManager, const QString &email, QWidget *parent)
    : QWidget(parent)
    , m_authManager(authManager)
    , m_email(email)
    , m_state(new VerifyEmailState(authManager, email, this))
{
    setObjectName(QStringLiteral("VerifyEmailView"));
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *headline = new AuthHeadline(QStringLiteral("Confirm your email"), m_state->subtitle(), form);
    layout->addWidget(headline);
    QFrame *card = authkit::card(form);
    auto *cardLayout = static_cast<QVBoxLayout *>(card->layout());
    m_code = authkit::field(QStringLiteral("Verification code (from your email)"), false, card, true);
    cardLayout->addWidget(m_code);
    m_status = authkit::statusRow(card);
    cardLayout->addWidget(m_status);
    m_verify = authkit::primaryButton(QStringLiteral("Verify email"), card);
    cardLayout->addWidget(m_verify);
    m_resend = authkit::linkButton(QStringLiteral("Send a new code"), card);
    cardLayout->addWidget(m_resend, 0, Qt::AlignHCenter);
    layout->addWidget(card);
    QPushButton *other = authkit::linkButton(QStringLiteral("Use a different account"), form, false);
    layout->addWidget(other, 0, Qt::AlignHCenter);

    auto *frame = new AuthPageFrame(form, true, false, this);
    frame->apply = [headline, this](const RegLayout &l) {
        headline->applyLayout(l);
        authkit::sizeField(m_code, l);
        m_verify->setFixedHeight(int(l.buttonHeight));
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    connect(m_code, &QLineEdit::textEdited, m_state, &VerifyEmailState::setCode);
    connect(m_code, &QLineEdit::returnPressed, m_state, &VerifyEmailState::verify);
    connect(m_verify, &QPushButton::clicked, m_state, &VerifyEmailState::verify);
    connect(m_resend, &QPushButton::clicked, m_state, &VerifyEmailState::resend);
    connect(other, &QPushButton::clicked, m_state, &VerifyEmailState::signOut);
    connect(m_state, &VerifyEmailState::changed, this, &VerifyEmailView::render);
    render();
}

void VerifyEmailView::render()
{
    if (m_code->text() != m_state->code) {
        const int cursor = m_code->cursorPosition();
        m_code->setText(m_state->code);
        m_code->setCursorPosition(cursor);
    }
    // motion: the status line fades in and out.
    authkit::showStatus(m_status, m_state->message, m_state->isError);
    authkit::setPrimaryBusy(m_verify, m_state->isLoading, QStringLiteral("Verify email"),
                            QStringLiteral("Verifying..."), m_state->canSubmit());
    m_resend->setText(m_state->isResending ? QStringLiteral("Sending...") : QStringLiteral("Send a new code"));
    m_resend->setEnabled(!m_state->isResending);
}

} // namespace qs
