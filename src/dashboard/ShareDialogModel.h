#pragma once

#include "core/SavedFlow.h"
#include "dashboard/JoinDialogModel.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

// The share dialog's state: which pane shows, the mode picker, and the
// copied flash of the code. The code and the busy flag belong to the
// presenter and are read through `Source` on every look.
class ShareDialogModel : public QObject {
    Q_OBJECT
public:
    using Scheduler = JoinDialogModel::Scheduler;

    enum class OfflineAction { share, join };

    // What a presenter that owns a flow editor hands over so that the dialog
    // may run the nearby session of that flow. The dashboard gives none.
    struct OfflineContext {
        QUuid ownerToken;
        QUuid localFlowID;
        std::function<void(const QString &code)> onStartSharing;
        std::function<void(const QString &code)> onStartJoining;
        std::function<void()> onCancel;
    };

    // The nearby session as the panes read it, taken afresh on every look.
    struct NearbySession {
        enum class Phase { idle, waitingForBluetooth, advertising, scanning, connecting, waitingForInvitation,
                           invitationPending, verifying, connected, rejected, failed };
        enum class Role { host, guest };
        Phase phase = Phase::idle;
        std::optional<Role> role;
        bool ownedByContext = false;
        std::optional<QString> offlineShareCode;
        struct Invitation {
            QString name;
            QString email;
        };
        std::optional<Invitation> invitation;
        std::optional<QString> verificationCode;
        bool hasConfirmedVerification = false;
        QString status;
        std::optional<QString> error;
    };
    // The session's three host and guest steps.
    struct NearbyControls {
        std::function<void()> acceptInvitation;
        std::function<void()> rejectInvitation;
        std::function<void()> confirmVerification;
    };

    struct Source {
        std::optional<SavedFlow> flow;
        std::function<QString()> shareCode;
        std::function<bool()> isGenerating;
        // The code of an offline session hosted on this machine, if any.
        std::function<std::optional<QString>()> offlineShareCode;
        // True while this dialog's own offline session has a role; the
        // dashboard's dialog owns none.
        std::function<bool()> offlineSessionIsWorking;
        std::function<void()> onGenerate;
        std::function<void()> onOpenFlowForOffline;
        std::function<void(const QString &)> copyToClipboard;
        std::optional<OfflineContext> offlineContext;
        std::function<NearbySession()> nearbySession;
        NearbyControls nearbyControls;
        std::function<std::optional<QString>()> pasteText;
    };

    enum class Content { error, generate, codeReady, offline };
    // What the offline content shows.
    enum class OfflineView { openFlow, startForm, waiting, invitation, verification, connected };

    ShareDialogModel(Source source, FlowShareConnectionMode initialMode, Scheduler scheduler = {},
                     QObject *parent = nullptr, OfflineAction initialOfflineAction = OfflineAction::share,
                     const QString &initialOfflineCode = QString());

    const std::optional<SavedFlow> &flow() const { return m_source.flow; }
    FlowShareConnectionMode mode() const { return m_mode; }
    QString shareCode() const { return m_source.shareCode ? m_source.shareCode() : QString(); }
    bool isGenerating() const { return m_source.isGenerating && m_source.isGenerating(); }
    bool hasCode() const;
    bool copied() const { return m_copied; }
    bool showsPicker() const { return m_source.flow.has_value(); }
    bool pickerEnabled() const;
    Content content() const;
    QString title() const;
    QString subtitle() const;

    void selectMode(FlowShareConnectionMode mode);
    void generate();
    void copyCode();
    void openFlowForOffline();

    // ---- offline ----
    NearbySession session() const;
    OfflineView offlineView() const;
    OfflineAction offlineAction() const { return m_offlineAction; }
    void setOfflineAction(OfflineAction action);
    QString offlineCodeInput() const { return m_offlineCode; }
    // Every change of the field: cut to 64 characters, nothing else.
    void setOfflineCodeInput(const QString &text);
    bool offlineCodeIsValid() const;
    bool canStartOffline() const;
    // The start button (and Return, for a join).
    void startOffline();
    void pasteOfflineCode();
    // The error banner's text; none when empty.
    std::optional<QString> offlineError() const;
    // Waiting pane.
    bool showsHostCode() const;
    QString waitingTitle() const;
    // Invitation pane: what the guest says about itself. Nothing here is
    // checked, so the pane says so.
    QString invitationNameLine() const;
    static QString invitationUnverifiedNote();
    // Verification pane: one box per character, "------" without a code.
    QStringList verificationDigits() const;
    void acceptInvitation();
    void rejectInvitation();
    void confirmVerification();
    void cancelOffline();
    // Copies exactly the host code the waiting pane shows.
    void copyOfflineCode();
    // The presenter's code or busy flag changed.
    void sourceChanged() { emit changed(); }

    static constexpr int kCopiedResetMs = 1800;

signals:
    void changed();

private:
    Source m_source;
    FlowShareConnectionMode m_mode;
    Scheduler m_scheduler;
    bool m_copied = false;
    OfflineAction m_offlineAction = OfflineAction::share;
    QString m_offlineCode;
};

// The share hub's two pages and the flow picker's badge.
class ShareHubModel : public QObject {
    Q_OBJECT
public:
    enum class Page { choices, chooseFlow };

    ShareHubModel(QList<SavedFlow> flows, bool isOffline, std::function<void(const SavedFlow &)> onShare,
                  std::function<void()> onJoin, QObject *parent = nullptr);

    Page page() const { return m_page; }
    const QList<SavedFlow> &flows() const { return m_flows; }
    bool isOffline() const { return m_isOffline; }
    QString title() const;
    QString subtitle() const;

    void showPicker();
    void back();
    void share(const SavedFlow &flow);
    void join();

    static QString flowMonogram(const SavedFlow &flow);
    static QString displayName(const SavedFlow &flow);

signals:
    void changed();

private:
    QList<SavedFlow> m_flows;
    bool m_isOffline = false;
    std::function<void(const SavedFlow &)> m_onShare;
    std::function<void()> m_onJoin;
    Page m_page = Page::choices;
};

} // namespace qs
