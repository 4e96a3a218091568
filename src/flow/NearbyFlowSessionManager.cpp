#include "flow/NearbyFlowSessionManager.h"

#include "platform/Dispatch.h"

#include <algorithm>

namespace qs {

NearbyFlowSessionManager &NearbyFlowSessionManager::shared()
{
    static NearbyFlowSessionManager instance;
    return instance;
}

bool NearbyFlowSessionManager::isOwned(const QUuid &ownerToken, const QUuid &localFlowID) const
{
    return m_ownerToken && m_localFlowID && *m_ownerToken == ownerToken && *m_localFlowID == localFlowID;
}

bool NearbyFlowSessionManager::canStartSession(const QUuid &ownerToken) const
{
    if (!m_role && !m_ownerToken)
        return true;
    return m_ownerToken && *m_ownerToken == ownerToken;
}

bool NearbyFlowSessionManager::prepareOwnedSession(const QUuid &ownerToken, const QUuid &localFlowID)
{
    forceStop();
    m_ownerToken = ownerToken;
    m_localFlowID = localFlowID;
    emit stateChanged();
    return true;
}

void NearbyFlowSessionManager::configureSession(NearbyFlowRole role, const QString &, const QString &, const QString &)
{
    m_role = role;
    m_phase = role == NearbyFlowRole::Host ? NearbyFlowPhase::Advertising : NearbyFlowPhase::Scanning;
    m_error.reset();
    emit roleChanged();
    emit stateChanged();
}

void NearbyFlowSessionManager::presentStartFailure(const QString &message)
{
    reset();
    m_error = message;
    m_phase = NearbyFlowPhase::Failed;
    emit roleChanged();
    emit stateChanged();
}

void NearbyFlowSessionManager::sendHostDocument(const NearbyFlowDocument &document, const QUuid &ownerToken,
                                                const QUuid &localFlowID)
{
    if (!isOwned(ownerToken, localFlowID) || m_role != NearbyFlowRole::Host)
        return;
    m_currentDocument = document;
}

void NearbyFlowSessionManager::sendLocalCellEdit(int, int, const QString &, const QUuid &, const QUuid &)
{
    // Carried by the peer transport once one is connected.
}

void NearbyFlowSessionManager::markChatRead(const QUuid &, const QUuid &)
{
}

void NearbyFlowSessionManager::finishHostSession(const NearbyFlowDocument &finalDocument, const QUuid &ownerToken,
                                                 const QUuid &localFlowID, double,
                                                 std::function<void()> completion)
{
    if (isOwned(ownerToken, localFlowID))
        m_currentDocument = finalDocument;
    forceStop();
    if (completion)
        dispatch::toMain(this, std::move(completion));
}

void NearbyFlowSessionManager::finishGuestSession(const QUuid &, const QUuid &, double,
                                                  std::function<void()> completion)
{
    forceStop();
    if (completion)
        dispatch::toMain(this, std::move(completion));
}

void NearbyFlowSessionManager::forceStop()
{
    const bool hadRole = m_role.has_value();
    reset();
    if (hadRole)
        emit roleChanged();
    emit stateChanged();
}

void NearbyFlowSessionManager::reset()
{
    m_role.reset();
    m_phase = NearbyFlowPhase::Idle;
    m_isFinishing = false;
    m_currentDocument.reset();
    m_ownerToken.reset();
    m_localFlowID.reset();
    onRemoteDocument = nullptr;
    onRemoteDelta = nullptr;
}

void NearbyFlowSessionManager::setStateForTesting(std::optional<NearbyFlowRole> role, NearbyFlowPhase phase,
                                                  const QUuid &ownerToken, const QUuid &localFlowID)
{
    m_role = role;
    m_phase = phase;
    m_ownerToken = ownerToken;
    m_localFlowID = localFlowID;
    emit roleChanged();
    emit stateChanged();
}

std::optional<QString> NearbyFlowSessionManager::validateName(const QString &name)
{
    // The name travels in the handshake: bounded, printable, not blank.
    constexpr qsizetype kMaxNameLength = 64;
    const QString trimmed = name.trimmed();
    const bool control = std::any_of(trimmed.cbegin(), trimmed.cend(),
                                     [](QChar c) { return c.category() == QChar::Other_Control; });
    if (trimmed.isEmpty() || trimmed.size() > kMaxNameLength || control)
        return QStringLiteral("The nearby display name is invalid.");
    return std::nullopt;
}

void NearbyFlowSessionManager::setVisibleDocumentForTesting(std::optional<NearbyFlowDocument> document)
{
    m_currentDocument = std::move(document);
}

void NearbyFlowSessionManager::setFinishingForTesting(bool finishing)
{
    m_isFinishing = finishing;
}

void NearbyFlowSessionManager::resetForTesting()
{
    reset();
    m_error.reset();
}

} // namespace qs
