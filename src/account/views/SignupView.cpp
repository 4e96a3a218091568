#include "account/views/SignupView.h"

#include "account/views/AuthKit.h"
#include "account/views/EmailCodeCard.h"
#include "account/views/SignInPages.h"
#include "core/AuthManager.h"
#include "platform/RideVod.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qs {

// ---- strength bar ----

PasswordStrengthBar::PasswordStrengthBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(22);
    m_fill = new motion::Tween(this, motion::Curve::easeInOut(0.25), passwordstrength::fill(m_level),
                               [this](qreal) { update(); });
    m_label = new motion::Tween(this, motion::Curve::easeInOut(0.15), 1.0, [this](qreal) { update(); });
}

qreal PasswordStrengthBar::shownFill() const
{
    return m_fill->value();
}

qreal PasswordStrengthBar::labelProgress() const
{
    return m_label->value();
}

void PasswordStrengthBar::setPassword(const QString &password)
{
    const PasswordStrength level = passwordstrength::evaluate(password);
    if (level == m_level)
        return;
    // The fill's width eases to the new level; the label cross-fades.
    m_previousLevel = m_level;
    m_level = level;
    m_fill->animateTo(passwordstrength::fill(level));
    m_label->jumpTo(0.0);
    m_label->animateTo(1.0);
    update();
}

void PasswordStrengthBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_level == PasswordStrength::Weak     ? DezoDuduvo::error()
                          : m_level == PasswordStrength::Strong ? DezoDuduvo::success()
                                                                : DezoDuduvo::warning();
    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, width(), 4), 2, 2);
    p.fillPath(track, ThemeManager::shared().palette.border);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, 0, width() * m_fill->value(), 4), 2, 2);
    p.fillPath(bar, colour);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const auto drawLabel = [&](PasswordStrength level, qreal opacity) {
        if (opacity <= 0.0)
            return;
        p.setOpacity(std::min(1.0, opacity));
        p.setPen(level == PasswordStrength::Weak     ? DezoDuduvo::error()
                 : level == PasswordStrength::Strong ? DezoDuduvo::success()
                                                     : DezoDuduvo::warning());
        p.drawText(QRectF(0, 8, width(), 14), Qt::AlignLeft | Qt::AlignVCenter, passwordstrength::label(level));
    };
    const qreal t = m_label->value();
    drawLabel(m_previousLevel, 1.0 - t);
    drawLabel(m_level, t);
}

// ---- profile setup ----

namespace {

// One accent option: a 32-point circle; the selected one carries a ring in
// its own colour on its edge and a white ring just inside.
class AccentSwatch : public QPushButton {
public:
    AccentSwatch(QColor colour, QWidget *parent)
        : QPushButton(parent)
        , m_colour(colour)
    {
        setFixedSize(32, 32);
        setFlat(true);
    }
    bool selected = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(0, 0, 32, 32));
        if (selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(m_colour, 2));
            p.drawEllipse(QRectF(1, 1, 30, 30));
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(QRectF(3, 3, 26, 26));
        }
    }

private:
    QColor m_colour;
};

} // namespace

RegisterProfileSetupView::RegisterProfileSetupView(AuthManager &authManager, const QString &token,
                                                   std::function<void()> onComplete, QWidget *parent)
    : QWidget(parent)
    , m_state(new ProfileSetupState(authManager, token, this))
{
    setObjectName(QStringLiteral("RegisterProfileSetupView"));
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *headline = new AuthHeadline(QStringLiteral("Welcome to Quillstone"),
                                      QStringLiteral("Let's set up your profile."), form);
    layout->addWidget(headline);
    QFrame *card = authkit::card(form);
    auto *cardLayout = static_cast<QVBoxLayout *>(card->layout());
    m_name = authkit::field(QStringLiteral("Your Name"), false, card);
    m_name->setMaxLength(ProfileSetupState::kDisplayNameLimit * 2);
    cardLayout->addWidget(m_name);
    auto *caption = new QLabel(QStringLiteral("Personalized Color"), card);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 500;")
                               .arg(LoginPalette::muted().name()));
    cardLayout->addWidget(caption);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(14);
    int index = 0;
    for (const ProfileSetupState::AccentOption &option : ProfileSetupState::accentOptions()) {
        auto *swatch = new AccentSwatch(QColor::fromRgb(option.accentHex), card);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setToolTip(option.name);
        swatch->setProperty("accentID", option.id);
        // Seven 40-point columns fit the narrowest card.
        grid->addWidget(swatch, index / 7, index % 7, Qt::AlignCenter);
        ++index;
        m_swatches.append(swatch);
        connect(swatch, &QPushButton::clicked, this, [this, id = option.id] {
            m_state->selectedAccentID = id;
            render();
        });
    }
    grid->setColumnStretch(7, 1);
    cardLayout->addSpacing(8);
    cardLayout->addLayout(grid);
    cardLayout->addSpacing(8);
    m_error = authkit::statusRow(card);
    cardLayout->addWidget(m_error);
    m_continueForNow = authkit::linkButton(QStringLiteral("Continue for now"), card);
    cardLayout->addWidget(m_continueForNow, 0, Qt::AlignLeft);
    m_submit = authkit::primaryButton(QStringLiteral("Get Started"), card);
    cardLayout->addWidget(m_submit);
    layout->addWidget(card);

    auto *frame = new AuthPageFrame(form, true, false, this);
    frame->apply = [headline, this](const RegLayout &l) {
        headline->applyLayout(l);
        authkit::sizeField(m_name, l);
        m_submit->setFixedHeight(int(l.buttonHeight));
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_state->displayName = t;
        render();
    });
    connect(m_name, &QLineEdit::returnPressed, m_state, &ProfileSetupState::finishSetup);
    connect(m_submit, &QPushButton::clicked, m_state, &ProfileSetupState::finishSetup);
    connect(m_continueForNow, &QPushButton::clicked, m_state, &ProfileSetupState::continueWithoutProfile);
    connect(m_state, &ProfileSetupState::changed, this, &RegisterProfileSetupView::render);
    connect(m_state, &ProfileSetupState::signInCompleted, this, [onComplete] {
        if (onComplete)
            onComplete();
    });
    QTimer::singleShot(0, m_name, [this] { m_name->setFocus(); });
    render();
}

