#include "flow/FlowEditorScheduler.h"

#include <QTimer>

#include <cmath>

namespace qs {

namespace {

ScheduledHandle startTimer(QObject *context, double seconds, bool repeating, std::function<void()> work)
{
    auto handle = std::make_shared<ScheduledWork>();
    handle->interval = seconds;
    handle->repeating = repeating;
    if (!context)
        return handle;
    QPointer<QTimer> timer = new QTimer(context);
    timer->setSingleShot(!repeating);
    timer->setInterval(int(std::lround(seconds * 1000)));
    std::weak_ptr<ScheduledWork> weak = handle;
    QObject::connect(timer, &QTimer::timeout, context, [weak, repeating, work, timer] {
        auto alive = weak.lock();
        if (!alive || !alive->isActive())
            return;
        if (!repeating) {
            alive->cancel = nullptr;
            if (timer)
                timer->deleteLater();
        }
        work();
    });
    handle->cancel = [timer] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    };
    timer->start();
    return handle;
}

} // namespace

ScheduledHandle QtFlowEditorScheduler::repeating(double seconds, std::function<void()> tick)
{
    return startTimer(m_context, seconds, true, std::move(tick));
}

ScheduledHandle QtFlowEditorScheduler::once(double seconds, std::function<void()> work)
{
    return startTimer(m_context, seconds, false, std::move(work));
}

void QtFlowEditorScheduler::post(std::function<void()> work)
{
    if (m_context)
        QTimer::singleShot(0, m_context, std::move(work));
}

} // namespace qs
