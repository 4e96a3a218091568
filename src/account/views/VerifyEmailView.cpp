#include "VerifyEmailView.h"

#include "account/views/AuthKit.h"
#include "account/views/EmailCodeCard.h"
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
    m_card = EmailCodeCard(form, QStringLiteral("Verify email"), QStringLiteral("Verifying..."));
    layout->addWidget(m_card.card);
    QPushButton *other = authkit::linkButton(QStringLiteral("Use a different account"), form, false);
    layout->addWidget(other, 0, Qt::AlignHCenter);

    auto *frame = new AuthPageFrame(form, true, false, this);
    frame->apply = [headline, this](const RegLayout &l) {
        headline->applyLayout(l);
        m_card.applyLayout(l);
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_card.connectTo(m_state);
    connect(other, &QPushButton::clicked, m_state, &VerifyEmailState::signOut);
    connect(m_state, &VerifyEmailState::changed, this, &VerifyEmailView::render);
    render();
}

void VerifyEmailView::render()
{
    m_card.render(*m_state);
}

} // namespace qs
