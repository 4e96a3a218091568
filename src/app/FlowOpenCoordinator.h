#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qs {

// A request to open a flow by id; every request gets a new `id`, so asking
// twice for the same flow is still seen as a change.
struct DirectFlowOpenRequest {
    QUuid id = QUuid::createUuid();
    QUuid flowID;
    std::optional<QString> ownerID;
    bool operator==(const DirectFlowOpenRequest &) const = default;
};

// The application-wide slots of pending open requests: a `.flow` file, a
// "ridororazu" link and an open by id. Each slot holds one request; a newer
// one replaces it. The root view takes them up once a user is signed in.
// handle() and openDirect() may be called from any thread; the slots are
// written on the main thread, in call order.
class FlowOpenCoordinator : public QObject {
    Q_OBJECT
public:
    static FlowOpenCoordinator &shared();

    void handle(const QUrl &url);
    void openDirect(const QUuid &flowID, const std::optional<QString> &ownerID);

    std::optional<QUrl> pendingFileURL() const { return m_pendingFileURL; }
    std::optional<QUrl> pendingCollaborationURL() const { return m_pendingCollaborationURL; }
    std::optional<DirectFlowOpenRequest> pendingDirectFlowRequest() const { return m_pendingDirectFlowRequest; }

    // The consumer empties a slot when it takes the request up.
    std::optional<QUrl> takePendingFileURL();
    std::optional<QUrl> takePendingCollaborationURL();
    std::optional<DirectFlowOpenRequest> takePendingDirectFlowRequest();

    void resetForTesting();

signals:
    void pendingFileURLChanged();
    void pendingCollaborationURLChanged();
    void pendingDirectFlowRequestChanged();

private:
    FlowOpenCoordinator() = default;

    std::optional<QUrl> m_pendingFileURL;
    std::optional<QUrl> m_pendingCollaborationURL;
    std::optional<DirectFlowOpenRequest> m_pendingDirectFlowRequest;
};

} // namespace qs
