#include "flow/DetachedWorkGate.h"

#include "platform/Dispatch.h"

namespace qs {

DetachedWorkGate &DetachedWorkGate::shared()
{
    static DetachedWorkGate gate;
    return gate;
}

QString DetachedWorkGate::saturatedMessage()
{
    return QStringLiteral("Quillstone is already processing the maximum number of local jobs. Try again after the "
                          "current work finishes.");
}

bool DetachedWorkGate::submit(Job job)
{
    int current = m_inFlight.load();
    do {
        if (current >= kMaxJobs)
            return false;
    } while (!m_inFlight.compare_exchange_weak(current, current + 1));
    dispatch::background([this, job = std::move(job)] {
        std::function<void()> finish = job();
        m_inFlight.fetch_sub(1);
        if (finish)
            dispatch::toMain(std::move(finish));
    });
    return true;
}

} // namespace qs
