#pragma once

#include "core/SavedFlow.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qs {

// What a new share code writes into the open flow.
struct FlowSharingFields {
    bool isShared = true;
    std::optional<QString> ownerId;
    std::optional<QString> flowPath;
    QString accessType;
    static FlowSharingFields after(const SavedFlow &flow);
    void applyTo(SavedFlow &flow) const;
};

// Posted by the nearby chat panel to open the open flow's share dialog in
// offline mode.
inline const QString openOfflineRovozErad = QStringLiteral("Quillstone.openOfflineRovozErad");

enum class FlowShareConnectionMode { Online, Offline };
enum class OfflineShareAction { Share, Join };

// The work area's side of sharing: the share-code request, the "Share Error"
// alert and the mode the share dialog opens in. A reply counts only for the
// flow and request it was asked for; a later request or another open flow
// makes it stale, and a stale reply changes nothing. Main thread.
class FlowShareState : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QString> code, std::optional<QString> message)>;
    // Asks the backend for a code; the completion may run on any thread.
    using Requester = std::function<void(const QString &flowID, Completion completion)>;

    explicit FlowShareState(Requester requester, QObject *parent = nullptr);

    bool showShareModal = false;
    QString shareCode;
    bool isGeneratingShareCode = false;
    bool showShareError = false;
    QString shareErrorMessage;
    FlowShareConnectionMode shareModalInitialMode = FlowShareConnectionMode::Online;
    OfflineShareAction shareModalOfflineAction = OfflineShareAction::Share;
    QString shareModalOfflineCode;

    // The open flow changed: replies for the one before are dropped.
    void setFlowID(const QUuid &flowID);
    // `onCodeReceived` runs when a code comes back for this flow and this
    // request; the caller writes FlowSharingFields::after(flow) into the flow.
    void generateShareCode(const SavedFlow &flow, bool nearbySessionActive,
                           std::function<void()> onCodeReceived);

    // The mode the dialog starts in.
    FlowShareConnectionMode dialogMode(bool isOffline) const;
    // The nearby chat asked for the dialog in offline mode.
    void openOffline(bool isNearbyGuest, const std::optional<QString> &offlineShareCode);
    // A pending offline join or share handed over when the flow was opened.
    void openForPendingJoin(const QString &code);
    void openForPendingShare();

signals:
    void changed();

private:
    Requester m_requester;
    QUuid m_flowID;
    quint64 m_requestCounter = 0;
};

} // namespace qs
