#include "core/OfflineState.h"

#include <QCoreApplication>
#include <QThread>

namespace qs {

OfflineState &OfflineState::shared()
{
    static OfflineState *instance = [] {
        auto *state = new OfflineState;
        // Lives on the main thread whichever thread asked first, so its
        // signals reach views there.
        if (QCoreApplication::instance())
            state->moveToThread(QCoreApplication::instance()->thread());
        return state;
    }();
    return *instance;
}

void OfflineState::setOffline(bool offline)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == thread());
    if (m_isOffline == offline)
        return;
    m_isOffline = offline;
    emit isOfflineChanged(offline);
}

} // namespace qs
