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

void FlowGridFlushCoordinator::setFlushAction(std::function<void()> action)
{
    std::lock_guard lock(m_lock);
    m_action = std::move(action);
}

void FlowGridFlushCoordinator::clearFlushAction()
{
    std::lock_guard lock(m_lock);
    m_action = nullptr;
}

void FlowGridFlushCoordinator::flushNow()
{
    std::function<void()> action;
    {
        std::lock_guard lock(m_lock);
        action = m_action;
    }
    if (!action)
        return;
    if (dispatch::isMainThread() || !QCoreApplication::instance()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), action, Qt::BlockingQueuedConnection);
}

} // namespace qs
