#include "richtext/CellEditorCoordinator.h"

#include "richtext/ContentSizeGate.h"
#include "richtext/PasteOptionsTextEditor.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace qs {

EditorScheduler EditorScheduler::system()
{
    return {[] { return QDateTime::currentMSecsSinceEpoch(); },
            [](QObject *context, int delayMs, std::function<void()> call) {
                QTimer::singleShot(std::max(0, delayMs), context, std::move(call));
            }};
}

QString utf8Prefix(const QString &text, qint64 maxBytes)
{
    return scalarPrefix(text, std::numeric_limits<qint64>::max(), maxBytes, std::numeric_limits<qint64>::max());
}

DecodedCellString decodeCellString(const QString &stored)
{
    const qint64 bytes = ContentSizeGate::utf8Length(stored);
    if (bytes > ContentSizeGate::kCellContentLimit) {
        const QString cut = utf8Prefix(stored, ContentSizeGate::kCellContentLimit);
        return {AttributedString(cut), ContentSizeGate::utf8Length(cut), false};
    }
    const QByteArray utf8 = stored.toUtf8();
    if (rtf::isRtf(utf8)) {
        rtf::ReadLimits limits;
        limits.maxTextLength = ContentSizeGate::kCellContentLimit;
        auto read = rtf::read(utf8, limits);
        if (read)
            return {*read, ContentSizeGate::utf8Length(read->string()), true};
    }
    return {AttributedString(stored), bytes, false};
}

CellEditorCoordinator::CellEditorCoordinator(Binding binding, EditorScheduler scheduler, QObject *parent)
    : QObject(parent), m_binding(std::move(binding)), m_scheduler(std::move(scheduler))
{
    m_lastSynced = m_binding.read ? m_binding.read() : QString();
    PasteOptionsTextEditor::registerPendingFlush(this, [this] { return flushPendingTextChange(); });
}

CellEditorCoordinator::~CellEditorCoordinator()
{
    PasteOptionsTextEditor::unregisterPendingFlush(this);
}

void CellEditorCoordinator::userEdited(const QString &encoded)
{
    m_lastLocalEditMs = m_scheduler.nowMs();
    scheduleBindingWrite(encoded);
}

void CellEditorCoordinator::scheduleBindingWrite(const QString &encoded)
{
    m_pendingText = encoded;
    const quint64 ticket = ++m_writeTicket;
    const qint64 now = m_scheduler.nowMs();
    const qint64 elapsed = m_lastFlushMs ? now - *m_lastFlushMs : std::numeric_limits<qint64>::max();
    const int delay = elapsed >= kBindingWriteDelayMs ? 0 : int(std::min<qint64>(kBindingWriteDelayMs - elapsed, kBindingWriteDelayMs));
    m_writeScheduled = true;
    m_scheduler.schedule(this, delay, [this, ticket] {
        if (ticket == m_writeTicket)
            flushPendingTextChange();
    });
}

bool CellEditorCoordinator::flushPendingTextChange()
{
    ++m_writeTicket;
    m_writeScheduled = false;
    if (!m_pendingText)
        return false;
    const QString text = *std::exchange(m_pendingText, std::nullopt);
    m_lastFlushMs = m_scheduler.nowMs();
    m_lastSynced = text;
    if (m_binding.read && m_binding.write && m_binding.read() != text)
        m_binding.write(text);
    return true;
}

void CellEditorCoordinator::cancelPendingTextChange()
{
    ++m_writeTicket;
    m_writeScheduled = false;
    m_pendingText.reset();
}

bool CellEditorCoordinator::isActivelyTyping() const
{
    if (!m_lastLocalEditMs || !viewHasFocus || !viewHasFocus())
        return false;
    return m_scheduler.nowMs() - *m_lastLocalEditMs < kTypingPauseMs;
}

void CellEditorCoordinator::bindingUpdated()
{
    if (m_dismantled || !m_binding.read)
        return;
    if (m_binding.read() == m_lastSynced)
        return;
    if (isActivelyTyping()) {
        scheduleDeferredRemoteApply(kTypingPauseMs);
        return;
    }
    ++m_remoteTicket;
    applyBindingNow();
}

void CellEditorCoordinator::scheduleDeferredRemoteApply(int delayMs)
{
    const quint64 ticket = ++m_remoteTicket;
    m_scheduler.schedule(this, std::clamp(delayMs, 100, kTypingPauseMs), [this, ticket] {
        if (ticket != m_remoteTicket || m_dismantled)
            return;
        if (isActivelyTyping()) {
            scheduleDeferredRemoteApply(kRecheckMs);
            return;
        }
        if (m_binding.read() == m_lastSynced)
            return;
        applyBindingNow();
    });
}

void CellEditorCoordinator::applyBindingNow()
{
    cancelPendingTextChange();
    m_lastSynced = m_binding.read();
    if (applyToView)
        applyToView(m_lastSynced);
}

void CellEditorCoordinator::dismantle()
{
    if (m_dismantled)
        return;
    flushPendingTextChange();
    m_dismantled = true;
    ++m_remoteTicket;
    PasteOptionsTextEditor::unregisterPendingFlush(this);
}

} // namespace qs
