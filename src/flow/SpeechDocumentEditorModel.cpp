#include "flow/SpeechDocumentEditorModel.h"

#include "flow/FlowGridFlushCoordinator.h"
#include "flow/SpeechDocumentSafety.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "richtext/PasteOptionsTextEditor.h"

#include <QDebug>
#include <QElapsedTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace qs {

namespace {

constexpr double kAutoSaveDelay = 2.0;
constexpr double kCollaborativeAutoSaveDelay = 0.8;
constexpr double kTypingWindow = 3.0;
constexpr double kRetryDelay = 1.0;
constexpr double kFindDelay = 0.08;
constexpr double kWordCountDelay = 0.3;

QList<DocFindPage> findPages(const QList<SpeechPage> &pages)
{
    QList<DocFindPage> out;
    out.reserve(pages.size());
    for (const SpeechPage &page : pages)
        out.append({page.id, page.content});
    return out;
}

// The pages as plain text, U+000C between them: what a recovery copy holds
// when the rich form cannot be written (the stored form reads plain text).
QString plainRecoveryText(const QList<SpeechPage> &pages)
{
    QStringList texts;
    for (const SpeechPage &page : pages)
        texts.append(page.content.string());
    return texts.join(QChar(SpeechDocPaging::kPageBreak));
}

SpeechDocumentEditorModel::Clock defaultClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return double(timer->nsecsElapsed()) / 1e9; };
}

} // namespace

