#include "flow/FlowGridFlushCoordinator.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace qs {

FlowGridFlushCoordinator &FlowGridFlushCoordinator::shared()
{
    static FlowGridFlushCoordinator instance;
    return instance;
}

void FlowGridFlushCoordinator::registerGrid(const QUuid &token, std::function<void()> flush, Snapshot snapshot)
{
    std::lock_guard lock(m_lock);
    m_token = token;
    m_action = std::move(flush);
    m_snapshot = std::move(snapshot);
}

void FlowGridFlushCoordinator::unregisterGrid(const QUuid &token)
{
    std::lock_guard lock(m_lock);
    if (m_token != token)
        return;
    m_token.reset();
    m_action = nullptr;
    m_snapshot = nullptr;
}

void FlowGridFlushCoordinator::setFlushAction(std::function<void()> action)
{
    std::lock_guard lock(m_lock);
    m_token.reset();
    m_action = std::move(action);
    m_snapshot = nullptr;
}

void FlowGridFlushCoordinator::clearFlushAction()
{
    std::lock_guard lock(m_lock);
    m_token.reset();
    m_action = nullptr;
    m_snapshot = nullptr;
}

std::optional<QUuid> FlowGridFlushCoordinator::token() const
{
    std::lock_guard lock(m_lock);
    return m_token;
}

std::optional<SavedFlow> FlowGridFlushCoordinator::runOnMain(bool wantSnapshot)
{
    auto work = [this, wantSnapshot]() -> std::optional<SavedFlow> {
        // Read the closures on the main thread, where grids register, so a
        // grid replaced meanwhile is never flushed.
        std::function<void()> action;
        Snapshot snapshot;
        {
            std::lock_guard lock(m_lock);
            action = m_action;
            snapshot = m_snapshot;
        }
        if (action)
            action();
        if (!wantSnapshot || !snapshot)
            return std::nullopt;
        return snapshot();
    };
    if (dispatch::isMainThread() || !QCoreApplication::instance())
        return work();
    std::optional<SavedFlow> result;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

void FlowGridFlushCoordinator::flushNow()
{
    {
        std::lock_guard lock(m_lock);
        if (!m_action)
            return;
    }
    runOnMain(false);
}

std::optional<SavedFlow> FlowGridFlushCoordinator::flushAndCaptureSnapshot()
{
    return runOnMain(true);
}

} // namespace qs
