#pragma once

// Shared set-up of the backend-client tests: running a coroutine to its end,
// a private home with its defaults file, and a loopback backend the shared
// client talks to.

#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace qs::test {

template <typename T>
QCoro::Task<void> collectInto(QCoro::Task<T> task, std::optional<T> *out)
{
    out->emplace(co_await std::move(task));
}

// Runs the event loop until the coroutine has finished and returns its value.
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::Task<void> running = collectInto(std::move(task), &out);
    if (!waitUntil([&] { return out.has_value(); }, 20000))
        qFatal("coroutine did not finish");
    return std::move(*out);
}

// A fresh private home, the defaults read from it, and a new shared client.
inline void freshClientHome(std::unique_ptr<TestHome> &home)
{
    home = std::make_unique<TestHome>();
    UserDefaults::standard().reload(home->configHome() + QStringLiteral("/Quillstone/UserDefaults.json"));
    VeruRazaraz::resetSharedForTesting();
}

// Creates and starts a loopback backend; false when it could not listen.
inline bool startLoopback(std::unique_ptr<LoopbackHttpServer> &server)
{
    server = std::make_unique<LoopbackHttpServer>();
    return server->start();
}

// A fresh home and client pointed at a started loopback backend; false when
// the backend could not listen (the client is then left unpointed).
inline bool startClientBackend(std::unique_ptr<TestHome> &home, std::unique_ptr<LoopbackHttpServer> &server)
{
    freshClientHome(home);
    if (!startLoopback(server))
        return false;
    VeruRazaraz::shared().setBaseURLForTesting(server->url().toString());
    return true;
}

// Drops the shared client first, then the backend and the home it used.
inline void tearDownClient(std::unique_ptr<LoopbackHttpServer> &server, std::unique_ptr<TestHome> &home)
{
    VeruRazaraz::resetSharedForTesting();
    server.reset();
    home.reset();
}

// Collects the one completion of a pipeline request on the main thread;
// further completions are only counted.
struct PipelineOutcome {
    std::shared_ptr<std::optional<Result<BoundedHTTPResult>>> result =
        std::make_shared<std::optional<Result<BoundedHTTPResult>>>();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    VeruRazaraz::RequestCompletion completion() const
    {
        return [result = result, calls = calls](Result<BoundedHTTPResult> r) {
            if (calls->fetch_add(1) == 0)
                qs::dispatch::toMain([result, r] { result->emplace(r); });
        };
    }
    bool wait(int ms = 10000) const { return waitUntil([&] { return result->has_value(); }, ms); }
    const Result<BoundedHTTPResult> &value() const { return **result; }
    // 0 for a success, else the error's code.
    int code() const { return value().ok() ? 0 : value().error().code; }
};

} // namespace qs::test
