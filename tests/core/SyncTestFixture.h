#pragma once

// Shared set-up of the offline-sync tests: a private home, the real flow
// cache opened for one account, a backend on 127.0.0.1 and the console
// lines the sync prints.

#include "AuthTestFixture.h"

#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/Constants.h"
#include "support/Wait.h"

#include <QMutex>
#include <QThread>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>

namespace qs::test {

// Collects every line logged while it exists (the sync's console output).
class LogCapture {
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int count(const QString &fragment) const
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(fragment) ? 1 : 0;
        return n;
    }
    QStringList matching(const QString &fragment) const { return lines().filter(fragment); }

    // Called with every line, on the thread that logs it, as it is logged:
    // a test can react to a step at the moment it happens instead of
    // racing it. Set it before the logging starts.
    void onLine(std::function<void(const QString &)> observer) { m_observer = std::move(observer); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *capture = s_current) {
            {
                QMutexLocker lock(&capture->m_mutex);
                capture->m_lines.append(message);
            }
            if (capture->m_observer)
                capture->m_observer(message);
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::function<void(const QString &)> m_observer;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Timings a hundred times shorter than the application's.
inline SyncTimings fastTimings()
{
    SyncTimings t;
    t.minProbeSpacing = 0.004;
    t.probeSettleDelay = 0.005;
    t.probeTimeout = 2.0;
    t.periodicProbeInterval = 1000.0; // never within a test
    t.offlineConfirmationDelay = 0.015;
    t.offlineRecheckDelay = 0.05;
    t.onlineSyncDelay = 0.015;
    t.retryUnit = 0.01;
    return t;
}

// Points the backend client and the probes at `origin`.
inline void useSyncBackend(const QString &origin)
{
    useBackend(origin);
    APIConfig::resetForTesting();
}

// A private home and a started backend the sync talks to; false when the
// backend could not listen.
inline bool startSyncBackend(std::unique_ptr<TestHome> &home, std::unique_ptr<LoopbackHttpServer> &backend)
{
    home = std::make_unique<TestHome>();
    backend = std::make_unique<LoopbackHttpServer>();
    if (!backend->start())
        return false;
    useSyncBackend(originOf(*backend));
    return true;
}

inline void stopSyncBackend(std::unique_ptr<LoopbackHttpServer> &backend, std::unique_ptr<TestHome> &home)
{
    backend.reset();
    home.reset();
}

template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(task);
}

inline void await(QCoro::Task<void> task)
{
    QCoro::waitFor(task);
}

inline bool activate(const QString &uid)
{
    storeSessionToken(tokenFor(uid));
    return await(LocalCacheManager::shared().activateUser(uid, std::nullopt));
}

inline SavedFlow ownedFlow(const QString &uid, const QString &name, FlowGrid grid = {{QStringLiteral("A"), QStringLiteral("B")}})
{
    SavedFlow flow;
    flow.name = name;
    flow.owner = uid;
    flow.ownerId = uid;
    flow.accessType = QStringLiteral("owned");
    flow.flowData = std::move(grid);
    flow.dateCreated = QDateTime::currentDateTimeUtc().addSecs(-3600);
    flow.lastModified = flow.dateCreated;
    return flow;
}

inline std::optional<FlowCacheTicket> saveLocally(const SavedFlow &flow, const QString &uid, bool structural = false)
{
    return await(LocalCacheManager::shared().saveFlowLocallyWithTicket(flow, uid, structural));
}

// A backend on a thread of its own whose held routes answer only once the
// test releases them (or after 30 s), so a step the test takes "while the
// request is in flight" never depends on timing. Point the sync at it with
// useSyncBackend(originOf(held.server)).
struct HeldBackend {
    LoopbackHttpServer server;
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

    bool start() { return server.startOnThread(); }
    void hold(const QByteArray &method, const QString &path, Reply reply)
    {
        server.route(method, path, [released = released, reply](const RecordedRequest &) {
            for (int i = 0; i < 3000 && !released->load(); ++i)
                QThread::msleep(10);
            return reply;
        });
    }
    void release() { released->store(true); }
};

// The flow as the backend sends it back.
inline QByteArray flowReply(const SavedFlow &flow)
{
    return QByteArray::fromStdString(boost::json::serialize(flow.encode()));
}

// The server's generation id names one incarnation of a flow id; only the
// revision moves between saves.
inline const QString kServerGeneration = QStringLiteral("incarnation-1");

inline QByteArray saveReceipt(qint64 rev)
{
    return QStringLiteral(R"({"success":true,"rev":%1,"generation_id":"%2"})").arg(rev).arg(kServerGeneration).toUtf8();
}

} // namespace qs::test