QList<RemoteCursor> SpeechDocumentEditorModel::speechCoEditors(const QHash<QString, RemoteCursor> &cursors)
{
    QList<RemoteCursor> editors;
    for (const RemoteCursor &cursor : cursors)
        if (cursor.tab == QLatin1String("speech") && cursor.typing)
            editors.append(cursor);
    std::sort(editors.begin(), editors.end(), [](const RemoteCursor &a, const RemoteCursor &b) {
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    return editors;
}

QString SpeechDocumentEditorModel::decodeRefusedMessage()
{
    return QStringLiteral("This speech document exceeds the safe text, formatting, attachment, or page limit. Its "
                          "stored copy was preserved but not rendered.");
}

QString SpeechDocumentEditorModel::encodeRefusedMessage()
{
    return QStringLiteral("This speech document is too large or complex to save safely. Your editor remains open.");
}

QString SpeechDocumentEditorModel::recoveryKeptMessage()
{
    return QStringLiteral("Your unsaved speech document changes could not be saved into the flow. A recovery copy "
                          "was kept.");
}

SpeechDocumentEditorModel::SpeechDocumentEditorModel(SpeechDocumentBinding binding, Placement placement,
                                                     std::shared_ptr<FlowEditorScheduler> scheduler,
                                                     DetachedWork &work, Clock clock, QObject *parent)
    : QObject(parent), m_binding(std::move(binding)), m_placement(placement), m_scheduler(std::move(scheduler)),
      m_work(work), m_clock(clock ? std::move(clock) : defaultClock())
{
    // A host may leave out what it has no use for; every entry is called.
    auto orElse = [](auto &entry, auto fallback) {
        if (!entry)
            entry = fallback;
    };
    orElse(m_binding.flowID, [] { return QUuid(); });
    orElse(m_binding.storedContent, [] { return std::optional<QString>(); });
    orElse(m_binding.writeStoredContent, [](const QString &) {});
    orElse(m_binding.isCollaborative, [] { return false; });
    orElse(m_binding.roleCanEdit, [] { return true; });
    orElse(m_binding.sessionLive, [] { return false; });
    orElse(m_binding.onSave, [] {});
    orElse(m_binding.publishToRoom, [] {});
    orElse(m_binding.noteSpeechTyping, [] {});
    orElse(m_binding.keepRecoveryCopy, [](const QUuid &, const QString &, const QString &) {});
    orElse(m_binding.notifyUser, [](const QString &) {});
    m_lastReadOnly = speechReadOnly();
}

SpeechDocumentEditorModel::~SpeechDocumentEditorModel()
{
    // An editor torn down without leaving the screen first still saves its draft.
    disappear();
}

// MARK: Rules

bool SpeechDocumentEditorModel::speechReadOnly() const
{
    if (m_placement.nearbyReadOnly)
        return true;
    return m_binding.isCollaborative() && !m_binding.roleCanEdit();
}

bool SpeechDocumentEditorModel::typedRecently() const
{
    return isLocalEditorFocused && isLocalEditorFocused() && m_lastLocalDocEditAt
        && m_clock() - *m_lastLocalDocEditAt < kTypingWindow;
}

void SpeechDocumentEditorModel::setSafetyMessage(std::optional<QString> message)
{
    m_safetyMessage = std::move(message);
    emit changed();
}

void SpeechDocumentEditorModel::clearLater(bool SpeechDocumentEditorModel::*flag)
{
    QPointer<SpeechDocumentEditorModel> self(this);
    m_scheduler->post([self, flag] {
        if (self)
            self.data()->*flag = false;
    });
}

// MARK: Lifecycle

void SpeechDocumentEditorModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    scheduleStoredContentApply(m_binding.storedContent(), false);
    registerCaptureEntry();
}

void SpeechDocumentEditorModel::registerCaptureEntry()
{
    QPointer<SpeechDocumentEditorModel> self(this);
    SpeechDraftCaptureCoordinator::shared().registerEditor(
        m_recoveryCaptureToken, m_binding.flowID(),
        [self]() -> std::optional<QDateTime> { return self ? self->m_lastLocalDocEditWall : std::nullopt; },
        [self] { return self && self->m_hasUnflushed; },
        [self]() -> QCoro::Task<SpeechDraftCaptureOutcome> {
            if (!self)
                co_return SpeechDraftCaptureOutcome::NoChanges;
            auto capturing = self->captureUnflushedSpeechDraftLocally();
            co_return co_await capturing;
        });
}

void SpeechDocumentEditorModel::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    for (ScheduledHandle *handle : {&m_autoSaveTimer, &m_deferredApply, &m_retrySave, &m_findDelay, &m_wordCountDelay})
        if (*handle)
            (*handle)->stop();
    ++m_ingressGeneration;
    ++m_findGeneration;
    const QUuid token = m_recoveryCaptureToken;
    if (!m_hasUnflushed) {
        SpeechDraftCaptureCoordinator::shared().unregisterEditor(token);
        return;
    }

    // The pages are taken now: whatever happens to this editor, the draft
    // leaves with them. A newer save or capture of this editor is dropped.
    ++m_serializationGeneration;
    const QList<SpeechPage> snapshot = m_pages;
    const QUuid flowID = m_loadedFlowID;
    const SpeechDocumentBinding binding = m_binding;
    QPointer<SpeechDocumentEditorModel> self(this);
    auto finish = [self, binding, flowID, snapshot, token](const std::optional<QString> &encoded) {
        if (encoded && binding.flowID() == flowID) {
            if (self)
                self->m_isPublishing = true;
            binding.writeStoredContent(*encoded);
            if (self) {
                self->m_hasUnflushed = false;
                self->clearLater(&SpeechDocumentEditorModel::m_isPublishing);
            }
            binding.onSave();
        } else {
            // The flow moved on, or the document cannot be written: keep
            // the draft aside for the flow it belongs to and say so.
            binding.keepRecoveryCopy(flowID, encoded.value_or(plainRecoveryText(snapshot)), kClosedUnsavedReason);
            binding.notifyUser(recoveryKeptMessage());
        }
        SpeechDraftCaptureCoordinator::shared().unregisterEditor(token);
    };
    const bool queued = m_work.submit([snapshot, finish]() -> std::function<void()> {
        auto encoded = SpeechDocumentSafety::encodePages(snapshot);
        return [finish, encoded] { finish(encoded); };
    });
    // A full gate does not cost the draft: it is encoded here and now.
    if (!queued)
        finish(SpeechDocumentSafety::encodePages(snapshot));
}

void SpeechDocumentEditorModel::storedContentChanged()
{
    if (m_isPublishing)
        return;
    const QUuid flowID = m_binding.flowID();
    if (!m_loadedFlowID.isNull() && flowID != m_loadedFlowID) {
        // Another flow in this editor (an import, a replaced flow): load it
        // afresh; the pages of the old flow never go into it.
        scheduleStoredContentApply(m_binding.storedContent(), false);
        if (m_appeared)
            registerCaptureEntry(); // drafts are asked for by the new flow's id
        return;
    }
    if (typedRecently())
        scheduleDeferredRemoteApply(m_binding.storedContent(), kTypingWindow);
    else
        scheduleStoredContentApply(m_binding.storedContent(), true);
}

void SpeechDocumentEditorModel::roleChanged(bool couldEdit, bool canEdit)
{
    if (m_binding.isCollaborative() && couldEdit && !canEdit) {
        const SpeechDocumentBinding binding = m_binding;
        const QUuid flowID = m_loadedFlowID;
        captureDraft([binding, flowID](SpeechDraftCaptureOutcome outcome) {
            if (outcome != SpeechDraftCaptureOutcome::Captured)
                return;
            if (auto content = binding.storedContent())
                binding.keepRecoveryCopy(flowID, *content, kRoleLossReason);
        });
    }
    refreshReadOnly();
}

