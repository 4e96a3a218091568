#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qs {

enum class FlowShareConnectionMode { online, offline };
QString rawValue(FlowShareConnectionMode mode);

// The nearby session's "Bluetooth Only" preference ("nearbyBluetoothOnly"),
// read by the session manager when it picks a transport.
bool nearbyBluetoothOnly();
void setNearbyBluetoothOnly(bool on);

// The join dialog's state: the typed code checked by the current mode's
// rules, the submission and its outcome. The widget draws it and forwards
// input; tests drive it directly.
class JoinDialogModel : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(bool success, std::optional<QString> message)>;
    using JoinAction = std::function<void(const QString &code, Completion)>;
    // Runs `work` after `ms` unless `context` is gone first.
    using Scheduler = std::function<void(int ms, QObject *context, std::function<void()> work)>;

    enum class Phase { idle, joining, success, failed };
    enum class Tone { hint, valid, warning, error };

    struct Callbacks {
        JoinAction onJoin;
        JoinAction onJoinOffline;
        std::function<void()> onClose;
    };

    JoinDialogModel(FlowShareConnectionMode initialMode, Callbacks callbacks, Scheduler scheduler = {},
                    QObject *parent = nullptr);

    FlowShareConnectionMode mode() const { return m_mode; }
    QString code() const { return m_code; }
    Phase phase() const { return m_phase; }
    QString failureMessage() const { return m_failure; }

    std::optional<QString> normalizedCode() const;
    bool looksValid() const;
    bool isBusy() const { return m_phase == Phase::joining || m_phase == Phase::success; }
    bool canSubmit() const { return looksValid() && !isBusy(); }
    // Cancel stays usable while a join is in flight: a submission that never
    // answers must not trap the user. Only the brief success state holds it.
    bool canCancel() const { return m_phase != Phase::success; }

    // ---- texts ----
    QString title() const;
    QString subtitle() const;
    QString placeholder() const;
    QString joinButtonText() const;
    QString successLine() const;
    QString helperText() const;
    struct ValidationLine {
        QString symbol;
        Tone tone = Tone::hint;
        QString text;
    };
    ValidationLine validationLine() const;
    // The field's outline: error, focused (accent), valid, plain.
    Tone fieldTone() const;

    bool bluetoothOnly() const;
    void setBluetoothOnly(bool on);

    // ---- input ----
    // Every change of the field, whatever made it: bounded, and a failure
    // returns to the hints.
    void setCode(const QString &text);
    // The clipboard's plain text, or none.
    void paste(const std::optional<QString> &clipboardText);
    void switchMode(FlowShareConnectionMode mode);
    void submit();
    void requestClose();

    static constexpr int kCloseAfterSuccessMs = 1150;
    static constexpr int kRefocusAfterFailureMs = 100;

signals:
    void changed();
    // The field is set from the model (bounded or pasted text).
    void codeReplaced(const QString &code);
    void shakeRequested();
    void focusRequested();
    void focusReleased();

private:
    FlowShareConnectionMode m_mode;
    Callbacks m_callbacks;
    Scheduler m_scheduler;
    QString m_code;
    Phase m_phase = Phase::idle;
    QString m_failure;
    // Numbers submissions: a completion of an earlier submission, or one
    // arriving after the dialog closed, changes nothing.
    quint64 m_submission = 0;
    bool m_closed = false;
};

} // namespace qs
