#include "account/views/SignInPages.h"

#include "account/RegLayout.h"
#include "account/views/AuthKit.h"

#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qs {

AuthHeadline::AuthHeadline(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    m_title = authkit::headline(title, this);
    m_subtitle = authkit::subtitle(subtitle, this);
    m_space = new QWidget(this);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addWidget(m_space);
    applyLayout(RegLayout(1100, 650));
}

void AuthHeadline::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

void AuthHeadline::applyLayout(const RegLayout &layout)
{
    m_title->setFont(authkit::serifFont(layout.headlineSize * 0.8));
    m_subtitle->setFont(authkit::serifFont(layout.descriptionSize));
    m_subtitle->setVisible(layout.tier != RegLayout::Tier::VeryCompact);
    m_space->setFixedHeight(int(layout.formBottomPadding) - 14);
}

namespace {

// Headline, card and back link in one column; the card's layout is returned.
QVBoxLayout *buildForm(QWidget *form, AuthHeadline *headline, QFrame **cardOut, const std::function<void()> &onBack)
{
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(headline);
    QFrame *card = authkit::card(form);
    layout->addWidget(card);
    QPushButton *back = authkit::backLink(form);
    QObject::connect(back, &QPushButton::clicked, form, [onBack] {
        if (onBack)
            onBack();
    });
    layout->addSpacing(4);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    *cardOut = card;
    return static_cast<QVBoxLayout *>(card->layout());
}

} // namespace

// ---- reset ----

ForgotPasswordView::ForgotPasswordView(const QString &prefillEmail, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_state(new ForgotPasswordState(prefillEmail, this))
    , m_shownStep(ForgotPasswordState::Step::RequestCode)
{
    setObjectName(QStringLiteral("ForgotPasswordView"));
    auto *form = new QWidget;
    m_headline = new AuthHeadline(QStringLiteral("Reset your password"),
                                  QStringLiteral("Enter your email and we'll send a reset code."), form);
    QFrame *card = nullptr;
    QVBoxLayout *cardLayout = buildForm(form, m_headline, &card, onBack);
    m_email = authkit::field(QStringLiteral("Enter your email"), false, card);
    m_email->setText(prefillEmail);
    m_code = authkit::field(QStringLiteral("Reset code (from your email)"), false, card, true);
    m_password = authkit::field(QStringLiteral("New password (6+ characters)"), true, card);
    m_status = authkit::statusRow(card);
    m_submit = authkit::primaryButton(QStringLiteral("Send reset code"), card);
    m_newCode = authkit::linkButton(QStringLiteral("Send a new code"), card);
    cardLayout->addWidget(m_email);
    cardLayout->addWidget(m_code);
    cardLayout->addWidget(m_password);
    cardLayout->addWidget(m_status);
    cardLayout->addWidget(m_submit);
    cardLayout->addWidget(m_newCode, 0, Qt::AlignHCenter);

    auto *frame = new AuthPageFrame(form, true, false, this);
    frame->apply = [this](const RegLayout &l) { m_headline->applyLayout(l); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    connect(m_email, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->email = t; render(); });
    connect(m_code, &QLineEdit::textEdited, m_state, &ForgotPasswordState::setCode);
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_state->newPassword = t;
        render();
    });
    connect(m_email, &QLineEdit::returnPressed, m_state, &ForgotPasswordState::submit);
    connect(m_code, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, m_state, &ForgotPasswordState::submit);
    connect(m_submit, &QPushButton::clicked, m_state, &ForgotPasswordState::submit);
    connect(m_newCode, &QPushButton::clicked, m_state, &ForgotPasswordState::startOver);
    connect(m_state, &ForgotPasswordState::changed, this, &ForgotPasswordView::render);
    connect(m_state, &ForgotPasswordState::backRequested, this, [onBack] {
        if (onBack)
            onBack();
    });
    QTimer::singleShot(0, m_email, [this] { m_email->setFocus(); });
    render();
}

void ForgotPasswordView::render()
{
    const bool entering = m_state->step == ForgotPasswordState::Step::EnterCode;
    m_headline->setTexts(QStringLiteral("Reset your password"),
                         entering ? QStringLiteral("Enter the code from your email and a new password.")
                                  : QStringLiteral("Enter your email and we'll send a reset code."));
    m_email->setEnabled(!entering);
    m_code->setVisible(entering);
    m_password->setVisible(entering);
    m_newCode->setVisible(entering);
    if (m_code->text() != m_state->code)
        m_code->setText(m_state->code);
    if (m_password->text() != m_state->newPassword)
        m_password->setText(m_state->newPassword);
    authkit::showStatus(m_status, m_state->message, m_state->isError);
    authkit::setPrimaryBusy(m_submit, m_state->isLoading,
                            entering ? QStringLiteral("Set new password") : QStringLiteral("Send reset code"),
                            entering ? QStringLiteral("Updating...") : QStringLiteral("Sending..."),
                            m_state->canSubmit());
    if (m_state->step != m_shownStep) {
        m_shownStep = m_state->step;
        QLineEdit *target = entering ? m_code : m_email;
        QTimer::singleShot(0, target, [target] { target->setFocus(); });
    }
}