void SpeechDocumentEditorModel::refreshReadOnly()
{
    const bool readOnly = speechReadOnly();
    if (readOnly && !m_lastReadOnly) {
        if (m_autoSaveTimer)
            m_autoSaveTimer->stop();
        m_autoSaveTimer.reset();
        emit editingEnded();
    }
    m_lastReadOnly = readOnly;
    emit changed();
}

// MARK: Editing and egress

void SpeechDocumentEditorModel::editPages(const QList<SpeechPage> &pages)
{
    if (pages == m_pages)
        return;
    // The canvas only edits while editable; anything else is a stale echo.
    if (!isEditable() && !m_isApplyingRemote)
        return;
    m_pages = pages;
    noteLocalDocChange();
}

void SpeechDocumentEditorModel::noteLocalDocChange()
{
    if (speechReadOnly() || m_isApplyingRemote)
        return;
    ++m_editGeneration;
    m_hasUnflushed = true;
    m_lastLocalDocEditAt = m_clock();
    m_lastLocalDocEditWall = QDateTime::currentDateTimeUtc();
    scheduleWordCountRefresh();
    scheduleAutoSave();
    emit changed();
}

void SpeechDocumentEditorModel::scheduleAutoSave()
{
    if (m_autoSaveTimer)
        m_autoSaveTimer->stop();
    const bool collaborative = m_binding.isCollaborative();
    QPointer<SpeechDocumentEditorModel> self(this);
    m_autoSaveTimer = m_scheduler->once(collaborative ? kCollaborativeAutoSaveDelay : kAutoSaveDelay, [self] {
        if (self)
            self->saveContent();
    });
    if (collaborative)
        m_binding.noteSpeechTyping();
}

void SpeechDocumentEditorModel::saveContent()
{
    if (speechReadOnly())
        return;
    const QUuid flowID = m_loadedFlowID;
    if (flowID.isNull() || m_binding.flowID() != flowID)
        return; // these pages belong to another flow
    const quint64 generation = ++m_serializationGeneration;
    const quint64 edits = m_editGeneration;
    const QList<SpeechPage> snapshot = m_pages;
    const std::optional<QString> previous = m_binding.storedContent();
    QPointer<SpeechDocumentEditorModel> self(this);
    const bool queued = m_work.submit([=]() -> std::function<void()> {
        const std::optional<QString> encoded = SpeechDocumentSafety::encodePages(snapshot);
        const bool differs = encoded != previous;
        return [=] {
            if (!self || self->m_serializationGeneration != generation || self->m_binding.flowID() != flowID)
                return;
            if (!encoded) {
                self->setSafetyMessage(encodeRefusedMessage());
                return;
            }
            if (self->m_editGeneration != edits) {
                self->saveContent();
                return;
            }
            if (differs) {
                self->publishSerializedSpeechContent(*encoded);
            } else {
                self->m_hasUnflushed = false;
                emit self->changed();
            }
        };
    });
    if (queued)
        return;
    setSafetyMessage(DetachedWorkGate::saturatedMessage());
    m_retrySave = m_scheduler->once(kRetryDelay, [self, generation] {
        if (self && self->m_serializationGeneration == generation && self->m_hasUnflushed)
            self->saveContent();
    });
}

void SpeechDocumentEditorModel::publishSerializedSpeechContent(const QString &serialized)
{
    m_isPublishing = true;
    if (m_deferredApply)
        m_deferredApply->stop();
    m_deferredApply.reset();
    m_binding.writeStoredContent(serialized);
    m_hasUnflushed = false;
    m_safetyMessage.reset();
    clearLater(&SpeechDocumentEditorModel::m_isPublishing);
    qInfo().noquote() << QStringLiteral("💾 Auto-saved bounded speech doc content");
    if (m_binding.isCollaborative() && m_binding.sessionLive()) {
        // The room gets the whole flow: pending cell text goes with it.
        PasteOptionsTextEditor::flushPendingEditors();
        FlowGridFlushCoordinator::shared().flushNow();
        m_binding.publishToRoom();
    }
    else
        m_binding.onSave();
    emit changed();
}

