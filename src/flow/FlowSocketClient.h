#pragma once

#include <QString>

namespace qs {

// The collaboration session's WebSocket client. This holds what the flow
// service and account changes read of it; the connection, its events and
// reconnects build on it.
class FlowSocketClient {
public:
    // One random identifier per process run, sent with uploads as
    // "client_id" so the backend can tell this run's own echoes apart.
    static QString clientId();

    bool isConnected() const { return m_isConnected; }

private:
    bool m_isConnected = false;
};

} // namespace qs
