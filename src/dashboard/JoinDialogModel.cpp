#include "JoinDialogModel.h"

#include "core/FlowShareCode.h"
#include "flow/OfflineFlowShareCode.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QTimer>

namespace qs {

namespace {
const QString kBluetoothOnlyKey = QStringLiteral("nearbyBluetoothOnly");
}

QString rawValue(FlowShareConnectionMode mode)
{
    return mode == FlowShareConnectionMode::online ? QStringLiteral("online") : QStringLiteral("offline");
}

bool nearbyBluetoothOnly()
{
    return UserDefaults::standard().boolValue(kBluetoothOnlyKey, false);
}

void setNearbyBluetoothOnly(bool on)
{
    if (on != nearbyBluetoothOnly())
        (void)UserDefaults::standard().set(kBluetoothOnlyKey, on);
}

JoinDialogModel::JoinDialogModel(FlowShareConnectionMode initialMode, Callbacks callbacks, Scheduler scheduler,
                                 QObject *parent)
    : QObject(parent)
    , m_mode(initialMode)
    , m_callbacks(std::move(callbacks))
    , m_scheduler(scheduler ? std::move(scheduler) : Scheduler([](int ms, QObject *context, std::function<void()> work) {
        QTimer::singleShot(ms, context, std::move(work));
    }))
{
}

std::optional<QString> JoinDialogModel::normalizedCode() const
{
    if (m_mode == FlowShareConnectionMode::offline)
        return OfflineFlowShareCode::normalized(m_code);
    return FlowShareCodeInput::normalized(m_code);
}

bool JoinDialogModel::looksValid() const
{
    if (m_mode == FlowShareConnectionMode::offline)
        return OfflineFlowShareCode::isValid(m_code);
    return FlowShareCodeInput::validatedSubmission(m_code).has_value();
}

QString JoinDialogModel::title() const
{
    return m_phase == Phase::success ? QStringLiteral("You're in!") : QStringLiteral("Join a Ziri");
}

QString JoinDialogModel::subtitle() const
{
    if (m_phase == Phase::success)
        return QStringLiteral("Added to your shared flows.");
    return m_mode == FlowShareConnectionMode::offline ? QStringLiteral("Enter an offline code from a nearby device.")
                                                      : QStringLiteral("Paste a share code to jump into a live flow.");
}

QString JoinDialogModel::placeholder() const
{
    return m_mode == FlowShareConnectionMode::offline ? QStringLiteral("DAZE-RIROZER-…") : QStringLiteral("6-digit code");
}

QString JoinDialogModel::joinButtonText() const
{
    if (m_phase == Phase::joining)
        return QStringLiteral("Joining…");
    return m_mode == FlowShareConnectionMode::offline ? QStringLiteral("Connect Offline") : QStringLiteral("Join Ziri");
}

QString JoinDialogModel::successLine() const
{
    return m_mode == FlowShareConnectionMode::offline ? QStringLiteral("Opening a local Ziri for offline pairing…")
                                                      : QStringLiteral("Taking you to your flows…");
}

QString JoinDialogModel::helperText() const
{
    return m_mode == FlowShareConnectionMode::offline
               ? QStringLiteral("No internet is used. Keep both devices nearby while connecting.")
               : QStringLiteral("Codes are private — only people you share them with can join.");
}

JoinDialogModel::ValidationLine JoinDialogModel::validationLine() const
{
    const bool offline = m_mode == FlowShareConnectionMode::offline;
    if (m_phase == Phase::failed)
        return {QStringLiteral("exclamationmark.triangle.fill"), Tone::error, m_failure};
    const std::optional<QString> normalized = normalizedCode();
    if (m_code.isEmpty() || (normalized && normalized->isEmpty()))
        return {QStringLiteral("info.circle"), Tone::hint,
                offline ? QStringLiteral("Enter the DAZE-RIROZER code shown on the nearby device.")
                        : QStringLiteral("Ask a teammate to share their flow, then enter their 6-digit code.")};
    if (looksValid())
        return {QStringLiteral("checkmark.circle.fill"), Tone::valid, QStringLiteral("That looks like a valid share code.")};
    return {QStringLiteral("questionmark.circle"), Tone::warning,
            offline ? QStringLiteral("Offline share codes start with “DAZE-RIROZER-”.")
                    : QStringLiteral("Online share codes are 6 digits, like 482913.")};
}

JoinDialogModel::Tone JoinDialogModel::fieldTone() const
{
    if (m_phase == Phase::failed)
        return Tone::error;
    return looksValid() ? Tone::valid : Tone::hint;
}

bool JoinDialogModel::bluetoothOnly() const
{
    return nearbyBluetoothOnly();
}

void JoinDialogModel::setBluetoothOnly(bool on)
{
    if (on == bluetoothOnly())
        return;
    setNearbyBluetoothOnly(on);
    emit changed();
}

void JoinDialogModel::setCode(const QString &text)
{
    QString bounded = text;
    if (m_mode == FlowShareConnectionMode::online) {
        const FlowShareCodeInput::DisplayProjection projection = FlowShareCodeInput::boundedDisplayInput(text);
        if (projection.truncated)
            bounded = projection.text;
    } else {
        bounded = OfflineFlowShareCode::boundedDisplayInput(text);
    }
    const bool replaced = bounded != text;
    m_code = bounded;
    if (m_phase == Phase::failed) {
        m_phase = Phase::idle;
        m_failure.clear();
    }
    if (replaced)
        emit codeReplaced(m_code);
    emit changed();
}

void JoinDialogModel::paste(const std::optional<QString> &clipboardText)
{
    if (clipboardText && !isBusy()) {
        QString next;
        if (m_mode == FlowShareConnectionMode::online) {
            const QString bounded = FlowShareCodeInput::boundedDisplayInput(*clipboardText).text;
            const std::optional<QString> normalized = FlowShareCodeInput::normalized(bounded);
            next = normalized && !normalized->isEmpty() ? *normalized : bounded;
        } else {
            next = OfflineFlowShareCode::normalized(*clipboardText)
                       .value_or(OfflineFlowShareCode::boundedDisplayInput(*clipboardText));
        }
        m_code = next;
        if (m_phase == Phase::failed) {
            m_phase = Phase::idle;
            m_failure.clear();
        }
        emit codeReplaced(m_code);
        emit changed();
    }
    emit focusRequested();
}

void JoinDialogModel::switchMode(FlowShareConnectionMode mode)
{
    if (isBusy())
        return;
    m_mode = mode;
    m_code.clear();
    m_phase = Phase::idle;
    m_failure.clear();
    emit codeReplaced(m_code);
    emit changed();
}

void JoinDialogModel::submit()
{
    if (!canSubmit() || m_closed)
        return;
    const bool offline = m_mode == FlowShareConnectionMode::offline;
    const std::optional<QString> value = offline ? OfflineFlowShareCode::normalized(m_code)
                                                 : FlowShareCodeInput::validatedSubmission(m_code);
    if (!value)
        return;
    emit focusReleased();
    m_phase = Phase::joining;
    emit changed();
    const quint64 submission = ++m_submission;
    QPointer<JoinDialogModel> self(this);
    const Completion completion = [self, submission](bool success, std::optional<QString> message) {
        if (!self || self->m_closed || submission != self->m_submission || self->m_phase != Phase::joining)
            return;
        if (success) {
            self->m_phase = Phase::success;
            emit self->changed();
            self->m_scheduler(kCloseAfterSuccessMs, self, [self] {
                if (self)
                    self->requestClose();
            });
            return;
        }
        self->m_phase = Phase::failed;
        self->m_failure = message.value_or(QStringLiteral("That code didn't work. Double-check it and try again."));
        emit self->changed();
        emit self->shakeRequested();
        self->m_scheduler(kRefocusAfterFailureMs, self, [self] {
            if (self && !self->m_closed)
                emit self->focusRequested();
        });
    };
    const JoinAction &action = offline ? m_callbacks.onJoinOffline : m_callbacks.onJoin;
    if (action)
        action(*value, completion);
}

void JoinDialogModel::requestClose()
{
    if (m_closed)
        return;
    m_closed = true;
    ++m_submission; // a join still in flight no longer reaches this dialog
    emit focusReleased();
    if (m_callbacks.onClose)
        m_callbacks.onClose();
}

} // namespace qs
