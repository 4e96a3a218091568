#pragma once

#include "core/SavedFlow.h"
#include "flow/RoundClock.h"
#include "flow/SpeechOrder.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

// The round state of one open flow's sidebar: the speech timer (stopwatch or
// countdown), the prep bank, the speech order and the quick-start presets.
// View state only: never saved with the flow, fresh for each sidebar.
//
// The timer is kept against a monotonic clock (RoundClock): the time shown is
// derived from it, so the view's one-second tick only refreshes the display,
// and a late tick, a hidden or collapsed sidebar or a busy event loop loses no
// time. The model wakes itself when a running countdown is due to reach zero,
// so the time's-up notification comes on time with or without a view.
// Main thread only.
class FlowSidebarModel : public QObject {
    Q_OBJECT
public:
    using Notifier = std::function<void(const QString &id, const QString &title, const QString &body)>;

    struct Services {
        // The clock; a steady clock bound to the model when absent.
        std::shared_ptr<RoundClock> clock;
        // Posts a user notification; LocalNotifications::fire when absent.
        Notifier notify;
        // The user's custom formats; the signed-in account's when absent.
        std::function<QList<CustomFlowTemplate>()> templates;
        // The user's default prep time; the speech-time settings' when absent.
        std::function<int()> defaultPrepSeconds;
    };

    enum class TimerStatus { timesUp, live, ready, paused };

    struct QuickStartPreset {
        int index = 0; // in the format's full preset list
        QString time;
        QString label;
    };

    explicit FlowSidebarModel(const SavedFlow &flow, Services services = {}, QObject *parent = nullptr);
    ~FlowSidebarModel() override;

    // ---- the open flow (owned by the workspace; the model keeps a copy)
    const SavedFlow &flow() const { return m_flow; }
    // A change of the flow's own prep time resizes the bank.
    void setFlow(const SavedFlow &flow);

    // ---- timer
    int timeSeconds() const { return m_timeSeconds; }
    bool isTimerRunning() const { return m_running; }
    bool isCountdown() const { return m_countdown; }
    int countdownStartSeconds() const { return m_countdownStartSeconds; }
    bool isPulsing() const { return m_pulsing; }
    std::optional<int> activePresetIndex() const { return m_activePresetIndex; }

    bool isTimerDanger() const;
    TimerStatus timerStatus() const;
    QString timerStatusLabel() const;
    QString activeTimerContext() const;
    double countdownProgress() const;
    static QString timeText(int seconds);

    // Reads the clock and publishes the time; a running countdown that has
    // reached zero stops here. The view's tick calls it.
    void refresh();
    // How long until the shown time next changes (1000 when stopped).
    int msUntilNextChange() const;

    void toggleRunning();
    void resetTimer();
    void selectStopwatch();
    void selectCountdown();
    QList<QuickStartPreset> quickStartPresets() const;
    void startPreset(int index);

    // ---- prep bank
    int prepBankSeconds() const { return m_prepBankSeconds; }
    int totalPrepSeconds() const { return m_totalPrepSeconds; }
    bool isPrepActive() const { return m_prepActive; }
    int authoredPrepSeconds() const;
    double prepProgress() const;
    std::optional<int> prepPresetIndex() const;
    void adoptAuthoredPrep();
    // The card's start/pause button.
    void togglePrep();
    void activatePrep(int index);
    void resetPrepBank();

    // ---- speech order
    QString resolvedFormat() const { return SpeechOrder::resolvedFormat(m_flow); }
    QString roundSummary() const { return SpeechOrder::roundSummary(m_flow); }
    QList<SpeechSegment> speechSegments() const;
    std::optional<int> activeSpeechIndex() const { return m_activeSpeechIndex; }
    const QSet<int> &completedSpeeches() const { return m_completedSpeeches; }
    bool isSpeechOrderExpanded() const { return m_speechOrderExpanded; }
    void toggleSpeechOrder();
    SpeechRowState speechState(int index) const;
    void selectSpeech(int index);

    // ---- import
    // The open flow was replaced by an imported one: the round starts afresh
    // (timer stopped at 0, no speech or preset, full bank of its prep time);
    // the timer's mode is kept.
    void resetRoundForImportedFlow(const SavedFlow &flow);

signals:
    // After any change of the state above.
    void changed();
    // A running countdown reached zero (after the notification was posted).
    void timesUp();

private:
    qint64 currentMs() const;
    void setTimeMs(qint64 ms);
    void setRunning(bool running);
    // Publishes the time and runs the time-change rules, then re-arms the
    // wake-up and tells observers.
    void settle();
    void handleTimeSecondsChange(int from, int to);
    void scheduleWake();

    SavedFlow m_flow;
    Services m_services;

    // The timer: the value (elapsed or remaining ms) as of `m_anchorMs`.
    qint64 m_anchorMs = 0;
    qint64 m_anchorValueMs = 0;
    int m_timeSeconds = 0;
    bool m_running = false;
    bool m_countdown = false;
    int m_countdownStartSeconds = 0;
    bool m_pulsing = false;
    std::optional<int> m_activePresetIndex;

    int m_prepBankSeconds = 0;
    int m_totalPrepSeconds = 0;
    bool m_prepActive = false;

    std::optional<int> m_activeSpeechIndex;
    QSet<int> m_completedSpeeches;
    bool m_speechOrderExpanded = true;
};

} // namespace qs
