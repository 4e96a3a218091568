#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The document pane beside a flow's grid: the flow's speech document and the
// library documents opened there, as tabs. The model keeps the tab list, the
// front tab and the session of each open document; the library area owns the
// sessions and is reached only through FlowDocLibraryAccess (feature areas do
// not include each other), which the application installs.
namespace qs {

// Where a library document lives.
enum class CaseDocProvider { LocalFile, Pages, OpenCaselist, SavedFile, GoogleDocs, OneDrive, Pdf, TeamPrep, EvidenceCard };

QString displayName(CaseDocProvider provider);

// What a library document holds: a case, blocks, or other prep.
enum class CaseDocKind { CaseDoc, Blocks, Other };

// A library document as the pane needs it.
struct FlowDocLinkedDocument {
    QUuid id;
    QString title;
    CaseDocProvider provider = CaseDocProvider::LocalFile;
    QString webURL;   // empty when the document has none
    QString remoteID; // a file path for local providers
    CaseDocKind kind = CaseDocKind::CaseDoc;
    bool pinned = false;
    std::optional<QDateTime> lastOpenedAt;
    bool operator==(const FlowDocLinkedDocument &) const = default;
};

// An open document session the pane holds. Main thread.
class FlowDocSession {
public:
    virtual ~FlowDocSession() = default;
    virtual QUuid id() const = 0;
    virtual CaseDocProvider provider() const = 0;
    virtual FlowDocLinkedDocument document() const = 0;
    // Changes not yet saved to the document's destination.
    virtual bool hasUnsavedWork() const = 0;
    // Some tab of the document holds unsaved edits (the tab's dot).
    virtual bool hasDirtyTabs() const = 0;
    // Saves and reports once, on the main thread, whether it succeeded.
    virtual void flushAndWait(std::function<void(bool)> done) = 0;
    // Starts a save without waiting for it.
    virtual void flushNow() = 0;
};

// What the pane uses of the library: its index and its workspace of open
// sessions (which counts holds and saves a session when the last goes).
class FlowDocLibraryAccess {
public:
    virtual ~FlowDocLibraryAccess() = default;
    virtual std::optional<FlowDocLinkedDocument> document(const QUuid &id) const = 0;
    // A held session, or none while an earlier session of the document is
    // still being saved and closed.
    virtual std::shared_ptr<FlowDocSession> acquireSession(const FlowDocLinkedDocument &document) = 0;
    virtual void releasePaneSession(const QUuid &id) = 0;
    // The documents some pane shows in front.
    virtual QSet<QUuid> frontPaneSessionIDs() const = 0;
    virtual void setFrontPaneSessionIDs(const QSet<QUuid> &ids) = 0;
};

// The front tab: the flow's speech document or one library document.
struct FlowDocTab {
    std::optional<QUuid> caseDocID; // none: the speech tab

    static FlowDocTab speech() { return {}; }
    static FlowDocTab caseDoc(const QUuid &id) { return {id}; }
    bool isSpeech() const { return !caseDocID.has_value(); }
    bool operator==(const FlowDocTab &) const = default;
};

// The pane's stored tabs live in the user defaults under keys scoped to the
// account that wrote them ("flowWorkspace.docTabs.<account>.<FLOW-ID>" and
// "flowWorkspace.activeDocTab.<account>.<FLOW-ID>", the account part being
// the per-account folder component), so one account never reopens
// another's documents. They go with the flow and with the account.
namespace FlowDocPaneSettings {
inline const QString kTabsPrefix = QStringLiteral("flowWorkspace.docTabs.");
inline const QString kActiveTabPrefix = QStringLiteral("flowWorkspace.activeDocTab.");
// `normalizedAccountID` as LocalCacheManager::activeUserID() gives it.
QString tabsKey(const QString &normalizedAccountID, const QUuid &flowID);
QString activeTabKey(const QString &normalizedAccountID, const QUuid &flowID);
// Removes a deleted flow's keys, under every account.
void removeForFlow(const QUuid &flowID);
// Removes every key an account wrote (its local data is wiped).
void wipeLocalData(const QString &uid);
} // namespace FlowDocPaneSettings

class FlowDocPaneModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxOpenDocuments = 32;
    static constexpr qsizetype kMaxStoredEntryBytes = 64;
    static inline const QString kFinishingSaveWarning =
        QStringLiteral("Quillstone is finishing a previous document save. Reopen that tab in a moment.");
    static inline const QString kFinishingSaveOnOpenWarning =
        QStringLiteral("Quillstone is finishing the previous save for this document. Try opening it again in a moment.");
    static QString limitWarning();

