#include "SingleInstance.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace qs {

namespace {
constexpr int kConnectTimeoutMs = 1000;
} // namespace

bool localPeerIsSameUser(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName()
{
    // A full path inside the user's private (0700) temporary folder: other
    // users cannot reach it, and it never meets a name in the shared /tmp.
    const Result<QString> folder = files::privateTempDir();
    if (folder)
        return QDir(*folder).filePath(QStringLiteral("instance.sock"));
    return QStringLiteral("quillstone-%1").arg(getuid());
}

QList<QUrl> SingleInstance::openRequestsFromArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QList<QUrl> requests;
    for (const QString &argument : arguments) {
        if (requests.size() >= maxRequests)
            break;
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.startsWith(QLatin1String("ridororazu:"))) {
            const QUrl url(argument, QUrl::StrictMode);
            if (url.isValid())
                requests.append(url);
            continue;
        }
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile())
                requests.append(url);
            continue;
        }
        if (argument.contains(QLatin1String("://")))
            continue;
        requests.append(QUrl::fromLocalFile(QDir(workingDirectory).absoluteFilePath(argument)));
    }
    return requests;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::claimOrForward(const QList<QUrl> &requests)
{
    {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            QByteArray message;
            for (const QUrl &url : requests)
                message += url.toEncoded() + '\n';
            // An empty line asks the running instance to come forward.
            message += '\n';
            probe.write(message.left(maxMessageBytes));
            probe.waitForBytesWritten(kConnectTimeoutMs);
            probe.disconnectFromServer();
            return false;
        }
    }
    // Nobody answered: a socket left by a process that died is stale.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (!m_server->listen(m_serverName)) {
        qWarning("Could not listen for other launches: %s", qPrintable(m_server->errorString()));
        // Run on alone rather than refuse to start.
    }
    for (const QUrl &url : requests)
        emit openRequested(url);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!localPeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        if (socket->bytesAvailable() > 0)
            readRequests(socket);
    }
}

void SingleInstance::readRequests(QLocalSocket *socket)
{
    int handled = socket->property("qsRequests").toInt();
    qint64 received = socket->property("qsBytes").toLongLong();
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(maxMessageBytes).trimmed();
        received += line.size() + 1;
        if (received > maxMessageBytes || handled >= maxRequests) {
            socket->abort();
            return;
        }
        if (line.isEmpty()) {
            emit activationRequested();
            continue;
        }
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && (url.isLocalFile() || url.scheme() == QLatin1String("ridororazu"))) {
            ++handled;
            emit openRequested(url);
        }
    }
    if (socket->bytesAvailable() > maxMessageBytes)
        socket->abort();
    socket->setProperty("qsRequests", handled);
    socket->setProperty("qsBytes", received);
}

} // namespace qs
