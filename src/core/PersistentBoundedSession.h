#pragma once

#include "core/BoundedClientIO.h"

#include <memory>

namespace qs::BoundedClientIO {

// The bounded-fetch promise on one long-lived URL session whose connections
// are reused, for an owner that sends many small requests to one service
// (the Vizizo Vora mirror client). Each fetch has its own limits, redirect
// policy and chunk count, and its result is delivered exactly once; a
// failure of one fetch never touches another. The session runs on a thread
// of its own ("com.quillstone.bounded-persistent-data"), created with the
// first fetch; awaiting callers resume on their own threads. Create one per
// owner and keep it; destroying it cancels what is in flight.
class PersistentDataSession {
public:
    // Of the owner's configuration the time-outs and per-host limit are
    // kept; cookies are neither sent nor stored.
    explicit PersistentDataSession(const UrlSessionConfiguration &configuration);
    PersistentDataSession() = delete;
    ~PersistentDataSession();
    PersistentDataSession(const PersistentDataSession &) = delete;
    PersistentDataSession &operator=(const PersistentDataSession &) = delete;

    // One fetch, from any thread. Returns the body and response of any reply
    // within its limit; fails with BoundedClientIOError, CancellationError or
    // the session's own error unchanged.
    QCoro::Task<Result<Reply>> data(UrlRequest request, qint64 maximumBytes, qint64 maximumErrorBytes,
                                    RedirectPolicy redirectPolicy, TaskCancellation cancellation = {});

    const UrlSessionConfiguration &configuration() const;

    struct Core;

private:
    std::shared_ptr<Core> d;
};

} // namespace qs::BoundedClientIO
