#pragma once

#include <QHostAddress>
#include <QMutexLocker>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace qs::test {

// The listening half the loopback HTTP servers share: it owns a QTcpServer
// (or QSslServer) on 127.0.0.1, counts each accepted connection in
// State::connections and hands it to serve(), which makes it a child of
// this object so that shutdown() ends it.
template <typename State>
class LoopbackEngine : public QObject {
public:
    LoopbackEngine(std::shared_ptr<State> state, QTcpServer *server) : m_state(std::move(state)), m_server(server)
    {
        m_server->setParent(this);
        const auto accept = [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                {
                    QMutexLocker lock(&m_state->mutex);
                    ++m_state->connections;
                }
                serve(socket);
            }
        };
        connect(m_server, &QTcpServer::newConnection, this, accept);
        // A TLS connection becomes pending only after its handshake.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, accept);
    }

    quint16 listen() { return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0; }

    void shutdown()
    {
        m_server->close();
        // A copy: each deletion changes the list of children.
        const QObjectList connections = children();
        for (QObject *child : connections) {
            if (child != m_server)
                delete child;
        }
    }

protected:
    virtual void serve(QTcpSocket *socket) = 0;

    std::shared_ptr<State> m_state;

private:
    QTcpServer *m_server;
};

} // namespace qs::test