// ---- appeal ----

AppealView::AppealView(const QString &email, const QString &token, const QString &notice,
                       std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_state(new AppealState(email, token, notice.isEmpty() ? std::nullopt : std::optional<QString>(notice), this))
    , m_shownStep(m_state->step)
{
    setObjectName(QStringLiteral("AppealView"));
    auto *form = new QWidget;
    m_headline = new AuthHeadline(QString(), QString(), form);
    QFrame *card = nullptr;
    QVBoxLayout *cardLayout = buildForm(form, m_headline, &card, onBack);

    m_noticeBox = new QWidget(card);
    auto *noticeLayout = new QVBoxLayout(m_noticeBox);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    auto *noticeText = new QLabel(QStringLiteral("⚠ ") + m_state->noticeText(), m_noticeBox);
    noticeText->setTextFormat(Qt::PlainText);
    noticeText->setWordWrap(true);
    noticeText->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 14px;"
                                             " font-size: 14px;")
                                  .arg(LoginPalette::softPanel().name(), LoginPalette::secondary().name()));
    noticeLayout->addWidget(noticeText);
    QPushButton *appeal = authkit::primaryButton(QStringLiteral("Appeal →"), m_noticeBox);
    appeal->setFixedHeight(38);
    appeal->setMinimumWidth(120);
    noticeLayout->addWidget(appeal, 0, Qt::AlignHCenter);
    cardLayout->addWidget(m_noticeBox);

    m_formBox = new QWidget(card);
    auto *formLayout = new QVBoxLayout(m_formBox);
    formLayout->setContentsMargins(0, 0, 0, 0);
    m_editor = new QPlainTextEdit(m_formBox);
    m_editor->setPlaceholderText(QStringLiteral("Explain why you believe this suspension is a mistake…"));
    m_editor->setFixedHeight(160);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(255,255,255,128); border: 1px solid %1;"
                                           " border-radius: 8px; padding: 8px 12px; font-size: 15px; color: %2; }")
                                .arg(LoginPalette::border().name(), LoginPalette::primary().name()));
    formLayout->addWidget(m_editor);
    auto *row = new QHBoxLayout;
    m_error = new QLabel(m_formBox);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(LoginPalette::red().name()));
    m_counter = new QLabel(m_formBox);
    m_counter->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(LoginPalette::muted().name()));
    row->addWidget(m_error, 1);
    row->addWidget(m_counter);
    formLayout->addLayout(row);
    m_submit = authkit::primaryButton(QStringLiteral("Submit appeal"), m_formBox);
    formLayout->addWidget(m_submit);
    cardLayout->addWidget(m_formBox);

    m_doneBox = new QLabel(QStringLiteral("✓ Your appeal has been submitted. Our team will take another look and "
                                          "email you with a decision."),
                           card);
    static_cast<QLabel *>(m_doneBox)->setWordWrap(true);
    cardLayout->addWidget(m_doneBox);

    auto *frame = new AuthPageFrame(form, false, true, this);
    frame->apply = [this](const RegLayout &l) { m_headline->applyLayout(l); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    connect(appeal, &QPushButton::clicked, m_state, &AppealState::openForm);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_editor->toPlainText() != m_state->message)
            m_state->setMessage(m_editor->toPlainText());
    });
    connect(m_submit, &QPushButton::clicked, m_state, &AppealState::submit);
    connect(m_state, &AppealState::changed, this, &AppealView::render);
    render();
}

void AppealView::render()
{
    switch (m_state->step) {
    case AppealState::Step::Notice:
        m_headline->setTexts(QStringLiteral("Account Suspended"),
                             QStringLiteral("You can't sign in right now. If you believe this is a mistake, you can "
                                            "appeal."));
        break;
    case AppealState::Step::Form:
        m_headline->setTexts(QStringLiteral("Appeal your suspension"),
                             QStringLiteral("Tell us what happened — we'll review it and reply to ") + m_state->email
                                 + u'.');
        break;
    case AppealState::Step::Submitted:
        m_headline->setTexts(QStringLiteral("Appeal received"),
                             QStringLiteral("We'll review it and reply to ") + m_state->email + u'.');
        break;
    }
    m_noticeBox->setVisible(m_state->step == AppealState::Step::Notice);
    m_formBox->setVisible(m_state->step == AppealState::Step::Form);
    if (m_shownStep == AppealState::Step::Notice && m_state->step == AppealState::Step::Form)
        motion::riseIn(m_formBox, 0, motion::Curve::easeInOut(0.25), LoginPalette::panel()); // the form replaces the notice
    m_shownStep = m_state->step;
    m_doneBox->setVisible(m_state->step == AppealState::Step::Submitted);
    if (m_editor->toPlainText() != m_state->message)
        m_editor->setPlainText(m_state->message);
    m_error->setText(m_state->errorMessage.value_or(QString()));
    m_counter->setText(m_state->counter());
    authkit::setPrimaryBusy(m_submit, m_state->isWorking, QStringLiteral("Submit appeal"),
                            QStringLiteral("Submitting..."), m_state->canSubmit());
}

} // namespace qs