void SpeechDocumentEditorModel::captureDraft(std::function<void(SpeechDraftCaptureOutcome)> done)
{
    if (!m_hasUnflushed) {
        done(SpeechDraftCaptureOutcome::NoChanges);
        return;
    }
    const QUuid flowID = m_loadedFlowID;
    if (m_binding.flowID() != flowID) {
        done(SpeechDraftCaptureOutcome::Failed); // never into another flow
        return;
    }
    if (m_autoSaveTimer)
        m_autoSaveTimer->stop();
    m_autoSaveTimer.reset();
    ++m_serializationGeneration;
    const quint64 edits = m_editGeneration;
    const QList<SpeechPage> snapshot = m_pages;
    QPointer<SpeechDocumentEditorModel> self(this);
    const bool queued = m_work.submit([=]() -> std::function<void()> {
        const std::optional<QString> encoded = SpeechDocumentSafety::encodePages(snapshot);
        return [=] {
            if (!encoded || !self || self->m_binding.flowID() != flowID) {
                done(SpeechDraftCaptureOutcome::Failed);
                return;
            }
            self->m_isPublishing = true;
            self->m_binding.writeStoredContent(*encoded);
            self->clearLater(&SpeechDocumentEditorModel::m_isPublishing);
            // Edits made while the capture ran stay unsaved.
            if (self->m_editGeneration == edits) {
                self->m_hasUnflushed = false;
                self->m_lastLocalDocEditAt.reset();
                self->m_lastLocalDocEditWall.reset();
            }
            emit self->changed();
            done(SpeechDraftCaptureOutcome::Captured);
        };
    });
    if (!queued)
        done(SpeechDraftCaptureOutcome::Failed);
}

QCoro::Task<SpeechDraftCaptureOutcome> SpeechDocumentEditorModel::captureUnflushedSpeechDraftLocally()
{
    auto waiter = std::make_unique<SpeechDraftCaptureWaiter>();
    auto result = std::make_shared<std::optional<SpeechDraftCaptureOutcome>>();
    QPointer<SpeechDraftCaptureWaiter> guard(waiter.get());
    captureDraft([result, guard](SpeechDraftCaptureOutcome outcome) {
        *result = outcome;
        if (guard)
            emit guard->finished(int(outcome));
    });
    if (!*result) {
        auto finished = qCoro(waiter.get(), &SpeechDraftCaptureWaiter::finished);
        co_await finished;
    }
    co_return result->value_or(SpeechDraftCaptureOutcome::Failed);
}

// MARK: Ingress

void SpeechDocumentEditorModel::scheduleStoredContentApply(const std::optional<QString> &content,
                                                           bool preservePageIdentity)
{
    const quint64 generation = ++m_ingressGeneration;
    const QUuid flowID = m_binding.flowID();
    const QList<SpeechPage> current = m_pages;
    const quint64 edits = m_editGeneration;
    // Unsaved pages are encoded beside the decode, so replacing them never
    // loses them.
    const bool keepLocal = m_hasUnflushed;
    if (!preservePageIdentity) {
        m_initialContentLoading = true;
        emit changed();
    }
    QPointer<SpeechDocumentEditorModel> self(this);
    const bool queued = m_work.submit([=]() -> std::function<void()> {
        auto decoded = SpeechDocumentSafety::decodeStoredContent(content);
        if (decoded && preservePageIdentity)
            decoded->pages = SpeechDocPaging::mergePreservingIdentity(current, decoded->pages);
        const std::optional<QString> local = keepLocal ? SpeechDocumentSafety::encodePages(current) : std::nullopt;
        return [=] {
            if (!self || self->m_ingressGeneration != generation || self->m_binding.flowID() != flowID)
                return;
            if (!decoded) {
                self->setSafetyMessage(decodeRefusedMessage());
                return;
            }
            if (self->m_editGeneration != edits) {
                self->scheduleDeferredRemoteApply(content, kRetryDelay);
                return;
            }
            std::optional<QString> notice;
            if (self->m_hasUnflushed) {
                if (!local) {
                    // Neither written nor kept: the local pages stay.
                    self->setSafetyMessage(encodeRefusedMessage());
                    return;
                }
                self->m_binding.keepRecoveryCopy(self->m_loadedFlowID, *local, kOutsideUpdateReason);
                notice = recoveryKeptMessage();
            }
            self->m_safetyMessage = notice;
            self->m_hasUnflushed = false;
            self->m_isApplyingRemote = true;
            self->m_pages = decoded->pages;
            self->m_wordCount = self->m_placement.compact ? 0 : decoded->wordCount;
            self->m_initialContentLoading = false;
            self->m_loadedFlowID = flowID;
            if (self->m_autoSaveTimer)
                self->m_autoSaveTimer->stop();
            emit self->pagesReplaced();
            self->clearLater(&SpeechDocumentEditorModel::m_isApplyingRemote);
            emit self->changed();
        };
    });
    if (!queued)
        scheduleDeferredRemoteApply(content, kRetryDelay);
}

