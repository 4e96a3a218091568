#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace qs {

// One broadcast: a name, an optional object it concerns and extra values.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Named broadcasts between parts of the app that do not know each other
// (a flow opened from a message, "flowsDidChange" after a save). Thread-safe:
// any thread may post, observe and remove.
class NotificationCenter {
public:
    using ObserverId = quint64;
    using Handler = std::function<void(const Notification &)>;

    enum class Delivery {
        // Called synchronously inside post(), on the posting thread.
        PostingThread,
        // Queued to the main thread's event loop, always after post() returns.
        MainThread,
    };

    static NotificationCenter &defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // An empty name observes every notification. With a context the observer
    // goes away with the context (for MainThread delivery the context should
    // live on the main thread); without one it stays until removed.
    ObserverId addObserver(const QString &name, QObject *context, Handler handler,
                           Delivery delivery = Delivery::PostingThread);
    // Observes only posts whose object equals `object`.
    ObserverId addObserverForObject(const QString &name, const QVariant &object, QObject *context,
                                    Handler handler, Delivery delivery = Delivery::PostingThread);

    // After removal returns, the observer is not called again from posts
    // that start later, nor from queued MainThread deliveries still pending.
    void removeObserver(ObserverId id);
    void removeObservers(const QObject *context);

    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});
    void post(const Notification &notification);

    int observerCount() const;

private:
    struct Observer {
        ObserverId id = 0;
        QString name;
        QVariant object;
        bool hasContext = false;
        QPointer<QObject> context;
        const QObject *contextKey = nullptr;
        Delivery delivery = Delivery::PostingThread;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };

    ObserverId add(Observer observer);

    mutable QMutex m_mutex;
    std::vector<Observer> m_observers;
    ObserverId m_nextId = 1;
};

} // namespace qs
