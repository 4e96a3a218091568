#include "account/views/LoginView.h"

#include "account/views/AuthKit.h"
#include "account/views/SecurityVerifySheet.h"
#include "account/views/SignInPages.h"
#include "core/AuthManager.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace qs {

LoginView::LoginView(AuthManager &authManager, std::function<void()> onSwitchToSignup, QWidget *parent)
    : QWidget(parent)
    , m_state(new LoginState(authManager, this))
    , m_onSwitchToSignup(std::move(onSwitchToSignup))
{
    setObjectName(QStringLiteral("LoginView"));
    m_pages = new QStackedLayout(this);

    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    m_hero = authkit::FormHero(form, layout);

    QFrame *card = authkit::card(form);
    auto *cardLayout = static_cast<QVBoxLayout *>(card->layout());
    m_email = authkit::field(QStringLiteral("Enter your email"), false, card);
    m_email->setObjectName(QStringLiteral("email"));
    m_password = authkit::field(QStringLiteral("Enter your password"), true, card);
    m_password->setObjectName(QStringLiteral("password"));
    cardLayout->addWidget(m_email);
    cardLayout->addWidget(m_password);
    m_error = authkit::statusRow(card);
    cardLayout->addWidget(m_error);
    m_appeal = authkit::linkButton(QStringLiteral("✉ Submit an appeal"), card, false);
    m_appeal->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #101010;"
                                           " font-size: 13px; font-weight: 600; text-align: left; }"));
    m_appeal->setVisible(false);
    cardLayout->addWidget(m_appeal);
    m_continue = authkit::primaryButton(QStringLiteral("Continue with email"), card);
    cardLayout->addWidget(m_continue);
    layout->addWidget(card);

    auto *createRow = new QHBoxLayout;
    QPushButton *create = authkit::outlineButton(QStringLiteral("Create a Quillstone account"), form);
    createRow->addStretch(1);
    createRow->addWidget(create);
    createRow->addStretch(1);
    layout->addSpacing(8);
    layout->addLayout(createRow);
    QPushButton *forgot = authkit::linkButton(QStringLiteral("Forgot your password?"), form);
    layout->addSpacing(10);
    layout->addWidget(forgot, 0, Qt::AlignHCenter);

    m_loginPage = new AuthPageFrame(form, false, false);
    m_pages->addWidget(m_loginPage);
    m_loginPage->apply = [this, layout, cardLayout](const RegLayout &l) {
        m_hero.applyLayout(l);
        layout->setSpacing(int(l.sectionSpacing) / 2);
        cardLayout->setSpacing(int(l.inputVSpacing));
        authkit::sizeField(m_email, l);
        authkit::sizeField(m_password, l);
        m_continue->setFixedHeight(int(l.buttonHeight));
        QFont font = m_continue->font();
        font.setPixelSize(int(l.buttonFontSize));
        m_continue->setFont(font);
    };

    connect(m_email, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->email = t; });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->password = t; });
    connect(m_email, &QLineEdit::returnPressed, m_state, &LoginState::revealPasswordField);
    connect(m_password, &QLineEdit::returnPressed, m_state, &LoginState::performLogin);
    connect(m_continue, &QPushButton::clicked, m_state, &LoginState::handleEmailContinue);
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_onSwitchToSignup)
            m_onSwitchToSignup();
    });
    connect(forgot, &QPushButton::clicked, this, [this] { m_state->setRoute(LoginState::Route::Forgot); });
    connect(m_appeal, &QPushButton::clicked, this, [this] { m_state->setRoute(LoginState::Route::Appeal); });
    connect(m_state, &LoginState::focusRequested, this, [this](LoginState::Field field) {
        (field == LoginState::Field::Password ? m_password : m_email)->setFocus();
    });
    connect(m_state, &LoginState::changed, this, &LoginView::render);
    QTimer::singleShot(0, m_email, [this] { m_email->setFocus(); });
    render();
}

void LoginView::render()
{
    authkit::showStatus(m_error, m_state->errorMessage, true, authkit::StatusTransition::Reveal);
    m_appeal->setVisible(m_state->appealToken.has_value());
    authkit::setPrimaryBusy(m_continue, m_state->isLoading, QStringLiteral("Continue with email"),
                            QStringLiteral("Signing in..."), true);
    if (m_state->route != m_shownRoute)
        showRoute();
    if (m_state->showSecurityVerify && !m_sheet) {
        auto *sheet = new SecurityVerifySheet(*m_state->authManager(), m_state->email, m_state->password,
                                              m_state->keepSignedIn, this);
        m_sheet = sheet;
        connect(sheet, &SecurityVerifySheet::done, this, [this] {
            if (m_sheet)
                m_sheet->deleteLater();
            m_sheet = nullptr;
            m_state->setShowSecurityVerify(false);
        });
        sheet->setGeometry(rect());
        sheet->show();
        sheet->raise();
    }
}

void LoginView::showRoute()
{
    m_shownRoute = m_state->route;
    if (m_otherPage) {
        m_pages->removeWidget(m_otherPage);
        m_otherPage->deleteLater();
        m_otherPage = nullptr;
    }
    auto back = [this] { m_state->setRoute(LoginState::Route::Login); };
    switch (m_state->route) {
    case LoginState::Route::Login:
        m_pages->setCurrentWidget(m_loginPage);
        riseInPage(m_loginPage);
        return;
    case LoginState::Route::Forgot:
        m_otherPage = new ForgotPasswordView(m_state->email, back);
        break;
    case LoginState::Route::Appeal:
        m_otherPage = new AppealView(m_state->email, m_state->appealToken.value_or(QString()),
                                     m_state->errorMessage.value_or(QString()), back);
        break;
    }
    m_pages->addWidget(m_otherPage);
    m_pages->setCurrentWidget(m_otherPage);
    riseInPage(m_otherPage);
}

void LoginView::riseInPage(QWidget *page)
{
    // The new page moves in from 14 points below while fading in.
    motion::riseIn(page, 14, motion::Curve::easeOut(0.32), RideVod::background());
}

} // namespace qs
