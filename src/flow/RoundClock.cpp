#include "flow/RoundClock.h"

#include <algorithm>

namespace qs {

SteadyRoundClock::SteadyRoundClock(QObject *context)
{
    m_elapsed.start();
    m_timer = new QTimer(context);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
}

qint64 SteadyRoundClock::nowMs() const
{
    return m_elapsed.elapsed();
}

void SteadyRoundClock::wakeAt(qint64 atMs, std::function<void()> wake)
{
    if (!m_timer)
        return;
    m_timer->stop();
    QObject::disconnect(m_timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [wake = std::move(wake)] { wake(); });
    m_timer->start(int(std::clamp<qint64>(atMs - nowMs(), 0, 24LL * 3600 * 1000)));
}

void SteadyRoundClock::cancelWake()
{
    if (m_timer)
        m_timer->stop();
}

} // namespace qs
