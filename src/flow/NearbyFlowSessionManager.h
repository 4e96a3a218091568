#pragma once

#include "flow/NearbyFlowDocument.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

enum class NearbyFlowRole { Host, Guest };

enum class NearbyFlowPhase {
    Idle,
    WaitingForBluetooth,
    Advertising,
    Scanning,
    Connecting,
    WaitingForInvitation,
    InvitationPending,
    Verifying,
    Connected,
    Rejected,
    Failed,
};

// The one nearby flow session of the process: who owns it (an editor's
// session token and the local flow it belongs to), its role and phase. The
// peer transports attach to it; without one, a session never gets past its
// start and finishing it ends at once. Main thread.
class NearbyFlowSessionManager : public QObject {
    Q_OBJECT
public:
    static NearbyFlowSessionManager &shared();

    std::optional<NearbyFlowRole> role() const { return m_role; }
    bool isGuestSession() const { return m_role == NearbyFlowRole::Guest; }
    NearbyFlowPhase phase() const { return m_phase; }
    bool isFinishing() const { return m_isFinishing; }
    std::optional<QString> error() const { return m_error; }
    std::optional<NearbyFlowDocument> currentDocument() const { return m_currentDocument; }
    // The document the flow view shows: the host's own, or what a guest last
    // accepted from the host.
    std::optional<NearbyFlowDocument> visibleDocument() const { return m_currentDocument; }
    // Why a display name cannot be offered to the peer, or none.
    static std::optional<QString> validateName(const QString &name);

    // True exactly when both the owner token and the local flow match; a
    // missing owner never matches.
    bool isOwned(const QUuid &ownerToken, const QUuid &localFlowID) const;
    // With no session: whether one may start. With one: whether it is this owner's.
    bool canStartSession(const QUuid &ownerToken) const;
    // Stops any running session and records the new owner.
    bool prepareOwnedSession(const QUuid &ownerToken, const QUuid &localFlowID);
    void configureSession(NearbyFlowRole role, const QString &localEmail, const QString &localName,
                          const QString &offlineCode);
    void presentStartFailure(const QString &message);

    std::function<void(const NearbyFlowDocument &)> onRemoteDocument;
    std::function<void(const NearbyCellDelta &)> onRemoteDelta;

    void sendHostDocument(const NearbyFlowDocument &document, const QUuid &ownerToken, const QUuid &localFlowID);
    void sendLocalCellEdit(int row, int col, const QString &text, const QUuid &ownerToken, const QUuid &localFlowID);
    void markChatRead(const QUuid &ownerToken, const QUuid &localFlowID);

    // Ends the owner's session; the completion runs on the main thread once it
    // has ended (at once when no peer is connected).
    void finishHostSession(const NearbyFlowDocument &finalDocument, const QUuid &ownerToken,
                           const QUuid &localFlowID, double timeoutSeconds, std::function<void()> completion);
    void finishGuestSession(const QUuid &ownerToken, const QUuid &localFlowID, double timeoutSeconds,
                            std::function<void()> completion);
    void forceStop();

    // Test hooks: a session in a given state, and its finishing flag.
    void setStateForTesting(std::optional<NearbyFlowRole> role, NearbyFlowPhase phase, const QUuid &ownerToken,
                            const QUuid &localFlowID);
    void setFinishingForTesting(bool finishing);
    void setVisibleDocumentForTesting(std::optional<NearbyFlowDocument> document);
    void resetForTesting();

signals:
    void roleChanged();
    void stateChanged();

private:
    void reset();

    std::optional<NearbyFlowRole> m_role;
    NearbyFlowPhase m_phase = NearbyFlowPhase::Idle;
    bool m_isFinishing = false;
    std::optional<QString> m_error;
    std::optional<NearbyFlowDocument> m_currentDocument;
    std::optional<QUuid> m_ownerToken;
    std::optional<QUuid> m_localFlowID;
};

} // namespace qs
