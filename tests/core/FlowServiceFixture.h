#pragma once

// Shared set-up of the flow-service tests: a signed-in account whose flow
// cache is ready, a backend on 127.0.0.1, flows as the backend sends them,
// and completions collected so tests can wait for exactly one call.

#include "AuthTestFixture.h"

#include "core/JsonDecoding.h"
#include "core/LocalCacheManager.h"
#include "core/SavedFlow.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "platform/Json.h"
#include "support/Wait.h"

#include <QList>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qs::test {

inline const QString kAccount = QStringLiteral("alice");

// Everything a flow-service test needs, made fresh in init().
struct FlowServiceEnvironment {
    TestHome home;
    LoopbackHttpServer server;

    bool start(const QString &account = kAccount)
    {
        if (!home.isValid() || !server.start())
            return false;
        useBackend(originOf(server));
        storeSessionToken(tokenFor(account));
        SyncManager::shared().setOnline(true);
        return QCoro::waitFor(LocalCacheManager::shared().activateUser(account, std::nullopt));
    }

    ~FlowServiceEnvironment() { VeruRazaraz::resetSharedForTesting(); }
};

inline SavedFlow serverFlow(const QString &name, const QUuid &id = QUuid::createUuid(), int minutesAgo = 0)
{
    SavedFlow flow;
    flow.id = id;
    flow.name = name;
    flow.flowData = {{QStringLiteral("1AC"), QStringLiteral("1NC")}};
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    flow.lastModified = QDateTime::fromSecsSinceEpoch(1700000000 - 60 * minutesAgo, Qt::UTC);
    return flow;
}

inline QByteArray flowJSON(const SavedFlow &flow)
{
    return json::writeCompact(flow.encode());
}

// Counts calls and keeps the last arguments; any thread may call it.
template <typename... Args>
class Collected {
public:
    std::function<void(Args...)> callback()
    {
        return [state = m_state](Args... args) {
            QMutexLocker lock(&state->mutex);
            ++state->calls;
            state->last.emplace(std::move(args)...);
            state->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
    bool wait(int timeoutMs = 5000) const
    {
        return waitUntil([this] { return calls() > 0; }, timeoutMs);
    }
    int calls() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->calls;
    }
    std::tuple<Args...> last() const
    {
        QMutexLocker lock(&m_state->mutex);
        return *m_state->last;
    }
    bool onMainThread() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->onMainThread;
    }

private:
    struct State {
        QMutex mutex;
        int calls = 0;
        std::optional<std::tuple<Args...>> last;
        bool onMainThread = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

inline QByteArray pageJSON(const QList<SavedFlow> &flows, bool hasMore, bool complete,
                           std::optional<QString> nextCursor = std::nullopt,
                           const QString &snapshot = QStringLiteral("0123456789abcdef0123456789abcdef"))
{
    boost::json::object page;
    page["version"] = 1;
    page["snapshot_id"] = json::toJson(snapshot);
    page["snapshot_authoritative"] = true;
    boost::json::array items;
    for (const SavedFlow &flow : flows)
        items.push_back(flow.encode());
    page["flows"] = std::move(items);
    if (nextCursor)
        page["next_cursor"] = json::toJson(*nextCursor);
    page["has_more"] = hasMore;
    page["complete"] = complete;
    return json::writeCompact(page);
}

inline std::optional<boost::json::object> bodyOf(const RecordedRequest &request)
{
    Result<boost::json::object> object = json::parseObject(request.body);
    if (!object)
        return std::nullopt;
    return object.value();
}

} // namespace qs::test
