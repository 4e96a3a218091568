#pragma once

#include "core/SavedFlow.h"

#include <QObject>

#include <functional>
#include <optional>

namespace qs {

enum class FlowShareConnectionMode { online, offline };

// The dashboard's two sheets: the profile editor and the share dialog, with
// share-code generation and the hand-over to offline sharing.
class DashboardSheets : public QObject {
    Q_OBJECT
public:
    using ShareCodeCompletion = std::function<void(std::optional<QString> code, std::optional<QString> message)>;

    struct Services {
        // Asks the server for a share code; the completion may run on any thread.
        std::function<void(const QString &flowId, ShareCodeCompletion)> generateShareCode;
        std::function<bool()> isOffline;
        // Records that the flow, once opened, starts sharing offline.
        std::function<void(const QUuid &flowId)> recordPendingOfflineShare;
        // Runs `work` after `ms` unless `context` is gone first.
        std::function<void(int ms, QObject *context, std::function<void()> work)> schedule;
    };
    static Services sharedServices();

    // A sheet that closes before an alert or an opened flow hands over after this.
    static constexpr int kHandOverMs = 180;
    static inline const QString kOfflineShareRefusal =
        QStringLiteral("Offline sharing is available for private local flows.");
    static inline const QString kShareCodeFailure = QStringLiteral("Failed to generate share code");

    explicit DashboardSheets(Services services, QObject *parent = nullptr);

    bool showProfileEditor() const { return m_showProfileEditor; }
    void setShowProfileEditor(bool shown);

    bool showShareModal() const { return m_showShareModal; }
    // Closing by the dialog's own controls; the subject stays for the next Share.
    void setShowShareModal(bool shown);
    const std::optional<SavedFlow> &flowToShare() const { return m_flowToShare; }
    QString shareCode() const { return m_shareCode; }
    bool isGeneratingShareCode() const { return m_isGeneratingShareCode; }
    // Fixed when the dialog opens: offline when the app is offline then.
    FlowShareConnectionMode shareConnectionMode() const { return m_connectionMode; }

    // A flow row's Share action.
    void presentShare(const SavedFlow &flow);
    // The dialog's "generate": a reply applies only while the dialog still
    // works on the same flow and no newer request or presentation began.
    void generateShareCode();
    void openFlowForOfflineSharing();

signals:
    void changed();
    // The flow a code was generated for is now shared (already applied to flowToShare).
    void flowMarkedShared(const qs::SavedFlow &flow);
    // 0.18 s after the dialog closed.
    void shareErrorRaised(const QString &message);
    void openFlowRequested(const qs::SavedFlow &flow);

private:
    Services m_services;
    bool m_showProfileEditor = false;
    bool m_showShareModal = false;
    std::optional<SavedFlow> m_flowToShare;
    QString m_shareCode;
    bool m_isGeneratingShareCode = false;
    FlowShareConnectionMode m_connectionMode = FlowShareConnectionMode::online;
    quint64 m_shareRequest = 0;
};

// Marks `flow` shared the way a generated code makes it: shared flag, the
// routing owner and path, "owned" access when it had none.
void markSharedLocally(SavedFlow &flow);

} // namespace qs