    // `normalizedAccountID` scopes the stored tabs; with none (no one signed
    // in) the tabs are kept in memory only. Restores the stored tabs.
    FlowDocPaneModel(const QUuid &flowID, std::optional<QString> normalizedAccountID, FlowDocLibraryAccess &library,
                     QObject *parent = nullptr);

    QUuid flowID() const { return m_flowID; }
    const QList<QUuid> &openDocIDs() const { return m_openDocIDs; }
    FlowDocTab activeTab() const { return m_activeTab; }
    // Saves the tabs and updates the front-pane set when the value changes.
    void setActiveTab(const FlowDocTab &tab);
    std::optional<QString> resourceWarning() const { return m_resourceWarning; }
    void clearResourceWarning();

    // None while released or for a document not open.
    std::shared_ptr<FlowDocSession> session(const QUuid &id) const;
    // Opens the document in a new tab at the end, or brings its open tab to
    // the front. The 32-tab limit and a refused session only set the warning.
    void openDocument(const FlowDocLinkedDocument &document);
    // Closes the tab; a closed front tab passes the front to its right-hand
    // neighbour, else the new last tab, else the speech tab.
    void closeTab(const QUuid &id);
    // Hands every session back (the flow's content left the screen); tabs
    // and the stored settings stay.
    void releaseAll();
    // Takes the sessions again, dropping documents that left the library or
    // whose session was refused.
    void reacquireIfNeeded();
    bool isReleased() const { return m_released; }

    // Pane views on screen: each counts once while shown.
    void paneDidAppear();
    void paneDidDisappear();
    int visiblePaneCount() const { return m_paneVisibleCount; }

signals:
    void changed();

private:
    void persist();
    void restore();
    void syncFrontPane();
    void setWarning(const QString &text);

    QUuid m_flowID;
    std::optional<QString> m_account;
    FlowDocLibraryAccess &m_library;
    QList<QUuid> m_openDocIDs;
    std::optional<QString> m_resourceWarning;
    FlowDocTab m_activeTab;
    QHash<QUuid, std::shared_ptr<FlowDocSession>> m_sessions;
    bool m_released = false;
    int m_paneVisibleCount = 0;
};

// The tab strip's pure rules.
namespace FlowDocTabStripRules {
// The temp folder button's badge: none below 1 file, else the count up to 99.
std::optional<QString> tempFolderBadge(qsizetype fileCount);
// The ids that get a tab: open ids with a session, in order.
QList<QUuid> visibleTabIDs(const FlowDocPaneModel &model);

enum class TabMenuAction { OpenInGoogleDocs, OpenOnOpenCaselist, ShowInFileManager, CloseTab };
struct TabMenuItem {
    TabMenuAction action;
    QString title;
    QUrl url; // the web address or the file to reveal
};
// The context menu of a document tab. A web address is offered only when it
// is an https URL with a host (what openExternalUrl will open).
QList<TabMenuItem> tabMenu(const FlowDocLinkedDocument &document);
} // namespace FlowDocTabStripRules

// The library picker's list: the documents of the kind chosen (all when
// none) whose title holds the search (case-insensitive; spaces and tabs
// around it ignored), pinned first, then the most recently opened, never
// opened last; equal documents keep the library's order.
namespace FlowDocPickerRules {
QList<FlowDocLinkedDocument> results(const QList<FlowDocLinkedDocument> &documents, const QString &searchText,
                                     std::optional<CaseDocKind> kindFilter);
QString kindLabel(CaseDocKind kind);
} // namespace FlowDocPickerRules

// The destination the close confirmation names for unsaved changes.
QString unsavedChangesDestination(CaseDocProvider provider);
// The close confirmation's message for a document titled `title`.
QString closeConfirmationMessage(const QString &title, CaseDocProvider provider);

} // namespace qs
