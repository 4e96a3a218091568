#include "account/views/SecurityVerifySheet.h"

#include "account/RegLayout.h"
#include "account/views/AuthKit.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace qs {

SecurityVerifySheet::SecurityVerifySheet(AuthManager &authManager, const QString &email, const QString &password,
                                         bool persistSession, QWidget *parent)
    : QWidget(parent)
    , m_state(new SecurityVerifyState(authManager, email, password, persistSession, this))
{
    setObjectName(QStringLiteral("SecurityVerifySheet"));
    auto *outer = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("SheetPanel"));
    panel->setFixedWidth(430);
    panel->setStyleSheet(QStringLiteral("#SheetPanel { background: %1; border-radius: 12px; }")
                             .arg(LoginPalette::leftBackground().name()));
    outer->addWidget(panel, 0, Qt::AlignCenter);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(18);

    auto *title = new QLabel(QStringLiteral("Verify this device"), panel);
    QFont titleFont = authkit::serifFont(25);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(LoginPalette::primary().name()));
    layout->addWidget(title);
    auto *explanation = new QLabel(m_state->explanation(), panel);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(LoginPalette::secondary().name()));
    layout->addWidget(explanation);

    m_code = new QLineEdit(panel);
    m_code->setPlaceholderText(QStringLiteral("8-character code"));
    m_code->setAlignment(Qt::AlignCenter);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(26);
    mono.setWeight(QFont::DemiBold);
    m_code->setFont(mono);
    m_code->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
                                         " padding: 10px 12px; color: %3; }"
                                         "QLineEdit:focus { border: 1.5px solid rgba(16,16,16,115); }")
                              .arg(LoginPalette::softPanel().name(), LoginPalette::border().name(),
                                   LoginPalette::primary().name()));
    layout->addWidget(m_code);
    m_message = new QLabel(panel);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    m_resend = authkit::linkButton(QStringLiteral("Resend code"), panel, false);
    m_resend->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                           " font-size: 12px; font-weight: 600; }")
                                .arg(LoginPalette::primary().name()));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    m_verify = new QPushButton(QStringLiteral("Verify && Sign In"), panel);
    m_verify->setDefault(true);
    buttons->addWidget(m_resend);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_verify);
    layout->addLayout(buttons);

    connect(m_code, &QLineEdit::textEdited, m_state, &SecurityVerifyState::setCode);
    connect(m_code, &QLineEdit::returnPressed, m_state, &SecurityVerifyState::verify);
    connect(m_verify, &QPushButton::clicked, m_state, &SecurityVerifyState::verify);
    connect(m_resend, &QPushButton::clicked, m_state, &SecurityVerifyState::resend);
    connect(cancel, &QPushButton::clicked, m_state, &SecurityVerifyState::cancel);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_state, &SecurityVerifyState::cancel);
    connect(m_state, &SecurityVerifyState::changed, this, &SecurityVerifySheet::render);
    connect(m_state, &SecurityVerifyState::done, this, &SecurityVerifySheet::done);
    if (parent)
        parent->installEventFilter(this);
    QTimer::singleShot(0, m_code, [this] { m_code->setFocus(); });
    render();
}

void SecurityVerifySheet::render()
{
    if (m_code->text() != m_state->code)
        m_code->setText(m_state->code);
    if (m_state->errorMessage) {
        m_message->setText(*m_state->errorMessage);
        m_message->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 500;")
                                     .arg(LoginPalette::red().name()));
    } else if (m_state->statusMessage) {
        m_message->setText(*m_state->statusMessage);
        m_message->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 500;")
                                     .arg(LoginPalette::secondary().name()));
    }
    m_message->setVisible(m_state->errorMessage || m_state->statusMessage);
    m_resend->setEnabled(!m_state->isWorking);
    m_verify->setEnabled(m_state->canVerify());
    m_verify->setText(m_state->isWorking ? QStringLiteral("…") : QStringLiteral("Verify && Sign In"));
}

void SecurityVerifySheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 70));
}

bool SecurityVerifySheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace qs
