#include "NotificationCenter.h"

#include "Dispatch.h"

#include <QMutexLocker>

#include <algorithm>

namespace qs {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString &name, QObject *context, Handler handler,
                                                               Delivery delivery)
{
    return addObserverForObject(name, QVariant(), context, std::move(handler), delivery);
}

NotificationCenter::ObserverId NotificationCenter::addObserverForObject(const QString &name, const QVariant &object,
                                                                        QObject *context, Handler handler,
                                                                        Delivery delivery)
{
    Observer o;
    o.name = name;
    o.object = object;
    o.hasContext = context != nullptr;
    o.context = context;
    o.contextKey = context;
    o.delivery = delivery;
    o.handler = std::make_shared<Handler>(std::move(handler));
    o.alive = std::make_shared<std::atomic<bool>>(true);
    return add(std::move(o));
}

NotificationCenter::ObserverId NotificationCenter::add(Observer observer)
{
    QMutexLocker lock(&m_mutex);
    // Observers whose context died are pruned here and in post(); a dead
    // context's address may be reused by a new object, so drop them first.
    std::erase_if(m_observers, [](const Observer &o) { return o.hasContext && o.context.isNull(); });
    observer.id = m_nextId++;
    m_observers.push_back(std::move(observer));
    return m_observers.back().id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_observers, [id](const Observer &o) {
        if (o.id != id)
            return false;
        o.alive->store(false);
        return true;
    });
}

void NotificationCenter::removeObservers(const QObject *context)
{
    if (!context)
        return;
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_observers, [context](const Observer &o) {
        if (!o.hasContext || o.contextKey != context)
            return false;
        o.alive->store(false);
        return true;
    });
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    std::vector<Observer> targets;
    {
        QMutexLocker lock(&m_mutex);
        std::erase_if(m_observers, [](const Observer &o) { return o.hasContext && o.context.isNull(); });
        for (const Observer &o : m_observers) {
            if (!o.name.isEmpty() && o.name != notification.name)
                continue;
            if (o.object.isValid() && o.object != notification.object)
                continue;
            targets.push_back(o);
        }
    }
    // Handlers run without the lock so they may post, add or remove.
    for (const Observer &o : targets) {
        if (!o.alive->load())
            continue; // removed by an earlier handler of this post
        if (o.delivery == Delivery::PostingThread) {
            if (o.hasContext && o.context.isNull())
                continue;
            (*o.handler)(notification);
        } else {
            auto alive = o.alive;
            auto handler = o.handler;
            auto deliver = [alive, handler, notification] {
                if (alive->load())
                    (*handler)(notification);
            };
            if (o.hasContext) {
                QObject *context = o.context.data();
                if (!context)
                    continue;
                dispatch::toMain(context, std::move(deliver));
            } else {
                dispatch::toMain(std::move(deliver));
            }
        }
    }
}

int NotificationCenter::observerCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_observers.begin(), m_observers.end(),
                             [](const Observer &o) { return !o.hasContext || !o.context.isNull(); }));
}

} // namespace qs