void RegisterProfileSetupView::render()
{
    for (QPushButton *swatch : m_swatches) {
        static_cast<AccentSwatch *>(swatch)->selected = swatch->property("accentID").toString() == m_state->selectedAccentID;
        swatch->update();
    }
    authkit::showStatus(m_error, m_state->errorMessage);
    m_continueForNow->setVisible(m_state->errorMessage.has_value());
    m_continueForNow->setEnabled(!m_state->isLoading);
    authkit::setPrimaryBusy(m_submit, m_state->isLoading, QStringLiteral("Get Started"), QStringLiteral("Saving..."),
                            m_state->canSubmit());
}

// ---- registration code ----

RegisterVerifyView::RegisterVerifyView(AuthManager &authManager, const QString &email, const QString &password,
                                       const RegistrationChallenge &challenge, bool persistSession,
                                       std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_auth(authManager)
    , m_state(new RegisterVerifyState(email, password, challenge, persistSession, this))
{
    setObjectName(QStringLiteral("RegisterVerifyView"));
    m_stack = new QStackedLayout(this);
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *headline = new AuthHeadline(QStringLiteral("Confirm your email"), m_state->subtitle(), form);
    layout->addWidget(headline);
    m_card = EmailCodeCard(form, QStringLiteral("Verify && create account"), QStringLiteral("Creating account..."));
    m_card.code->setObjectName(QStringLiteral("code"));
    layout->addWidget(m_card.card);
    QPushButton *back = authkit::backLink(form);
    layout->addSpacing(4);
    layout->addWidget(back, 0, Qt::AlignHCenter);

    auto *frame = new AuthPageFrame(form, true, false);
    frame->apply = [headline, this](const RegLayout &l) {
        headline->applyLayout(l);
        m_card.applyLayout(l);
    };
    m_stack->addWidget(frame);

    m_card.connectTo(m_state);
    connect(back, &QPushButton::clicked, this, [onBack] {
        if (onBack)
            onBack();
    });
    connect(m_state, &RegisterVerifyState::changed, this, &RegisterVerifyView::render);
    QTimer::singleShot(0, m_card.code, [this] { m_card.code->setFocus(); });
    render();
}

void RegisterVerifyView::render()
{
    if (m_state->verifiedToken && !m_setup) {
        m_setup = new RegisterProfileSetupView(m_auth, *m_state->verifiedToken, {});
        m_stack->addWidget(m_setup);
        m_stack->setCurrentWidget(m_setup);
        return;
    }
    m_card.render(*m_state);
}

// ---- sign-up ----

SignupView::SignupView(AuthManager &authManager, std::function<void()> onSwitchToLogin, QWidget *parent)
    : QWidget(parent)
    , m_auth(authManager)
    , m_state(new SignupState(this))
{
    setObjectName(QStringLiteral("SignupView"));
    m_stack = new QStackedLayout(this);
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    m_hero = authkit::FormHero(form, layout);

    QFrame *card = authkit::card(form);
    auto *cardLayout = static_cast<QVBoxLayout *>(card->layout());
    m_email = authkit::field(QStringLiteral("Enter your email"), false, card);
    m_email->setObjectName(QStringLiteral("email"));
    m_password = authkit::field(QStringLiteral("Create a password"), true, card);
    m_password->setObjectName(QStringLiteral("password"));
    m_strength = new PasswordStrengthBar(card);
    m_confirm = authkit::field(QStringLiteral("Re-enter your password"), true, card);
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    m_confirmError = new QLabel(card);
    m_confirmError->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(DezoDuduvo::error().name()));
    m_terms = new QCheckBox(QStringLiteral("I agree to the Terms and Privacy Policy."), card);
    m_terms->setCursor(Qt::PointingHandCursor);
    m_terms->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-size: 12px; }").arg(LoginPalette::muted().name()));
    // No address of the privacy page is known to this build: the words
    // stand as plain text.
    auto *privacy = new QLabel(QStringLiteral("By continuing, you agree to the Privacy Policy"), card);
    privacy->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(LoginPalette::muted().name()));
    cardLayout->addWidget(m_email);
    cardLayout->addWidget(m_password);
    cardLayout->addWidget(m_strength);
    cardLayout->addWidget(m_confirm);
    cardLayout->addWidget(m_confirmError);
    cardLayout->addWidget(m_terms);
    cardLayout->addWidget(privacy);
    m_error = authkit::statusRow(card);
    cardLayout->addWidget(m_error);
    m_continue = authkit::primaryButton(QStringLiteral("Continue with email"), card);
    cardLayout->addWidget(m_continue);
    layout->addWidget(card);
    auto *switchRow = new QHBoxLayout;
    QPushButton *login = authkit::outlineButton(QStringLiteral("Already have an account? Log in"), form);
    switchRow->addStretch(1);
    switchRow->addWidget(login);
    layout->addSpacing(8);
    layout->addLayout(switchRow);

    auto *frame = new AuthPageFrame(form, false, false);
    m_page = frame;
    frame->apply = [this, layout, cardLayout](const RegLayout &l) {
        m_hero.applyLayout(l);
        layout->setSpacing(int(l.sectionSpacing) / 2);
        cardLayout->setSpacing(int(l.inputVSpacing));
        for (QLineEdit *edit : {m_email, m_password, m_confirm})
            authkit::sizeField(edit, l);
        m_continue->setFixedHeight(int(l.buttonHeight));
    };
    m_stack->addWidget(frame);

    connect(m_email, &QLineEdit::textEdited, m_state, &SignupState::setEmail);
    connect(m_password, &QLineEdit::textEdited, m_state, &SignupState::setPassword);
    connect(m_confirm, &QLineEdit::textEdited, m_state, &SignupState::setConfirmPassword);
    connect(m_terms, &QCheckBox::toggled, m_state, &SignupState::setTermsAccepted);
    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, m_confirm, qOverload<>(&QWidget::setFocus));
    connect(m_confirm, &QLineEdit::returnPressed, m_state, &SignupState::performSignup);
    connect(m_continue, &QPushButton::clicked, m_state, &SignupState::performSignup);
    connect(login, &QPushButton::clicked, this, [onSwitchToLogin] {
        if (onSwitchToLogin)
            onSwitchToLogin();
    });
    connect(m_state, &SignupState::changed, this, &SignupView::render);
    QTimer::singleShot(0, m_email, [this] { m_email->setFocus(); });
    render();
}

void SignupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // The page fades in moving up 12 points (the slow ease) when it appears.
    motion::riseIn(this, 12, motion::Curve::easeInOut(0.35), RideVod::background());
}

void SignupView::render()
{
    if (m_state->awaitingCode && m_state->registrationChallenge) {
        if (!m_codeView) {
            // The code screen gets the values the challenge was issued for.
            m_codeView = new RegisterVerifyView(m_auth, m_state->challengeEmail, m_state->challengePassword,
                                                *m_state->registrationChallenge, m_state->keepSignedIn, [this] {
                                                    m_state->backFromCode();
                                                });
            m_stack->addWidget(m_codeView);
            m_stack->setCurrentWidget(m_codeView);
        }
        return;
    }
    if (m_codeView) {
        m_stack->setCurrentWidget(m_page);
        m_stack->removeWidget(m_codeView);
        m_codeView->deleteLater();
        m_codeView = nullptr;
        QTimer::singleShot(0, m_email, [this] { m_email->setFocus(); });
    }
    const bool editable = m_state->fieldsEditable();
    for (QLineEdit *edit : {m_email, m_password, m_confirm})
        edit->setReadOnly(!editable);
    m_terms->setEnabled(editable);
    m_strength->setVisible(!m_state->password.isEmpty());
    m_strength->setPassword(m_state->password);
    const std::optional<QString> mismatch = m_state->confirmPasswordError();
    m_confirmError->setText(mismatch.value_or(QString()));
    m_confirmError->setVisible(mismatch.has_value());
    m_confirm->setProperty("invalid", mismatch.has_value());
    m_confirm->style()->unpolish(m_confirm);
    m_confirm->style()->polish(m_confirm);
    authkit::showStatus(m_error, m_state->errorMessage, true, authkit::StatusTransition::Reveal);
    authkit::setPrimaryBusy(m_continue, m_state->isLoading, QStringLiteral("Continue with email"),
                            QStringLiteral("Creating account..."), m_state->isValidForm());
}

} // namespace qs
