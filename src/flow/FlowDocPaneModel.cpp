#include "flow/FlowDocPaneModel.h"

#include "core/LocalCacheManager.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace qs {

namespace {

QString canonical(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The per-account folder component (unpadded base64url of the normalized
// id): collision-free and free of ".", so the key's parts stay apart.
QString accountScope(const QString &normalizedAccountID)
{
    return QString::fromLatin1(
        normalizedAccountID.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

const QString kSpeechValue = QStringLiteral("speech");

} // namespace

QString displayName(CaseDocProvider provider)
{
    switch (provider) {
    case CaseDocProvider::LocalFile: return QStringLiteral("Word File · This Mac");
    case CaseDocProvider::Pages: return QStringLiteral("Pages · This Mac");
    case CaseDocProvider::OpenCaselist: return QStringLiteral("OpenCaselist");
    case CaseDocProvider::SavedFile: return QStringLiteral("Saved File");
    case CaseDocProvider::GoogleDocs: return QStringLiteral("Google Docs");
    case CaseDocProvider::OneDrive: return QStringLiteral("Microsoft OneDrive");
    case CaseDocProvider::Pdf: return QStringLiteral("PDF · This Mac");
    case CaseDocProvider::TeamPrep: return QStringLiteral("Team Prep");
    case CaseDocProvider::EvidenceCard: return QStringLiteral("Evidence Cards");
    }
    return {};
}

namespace FlowDocPaneSettings {

QString tabsKey(const QString &normalizedAccountID, const QUuid &flowID)
{
    return kTabsPrefix + accountScope(normalizedAccountID) + u'.' + canonical(flowID);
}

QString activeTabKey(const QString &normalizedAccountID, const QUuid &flowID)
{
    return kActiveTabPrefix + accountScope(normalizedAccountID) + u'.' + canonical(flowID);
}

void removeForFlow(const QUuid &flowID)
{
    auto &defaults = UserDefaults::standard();
    const QString suffix = u'.' + canonical(flowID);
    for (const QString &prefix : {kTabsPrefix, kActiveTabPrefix}) {
        for (const QString &key : defaults.keys(prefix)) {
            if (key.endsWith(suffix))
                defaults.remove(key);
        }
    }
}

void wipeLocalData(const QString &uid)
{
    auto &defaults = UserDefaults::standard();
    // The same normalization the active account id went through.
    const QString scope = accountScope(LocalCacheManager::normalizedAccountID(uid)) + u'.';
    for (const QString &prefix : {kTabsPrefix, kActiveTabPrefix}) {
        for (const QString &key : defaults.keys(prefix + scope))
            defaults.remove(key);
    }
}

} // namespace FlowDocPaneSettings

QString FlowDocPaneModel::limitWarning()
{
    return QStringLiteral("Close one of the open document tabs before opening another. Quillstone keeps at most ")
        + QString::number(kMaxOpenDocuments) + QStringLiteral(" live document sessions in a flow.");
}

FlowDocPaneModel::FlowDocPaneModel(const QUuid &flowID, std::optional<QString> normalizedAccountID,
                                   FlowDocLibraryAccess &library, QObject *parent)
    : QObject(parent), m_flowID(flowID), m_account(std::move(normalizedAccountID)), m_library(library)
{
    restore();
}

void FlowDocPaneModel::setActiveTab(const FlowDocTab &tab)
{
    if (tab == m_activeTab)
        return;
    m_activeTab = tab;
    persist();
    syncFrontPane();
    emit changed();
}

void FlowDocPaneModel::clearResourceWarning()
{
    if (!m_resourceWarning)
        return;
    m_resourceWarning.reset();
    emit changed();
}

void FlowDocPaneModel::setWarning(const QString &text)
{
    m_resourceWarning = text;
}

std::shared_ptr<FlowDocSession> FlowDocPaneModel::session(const QUuid &id) const
{
    if (m_released)
        return nullptr;
    return m_sessions.value(id);
}

void FlowDocPaneModel::openDocument(const FlowDocLinkedDocument &document)
{
    if (m_openDocIDs.contains(document.id)) {
        setActiveTab(FlowDocTab::caseDoc(document.id));
        return;
    }
    if (m_openDocIDs.size() >= kMaxOpenDocuments) {
        setWarning(limitWarning());
        emit changed();
        return;
    }
    std::shared_ptr<FlowDocSession> session = m_library.acquireSession(document);
    if (!session) {
        setWarning(kFinishingSaveOnOpenWarning);
        emit changed();
        return;
    }
    m_sessions.insert(document.id, std::move(session));
    m_openDocIDs.append(document.id);
    persist();
    setActiveTab(FlowDocTab::caseDoc(document.id));
    emit changed();
}

void FlowDocPaneModel::closeTab(const QUuid &id)
{
    const qsizetype position = m_openDocIDs.indexOf(id);
    if (position < 0)
        return;
    m_openDocIDs.removeAt(position);
    m_sessions.remove(id);
    m_library.releasePaneSession(id);
    if (m_activeTab == FlowDocTab::caseDoc(id)) {
        if (position < m_openDocIDs.size())
            m_activeTab = FlowDocTab::caseDoc(m_openDocIDs.at(position));
        else if (!m_openDocIDs.isEmpty())
            m_activeTab = FlowDocTab::caseDoc(m_openDocIDs.last());
        else
            m_activeTab = FlowDocTab::speech();
    }
    persist();
    syncFrontPane();
    emit changed();
}

void FlowDocPaneModel::releaseAll()
{
    if (m_released)
        return;
    m_released = true;
    QSet<QUuid> front = m_library.frontPaneSessionIDs();
    for (const QUuid &id : std::as_const(m_openDocIDs))
        front.remove(id);
    m_library.setFrontPaneSessionIDs(front);
    for (const QUuid &id : std::as_const(m_openDocIDs))
        m_library.releasePaneSession(id);
    m_sessions.clear();
    emit changed();
}

void FlowDocPaneModel::reacquireIfNeeded()
{
    if (!m_released)
        return;
    m_released = false;
    QList<QUuid> kept;
    for (const QUuid &id : std::as_const(m_openDocIDs)) {
        const std::optional<FlowDocLinkedDocument> document = m_library.document(id);
        if (!document)
            continue;
        std::shared_ptr<FlowDocSession> session = m_library.acquireSession(*document);
        if (!session) {
            setWarning(kFinishingSaveWarning);
            continue;
        }
        m_sessions.insert(id, std::move(session));
        kept.append(id);
    }
    m_openDocIDs = kept;
    if (m_activeTab.caseDocID && !m_openDocIDs.contains(*m_activeTab.caseDocID))
        m_activeTab = FlowDocTab::speech();
    persist();
    syncFrontPane();
    emit changed();
}

void FlowDocPaneModel::paneDidAppear()
{
    ++m_paneVisibleCount;
    syncFrontPane();
}

void FlowDocPaneModel::paneDidDisappear()
{
    m_paneVisibleCount = std::max(0, m_paneVisibleCount - 1);
    syncFrontPane();
}

void FlowDocPaneModel::persist()
{
    if (!m_account)
        return;
    auto &defaults = UserDefaults::standard();
    QStringList ids;
    ids.reserve(m_openDocIDs.size());
    for (const QUuid &id : std::as_const(m_openDocIDs))
        ids.append(canonical(id));
    defaults.set(FlowDocPaneSettings::tabsKey(*m_account, m_flowID), ids);
    defaults.set(FlowDocPaneSettings::activeTabKey(*m_account, m_flowID),
                 m_activeTab.caseDocID ? canonical(*m_activeTab.caseDocID) : kSpeechValue);
}

void FlowDocPaneModel::restore()
{
    if (m_account) {
        auto &defaults = UserDefaults::standard();
        const QStringList stored =
            defaults.stringList(FlowDocPaneSettings::tabsKey(*m_account, m_flowID)).value_or(QStringList());
        // Every entry among the first 32 counts against the limit, also the
        // ones skipped, so a damaged list cannot make us read more.
        for (const QString &entry : stored.mid(0, kMaxOpenDocuments)) {
            if (entry.toUtf8().size() > kMaxStoredEntryBytes)
                continue;
            const QUuid id = QUuid::fromString(entry);
            if (id.isNull() || m_openDocIDs.contains(id))
                continue;
            const std::optional<FlowDocLinkedDocument> document = m_library.document(id);
            if (!document)
                continue;
            std::shared_ptr<FlowDocSession> session = m_library.acquireSession(*document);
            if (!session) {
                setWarning(kFinishingSaveWarning);
                continue;
            }
            m_sessions.insert(id, std::move(session));
            m_openDocIDs.append(id);
        }
        const std::optional<QString> front = defaults.string(FlowDocPaneSettings::activeTabKey(*m_account, m_flowID));
        if (front) {
            const QUuid id = QUuid::fromString(*front);
            if (!id.isNull() && m_openDocIDs.contains(id))
                m_activeTab = FlowDocTab::caseDoc(id);
        }
    }
    persist();
    syncFrontPane();
}

void FlowDocPaneModel::syncFrontPane()
{
    if (m_released)
        return;
    const QSet<QUuid> current = m_library.frontPaneSessionIDs();
    QSet<QUuid> next = current;
    for (const QUuid &id : std::as_const(m_openDocIDs))
        next.remove(id);
    if (m_paneVisibleCount >= 1 && m_activeTab.caseDocID)
        next.insert(*m_activeTab.caseDocID);
    if (next != current)
        m_library.setFrontPaneSessionIDs(next);
}

namespace FlowDocTabStripRules {

std::optional<QString> tempFolderBadge(qsizetype fileCount)
{
    if (fileCount < 1)
        return std::nullopt;
    return QString::number(std::min<qsizetype>(fileCount, 99));
}

QList<QUuid> visibleTabIDs(const FlowDocPaneModel &model)
{
    QList<QUuid> ids;
    for (const QUuid &id : model.openDocIDs()) {
        if (model.session(id))
            ids.append(id);
    }
    return ids;
}

namespace {
std::optional<QUrl> httpsURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return std::nullopt;
    return url;
}
} // namespace

QList<TabMenuItem> tabMenu(const FlowDocLinkedDocument &document)
{
    QList<TabMenuItem> items;
    if (document.provider == CaseDocProvider::GoogleDocs) {
        if (const auto url = httpsURL(document.webURL))
            items.append({TabMenuAction::OpenInGoogleDocs, QStringLiteral("Open in Google Docs"), *url});
    }
    if (document.provider == CaseDocProvider::OpenCaselist) {
        if (const auto url = httpsURL(document.webURL))
            items.append({TabMenuAction::OpenOnOpenCaselist, QStringLiteral("Open on OpenCaselist"), *url});
    }
    switch (document.provider) {
    case CaseDocProvider::LocalFile:
    case CaseDocProvider::Pages:
    case CaseDocProvider::Pdf:
    case CaseDocProvider::OpenCaselist:
        if (!document.remoteID.isEmpty())
            items.append({TabMenuAction::ShowInFileManager, QStringLiteral("Show in Finder"),
                          QUrl::fromLocalFile(document.remoteID)});
        break;
    default:
        break;
    }
    items.append({TabMenuAction::CloseTab, QStringLiteral("Close Tab"), {}});
    return items;
}

} // namespace FlowDocTabStripRules

namespace FlowDocPickerRules {

QList<FlowDocLinkedDocument> results(const QList<FlowDocLinkedDocument> &documents, const QString &searchText,
                                     std::optional<CaseDocKind> kindFilter)
{
    // Spaces and tabs around the search go; line breaks stay (they match nothing).
    auto trimmable = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = searchText.size();
    while (start < end && trimmable(searchText.at(start)))
        ++start;
    while (end > start && trimmable(searchText.at(end - 1)))
        --end;
    const QString needle = searchText.mid(start, end - start).toLower();

    QList<FlowDocLinkedDocument> out;
    for (const FlowDocLinkedDocument &document : documents) {
        if (kindFilter && document.kind != *kindFilter)
            continue;
        if (!needle.isEmpty() && !document.title.toLower().contains(needle))
            continue;
        out.append(document);
    }
    std::stable_sort(out.begin(), out.end(), [](const FlowDocLinkedDocument &a, const FlowDocLinkedDocument &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        const QDateTime never; // a missing date is the most distant past
        const QDateTime da = a.lastOpenedAt.value_or(never);
        const QDateTime db = b.lastOpenedAt.value_or(never);
        if (!da.isValid() || !db.isValid())
            return da.isValid() && !db.isValid();
        return da > db;
    });
    return out;
}

QString kindLabel(CaseDocKind kind)
{
    switch (kind) {
    case CaseDocKind::CaseDoc: return QStringLiteral("Case");
    case CaseDocKind::Blocks: return QStringLiteral("Blocks");
    case CaseDocKind::Other: return QStringLiteral("Prep");
    }
    return {};
}

} // namespace FlowDocPickerRules

QString unsavedChangesDestination(CaseDocProvider provider)
{
    switch (provider) {
    case CaseDocProvider::LocalFile: return QStringLiteral("the Word file on this Mac");
    case CaseDocProvider::Pages: return QStringLiteral("your imported copy on this Mac");
    case CaseDocProvider::OpenCaselist: return QStringLiteral("your downloaded copy on this Mac");
    case CaseDocProvider::SavedFile: return QStringLiteral("your saved copy on this Mac");
    default: return displayName(provider);
    }
}

QString closeConfirmationMessage(const QString &title, CaseDocProvider provider)
{
    return QStringLiteral("“") + title + QStringLiteral("” has changes that haven’t finished saving to ")
        + unsavedChangesDestination(provider)
        + QStringLiteral(". Close Anyway keeps them in Quillstone and saves them the next time you open the document.");
}

} // namespace qs