void SpeechDocumentEditorModel::scheduleDeferredRemoteApply(const std::optional<QString> &content, double delay)
{
    if (m_deferredApply)
        m_deferredApply->stop();
    QPointer<SpeechDocumentEditorModel> self(this);
    m_deferredApply = m_scheduler->once(std::clamp(delay, 0.1, kTypingWindow), [self, content] {
        if (!self)
            return;
        if (self->typedRecently()) {
            self->scheduleDeferredRemoteApply(content, kRetryDelay);
            return;
        }
        // The newest stored version wins, not the one that started the wait.
        const bool fresh = !self->m_loadedFlowID.isNull() && self->m_binding.flowID() != self->m_loadedFlowID;
        self->scheduleStoredContentApply(self->m_binding.storedContent(), !fresh && !self->m_loadedFlowID.isNull());
    });
}

// MARK: Find and word count

void SpeechDocumentEditorModel::requestFind()
{
    m_showFindBar = true; // the editor springs the bar in
    ++m_findFocusToken;
    recomputeFind();
    emit changed();
}

void SpeechDocumentEditorModel::setFindQuery(const QString &query)
{
    if (query == m_findQuery)
        return;
    m_findQuery = query;
    m_findIndex = 0;
    recomputeFind();
    emit changed();
}

void SpeechDocumentEditorModel::recomputeFind()
{
    const quint64 generation = ++m_findGeneration;
    if (m_findDelay)
        m_findDelay->stop();
    const QString query = m_findQuery.trimmed();
    if (query.isEmpty()) {
        m_findMatches.clear();
        m_findIndex = 0;
        emit changed();
        return;
    }
    const QList<DocFindPage> snapshot = findPages(m_pages);
    QPointer<SpeechDocumentEditorModel> self(this);
    m_findDelay = m_scheduler->once(kFindDelay, [self, generation, snapshot, query] {
        if (!self || self->m_findGeneration != generation)
            return;
        self->m_work.submit([=]() -> std::function<void()> {
            const QList<DocFindMatch> found = SpeechDocFind::matches(snapshot, query);
            return [=] {
                if (!self || self->m_findGeneration != generation || self->m_findQuery.trimmed() != query)
                    return;
                self->m_findMatches = found;
                self->m_findIndex = found.isEmpty() ? 0 : std::min(self->m_findIndex, int(found.size()) - 1);
                self->revealCurrentFind();
                emit self->changed();
            };
        });
    });
}

void SpeechDocumentEditorModel::stepFind(int delta)
{
    const int count = int(m_findMatches.size());
    if (count == 0)
        return;
    m_findIndex = ((m_findIndex + delta) % count + count) % count;
    revealCurrentFind();
    emit changed();
}

void SpeechDocumentEditorModel::revealCurrentFind()
{
    if (m_findIndex >= 0 && m_findIndex < m_findMatches.size())
        emit revealRequested(m_findMatches[m_findIndex]);
}

void SpeechDocumentEditorModel::closeFind()
{
    ++m_findGeneration;
    if (m_findDelay)
        m_findDelay->stop();
    m_showFindBar = false; // the editor springs the bar out
    m_findQuery.clear();
    m_findMatches.clear();
    m_findIndex = 0;
    emit changed();
}

void SpeechDocumentEditorModel::scheduleWordCountRefresh()
{
    if (m_placement.compact)
        return;
    if (m_wordCountDelay)
        m_wordCountDelay->stop();
    const QList<SpeechPage> snapshot = m_pages;
    const quint64 edits = m_editGeneration;
    // Stored content applied meanwhile brings its own count.
    const quint64 ingress = m_ingressGeneration;
    QPointer<SpeechDocumentEditorModel> self(this);
    m_wordCountDelay = m_scheduler->once(kWordCountDelay, [self, snapshot, edits, ingress] {
        if (!self || self->m_editGeneration != edits || self->m_ingressGeneration != ingress)
            return;
        self->m_work.submit([=]() -> std::function<void()> {
            const int count = SpeechDocumentSafety::countWords(snapshot);
            return [=] {
                if (!self || self->m_editGeneration != edits || self->m_ingressGeneration != ingress)
                    return;
                self->m_wordCount = count;
                emit self->changed();
            };
        });
    });
}

} // namespace qs
