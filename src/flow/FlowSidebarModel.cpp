#include "flow/FlowSidebarModel.h"

#include "formats/CustomTemplateStore.h"
#include "formats/DebateFormats.h"
#include "formats/SpeechTimeSettings.h"
#include "team/LocalNotifications.h"

#include <QUuid>

#include <algorithm>

namespace qs {

namespace {

constexpr qint64 kSecondMs = 1000;
constexpr int kMaxAuthoredPrepSeconds = 1800;

// Seconds shown for a time in ms: whole elapsed seconds for the stopwatch,
// seconds begun for a countdown (3:00 stays until a full second is gone).
int shownSeconds(qint64 ms, bool countdown)
{
    const qint64 seconds = countdown ? (ms + kSecondMs - 1) / kSecondMs : ms / kSecondMs;
    return int(std::min<qint64>(seconds, std::numeric_limits<int>::max()));
}

} // namespace

FlowSidebarModel::FlowSidebarModel(const SavedFlow &flow, Services services, QObject *parent)
    : QObject(parent), m_flow(flow), m_services(std::move(services))
{
    if (!m_services.clock)
        m_services.clock = std::make_shared<SteadyRoundClock>(this);
    if (!m_services.notify)
        m_services.notify = &LocalNotifications::fire;
    if (!m_services.templates)
        m_services.templates = [] { return CustomTemplateStore::shared().templates(); };
    if (!m_services.defaultPrepSeconds)
        m_services.defaultPrepSeconds = [] { return SpeechTimeSettings::shared().prepSeconds; };
    m_prepBankSeconds = m_totalPrepSeconds = m_services.defaultPrepSeconds();
    m_anchorMs = m_services.clock->nowMs();
}

FlowSidebarModel::~FlowSidebarModel()
{
    m_services.clock->cancelWake();
}

void FlowSidebarModel::setFlow(const SavedFlow &flow)
{
    const bool prepChanged = flow.customPrepSeconds != m_flow.customPrepSeconds;
    m_flow = flow;
    if (prepChanged)
        adoptAuthoredPrep();
    emit changed();
}

// ---- timer

qint64 FlowSidebarModel::currentMs() const
{
    if (!m_running)
        return m_anchorValueMs;
    const qint64 passed = std::max<qint64>(0, m_services.clock->nowMs() - m_anchorMs);
    return m_countdown ? std::max<qint64>(0, m_anchorValueMs - passed) : m_anchorValueMs + passed;
}

void FlowSidebarModel::setTimeMs(qint64 ms)
{
    m_anchorValueMs = std::max<qint64>(0, ms);
    m_anchorMs = m_services.clock->nowMs();
}

void FlowSidebarModel::setRunning(bool running)
{
    if (running == m_running)
        return;
    // Freeze or restart from the value as of now.
    setTimeMs(currentMs());
    m_running = running;
}

void FlowSidebarModel::settle()
{
    const int shown = shownSeconds(currentMs(), m_countdown);
    if (shown != m_timeSeconds) {
        const int from = m_timeSeconds;
        m_timeSeconds = shown;
        handleTimeSecondsChange(from, shown);
    }
    scheduleWake();
    emit changed();
}

void FlowSidebarModel::handleTimeSecondsChange(int from, int to)
{
    bool reachedZero = false;
    if (m_countdown && m_running && m_countdownStartSeconds >= 1 && from >= 1 && to == 0) {
        m_pulsing = true;
        reachedZero = true;
        m_services.notify(QStringLiteral("flowtimer-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                          QStringLiteral("Time's up"), QStringLiteral("Your Quillstone round timer reached zero."));
    } else {
        m_pulsing = false;
    }
    if (m_prepActive && m_countdown)
        m_prepBankSeconds = std::max(to, 0);
    if (reachedZero)
        emit timesUp();
}

void FlowSidebarModel::scheduleWake()
{
    if (m_running && m_countdown)
        m_services.clock->wakeAt(m_anchorMs + m_anchorValueMs, [this] { refresh(); });
    else
        m_services.clock->cancelWake();
}

void FlowSidebarModel::refresh()
{
    const int before = m_timeSeconds;
    const bool wasRunning = m_running;
    const int shown = shownSeconds(currentMs(), m_countdown);
    if (shown != m_timeSeconds) {
        m_timeSeconds = shown;
        handleTimeSecondsChange(before, shown);
    }
    // A countdown stops where it reaches zero; it is not left running.
    if (m_running && m_countdown && currentMs() == 0)
        setRunning(false);
    if (before != m_timeSeconds || wasRunning != m_running) {
        scheduleWake();
        emit changed();
    }
}

int FlowSidebarModel::msUntilNextChange() const
{
    if (!m_running)
        return int(kSecondMs);
    const qint64 ms = currentMs();
    const qint64 rest = m_countdown ? ms % kSecondMs : kSecondMs - ms % kSecondMs;
    return int(rest == 0 ? kSecondMs : rest);
}

bool FlowSidebarModel::isTimerDanger() const
{
    return m_countdown && m_countdownStartSeconds >= 1 && m_timeSeconds < 31;
}

FlowSidebarModel::TimerStatus FlowSidebarModel::timerStatus() const
{
    if (m_countdown && m_timeSeconds == 0 && m_countdownStartSeconds >= 1)
        return TimerStatus::timesUp;
    if (m_running)
        return TimerStatus::live;
    if (m_timeSeconds < 1)
        return TimerStatus::ready;
    return TimerStatus::paused;
}

QString FlowSidebarModel::timerStatusLabel() const
{
    switch (timerStatus()) {
    case TimerStatus::timesUp:
        return QStringLiteral("TIME'S UP");
    case TimerStatus::live:
        return QStringLiteral("LIVE");
    case TimerStatus::ready:
        return QStringLiteral("READY");
    case TimerStatus::paused:
        break;
    }
    return QStringLiteral("PAUSED");
}

QString FlowSidebarModel::activeTimerContext() const
{
    if (m_prepActive)
        return QStringLiteral("Prep time remaining");
    if (m_activeSpeechIndex) {
        const QList<SpeechSegment> speeches = speechSegments();
        if (*m_activeSpeechIndex >= 0 && *m_activeSpeechIndex < speeches.size())
            return speeches[*m_activeSpeechIndex].name;
    }
    if (m_activePresetIndex) {
        const QList<TimerPreset> &presets = TimerPresets::presets(m_flow.format);
        if (*m_activePresetIndex >= 0 && *m_activePresetIndex < presets.size())
            return presets[*m_activePresetIndex].label + QStringLiteral(" quick start");
    }
    return m_countdown ? QStringLiteral("Choose a speech or quick start") : QStringLiteral("Elapsed round time");
}

double FlowSidebarModel::countdownProgress() const
{
    if (!m_countdown)
        return 0;
    const int total = m_prepActive ? m_totalPrepSeconds : m_countdownStartSeconds;
    if (total < 1)
        return 0;
    const int value = m_prepActive ? m_prepBankSeconds : m_timeSeconds;
    return std::clamp(double(value) / double(total), 0.0, 1.0);
}

QString FlowSidebarModel::timeText(int seconds)
{
    return QString::asprintf("%d:%02d", seconds / 60, seconds % 60);
}

void FlowSidebarModel::toggleRunning()
{
    setRunning(!m_running);
    if (m_running)
        m_pulsing = false;
    settle();
}

void FlowSidebarModel::resetTimer()
{
    setRunning(false);
    const int to = m_prepActive ? m_prepBankSeconds : m_countdown ? m_countdownStartSeconds : 0;
    setTimeMs(qint64(to) * kSecondMs);
    m_pulsing = false;
    m_activePresetIndex.reset();
    m_activeSpeechIndex.reset();
    m_prepActive = false;
    settle();
}

void FlowSidebarModel::selectStopwatch()
{
    if (!m_countdown)
        return;
    setRunning(false);
    m_countdown = false;
    setTimeMs(0);
    m_pulsing = false;
    m_prepActive = false;
    settle();
}

void FlowSidebarModel::selectCountdown()
{
    if (m_countdown)
        return;
    setRunning(false);
    m_countdown = true;
    setTimeMs(qint64(m_countdownStartSeconds) * kSecondMs);
    m_pulsing = false;
    m_prepActive = false;
    settle();
}

QList<FlowSidebarModel::QuickStartPreset> FlowSidebarModel::quickStartPresets() const
{
    QList<QuickStartPreset> out;
    const QList<TimerPreset> &presets = TimerPresets::presets(m_flow.format);
    for (int i = 0; i < presets.size(); ++i) {
        if (presets[i].label != QLatin1String("Prep"))
            out.append({i, presets[i].time, presets[i].label});
    }
    return out;
}

void FlowSidebarModel::startPreset(int index)
{
    const QList<TimerPreset> &presets = TimerPresets::presets(m_flow.format);
    if (index < 0 || index >= presets.size())
        return;
    const int seconds = int(std::clamp<qint64>(TimerPresets::parseTime(presets[index].time), 0, 24 * 3600));
    setRunning(false);
    m_countdown = true;
    m_countdownStartSeconds = seconds;
    setTimeMs(qint64(seconds) * kSecondMs);
    m_running = true;
    m_pulsing = false;
    m_activePresetIndex = index;
    m_activeSpeechIndex.reset();
    m_prepActive = false;
    settle();
}

// ---- prep bank

int FlowSidebarModel::authoredPrepSeconds() const
{
    if (m_flow.customPrepSeconds)
        return int(std::clamp<qint64>(*m_flow.customPrepSeconds, 0, kMaxAuthoredPrepSeconds));
    return m_services.defaultPrepSeconds();
}

double FlowSidebarModel::prepProgress() const
{
    if (m_totalPrepSeconds < 1)
        return 0;
    return std::clamp(double(m_prepBankSeconds) / double(m_totalPrepSeconds), 0.0, 1.0);
}

std::optional<int> FlowSidebarModel::prepPresetIndex() const
{
    const QList<TimerPreset> &presets = TimerPresets::presets(m_flow.format);
    for (int i = 0; i < presets.size(); ++i) {
        if (presets[i].label == QLatin1String("Prep"))
            return i;
    }
    return std::nullopt;
}

void FlowSidebarModel::adoptAuthoredPrep()
{
    const int authored = authoredPrepSeconds();
    if (m_totalPrepSeconds == authored)
        return;
    const int bank = m_prepBankSeconds;
    const bool wasFull = bank == m_totalPrepSeconds;
    m_totalPrepSeconds = authored;
    m_prepBankSeconds = wasFull ? authored : std::min(authored, bank);
    // A smaller bank also bounds the prep countdown that spends it, so the
    // next second cannot put more prep back than the bank now holds.
    if (m_prepActive && m_countdown) {
        m_countdownStartSeconds = std::min(m_countdownStartSeconds, authored);
        if (currentMs() > qint64(authored) * kSecondMs)
            setTimeMs(qint64(authored) * kSecondMs);
    }
    settle();
}

void FlowSidebarModel::togglePrep()
{
    if (!m_prepActive) {
        if (const auto index = prepPresetIndex())
            activatePrep(*index);
        return;
    }
    toggleRunning();
}

void FlowSidebarModel::activatePrep(int index)
{
    if (m_prepBankSeconds < 1)
        return;
    setRunning(false);
    m_countdownStartSeconds = m_prepBankSeconds;
    m_countdown = true;
    setTimeMs(qint64(m_prepBankSeconds) * kSecondMs);
    m_running = true;
    m_pulsing = false;
    m_activePresetIndex = index;
    m_activeSpeechIndex.reset();
    m_prepActive = true;
    settle();
}

void FlowSidebarModel::resetPrepBank()
{
    m_prepBankSeconds = m_totalPrepSeconds;
    if (m_prepActive) {
        m_countdownStartSeconds = m_totalPrepSeconds;
        setTimeMs(qint64(m_totalPrepSeconds) * kSecondMs);
        m_pulsing = false;
    }
    settle();
}

// ---- speech order

QList<SpeechSegment> FlowSidebarModel::speechSegments() const
{
    return SpeechOrder::segments(m_flow, m_services.templates());
}

void FlowSidebarModel::toggleSpeechOrder()
{
    m_speechOrderExpanded = !m_speechOrderExpanded;
    emit changed();
}

SpeechRowState FlowSidebarModel::speechState(int index) const
{
    if (m_activeSpeechIndex == index)
        return SpeechRowState::active;
    if (m_completedSpeeches.contains(index))
        return SpeechRowState::completed;
    return SpeechRowState::upcoming;
}

void FlowSidebarModel::selectSpeech(int index)
{
    const QList<SpeechSegment> speeches = speechSegments();
    if (index < 0 || index >= speeches.size())
        return;
    if (m_activeSpeechIndex)
        m_completedSpeeches.insert(*m_activeSpeechIndex);
    m_activeSpeechIndex = index;
    const int seconds = speeches[index].seconds;
    setRunning(false);
    m_activePresetIndex.reset();
    m_prepActive = false;
    m_countdownStartSeconds = seconds;
    m_countdown = true;
    setTimeMs(qint64(seconds) * kSecondMs);
    m_running = true;
    m_pulsing = false;
    settle();
}

// ---- import

void FlowSidebarModel::resetRoundForImportedFlow(const SavedFlow &flow)
{
    m_flow = flow;
    setRunning(false);
    setTimeMs(0);
    m_countdownStartSeconds = 0;
    m_activeSpeechIndex.reset();
    m_activePresetIndex.reset();
    m_completedSpeeches.clear();
    m_prepActive = false;
    m_totalPrepSeconds = authoredPrepSeconds();
    m_prepBankSeconds = m_totalPrepSeconds;
    settle();
}

} // namespace qs
