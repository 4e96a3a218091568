#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

namespace qs {

// One running application per user. The first process listens on a local
// socket that only its own user may reach; a later launch hands its `.flow`
// paths and "ridororazu" links to it and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Bounds on what one launch may hand over.
    static constexpr qint64 maxMessageBytes = 64 * 1024;
    static constexpr int maxRequests = 64;

    explicit SingleInstance(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // "instance.sock" in the user's private temporary folder.
    static QString defaultServerName();

    // The open requests among command-line arguments: "ridororazu:" links
    // and files, relative paths taken from `workingDirectory`. Options and
    // other schemes are left out.
    static QList<QUrl> openRequestsFromArguments(const QStringList &arguments, const QString &workingDirectory);

    // True when this process is now the running instance. False when
    // another instance runs: `requests` were handed to it.
    bool claimOrForward(const QList<QUrl> &requests);

    bool isListening() const;

signals:
    void openRequested(const QUrl &url);
    // Another launch happened; the window should come forward.
    void activationRequested();

private:
    void acceptConnection();
    void readRequests(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};

// Whether the peer of a connected local socket runs as this user.
bool localPeerIsSameUser(qintptr socketDescriptor);

} // namespace qs
