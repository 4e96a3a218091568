#include "ManualScheduler.h"
#include "ManualWork.h"

#include "flow/SpeechCollabBannerState.h"
#include "flow/SpeechDocumentEditorModel.h"
#include "flow/SpeechDocumentSafety.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

// The open flow as the editor sees it.
struct FakeFlow {
    QUuid id = QUuid::createUuid();
    std::optional<QString> stored;
    bool collaborative = false;
    bool canEdit = true;
    bool live = false;
    int saves = 0;
    int roomUpdates = 0;
    int typingNotes = 0;
    struct Recovery {
        QUuid flowID;
        QString content;
        QString reason;
    };
    QList<Recovery> recoveries;
    QStringList notices;
    std::function<void()> onWrite; // the host's change handler

    SpeechDocumentBinding binding()
    {
        SpeechDocumentBinding b;
        b.flowID = [this] { return id; };
        b.storedContent = [this] { return stored; };
        b.writeStoredContent = [this](const QString &content) {
            stored = content;
            if (onWrite)
                onWrite();
        };
        b.isCollaborative = [this] { return collaborative; };
        b.roleCanEdit = [this] { return canEdit; };
        b.sessionLive = [this] { return live; };
        b.onSave = [this] { ++saves; };
        b.publishToRoom = [this] { ++roomUpdates; };
        b.noteSpeechTyping = [this] { ++typingNotes; };
        b.keepRecoveryCopy = [this](const QUuid &flowID, const QString &content, const QString &reason) {
            recoveries.append({flowID, content, reason});
        };
        b.notifyUser = [this](const QString &message) { notices.append(message); };
        return b;
    }
};

QString storedText(const QStringList &pageTexts)
{
    QList<SpeechPage> pages;
    for (const QString &text : pageTexts)
        pages.append(SpeechPage{QUuid::createUuid(), AttributedString(text)});
    return *SpeechDocumentSafety::encodePages(pages);
}

QStringList textsOf(const QList<SpeechPage> &pages)
{
    QStringList out;
    for (const SpeechPage &page : pages)
        out.append(page.content.string());
    return out;
}

QStringList decodedTexts(const std::optional<QString> &stored)
{
    const auto decoded = SpeechDocumentSafety::decodeStoredContent(stored);
    return decoded ? textsOf(decoded->pages) : QStringList{QStringLiteral("<refused>")};
}

} // namespace

// The speech document editor's load, save and live-sync rules, driven with a
// hand-moved clock and background work that runs when the test says.
class SpeechEditorTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_scheduler = std::make_shared<ManualScheduler>();
        m_work = std::make_unique<ManualWork>();
        m_flow = std::make_unique<FakeFlow>();
        m_focused = false;
    }
    void cleanup()
    {
        m_model.reset();
        m_work.reset();
        m_flow.reset();
        m_home.reset();
    }

    void loadsAndAutosavesAfterThePause()
    {
        m_flow->stored = storedText({QStringLiteral("First")});
        open();
        QVERIFY(m_model->isInitialContentLoading());
        QVERIFY(!m_model->isEditable());
        settle();
        QCOMPARE(textsOf(m_model->pages()), QStringList{QStringLiteral("First")});
        QCOMPARE(m_model->wordCount(), 1);
        QVERIFY(m_model->isEditable());

        // Typing for ten seconds saves nothing until 2.0 s after the last key.
        for (int i = 0; i < 10; ++i) {
            type(QStringLiteral("First words %1").arg(i));
            m_scheduler->advance(1.0);
        }
        QCOMPARE(m_flow->saves, 0);
        m_scheduler->advance(1.0);
        settle();
        QCOMPARE(decodedTexts(m_flow->stored), QStringList{QStringLiteral("First words 9")});
        QCOMPARE(m_flow->saves, 1);
        QVERIFY(!m_model->hasUnflushedLocalDocChanges());
        QCOMPARE(m_model->wordCount(), 3);

        // The editor's own write is not taken for an outside change.
        QCOMPARE(m_work->pending(), 0);

        // Undoing back to what is stored publishes nothing.
        type(QStringLiteral("Second"));
        type(QStringLiteral("First words 9"));
        m_scheduler->advance(2.0);
        settle();
        QCOMPARE(m_flow->saves, 1);
        QVERIFY(!m_model->hasUnflushedLocalDocChanges());
    }

    void aSharedFlowPublishesToTheRoom()
    {
        m_flow->collaborative = true;
        m_flow->live = true;
        open();
        settle();
        type(QStringLiteral("Cross-ex"));
        QCOMPARE(m_flow->typingNotes, 1);
        m_scheduler->advance(0.8);
        settle();
        QCOMPARE(m_flow->roomUpdates, 1);
        QCOMPARE(m_flow->saves, 0);
        QCOMPARE(decodedTexts(m_flow->stored), QStringList{QStringLiteral("Cross-ex")});
    }

    void aKeystrokeDuringTheEncodeStartsAnotherSave()
    {
        open();
        settle();
        type(QStringLiteral("One"));
        m_scheduler->advance(2.0);
        QCOMPARE(m_work->pending(), 2);
        m_work->runNext();
        m_scheduler->runPosted(); // the word count
        type(QStringLiteral("One two"));
        m_work->runNext();
        m_scheduler->runPosted(); // the stale save: dropped, a new one queued
        QCOMPARE(m_flow->saves, 0);
        settle();
        QCOMPARE(m_flow->saves, 1);
        QCOMPARE(decodedTexts(m_flow->stored), QStringList{QStringLiteral("One two")});
    }

    void aFullGateRetriesTheSave()
    {
        open();
        settle();
        type(QStringLiteral("Held"));
        m_work->full = true;
        m_scheduler->advance(2.0);
        QCOMPARE(m_model->speechSafetyMessage(), std::optional(DetachedWorkGate::saturatedMessage()));
        QVERIFY(m_model->hasUnflushedLocalDocChanges());
        m_work->full = false;
        m_scheduler->advance(1.0);
        settle();
        QCOMPARE(m_flow->saves, 1);
        QVERIFY(!m_model->speechSafetyMessage());
    }

    void outsideUpdatesWaitForTheTypistToPause()
    {
        open();
        settle();
        m_focused = true;
        type(QStringLiteral("Mine"));
        const QUuid pageID = m_model->pages().first().id;
        m_scheduler->advance(1.0);
        m_flow->stored = storedText({QStringLiteral("Theirs")});
        m_model->storedContentChanged();
        QCOMPARE(m_work->pending(), 1); // only the word count; the update waits
        settle();
        // Kept typing: the autosave publishes and drops the waiting update...
        m_scheduler->advance(1.5);
        type(QStringLiteral("Mine too"));
        m_flow->stored = storedText({QStringLiteral("Theirs again")});
        m_model->storedContentChanged();
        m_scheduler->advance(2.0);
        settle();
        QCOMPARE(textsOf(m_model->pages()), QStringList{QStringLiteral("Mine too")});
        // ...and a later update, after a 3 s pause, lands with the page kept.
        m_flow->stored = storedText({QStringLiteral("Theirs last")});
        m_model->storedContentChanged();
        m_scheduler->advance(0.5);
        QVERIFY(m_model->deferredApplyPending());
        m_scheduler->advance(2.6);
        settle();
        QCOMPARE(textsOf(m_model->pages()), QStringList{QStringLiteral("Theirs last")});
        QCOMPARE(m_model->pages().first().id, pageID);
        QVERIFY(m_flow->recoveries.isEmpty());
    }

    void anOutsideUpdateNeverDropsUnsavedPages()
    {
        m_flow->stored = storedText({QStringLiteral("Base")});
        open();
        settle();
        type(QStringLiteral("Local draft"));
        // Not focused: the update applies at once, before the autosave.
        m_flow->stored = storedText({QStringLiteral("Remote")});
        m_model->storedContentChanged();
        settle();
        QCOMPARE(textsOf(m_model->pages()), QStringList{QStringLiteral("Remote")});
        QCOMPARE(m_flow->recoveries.size(), 1);
        QCOMPARE(m_flow->recoveries[0].flowID, m_flow->id);
        QCOMPARE(m_flow->recoveries[0].reason, SpeechDocumentEditorModel::kOutsideUpdateReason);
        QCOMPARE(decodedTexts(m_flow->recoveries[0].content), QStringList{QStringLiteral("Local draft")});
        QCOMPARE(m_model->speechSafetyMessage(), std::optional(SpeechDocumentEditorModel::recoveryKeptMessage()));
        // The replaced draft is not saved over the update afterwards.
        m_scheduler->advance(5.0);
        settle();
        QCOMPARE(decodedTexts(m_flow->stored), QStringList{QStringLiteral("Remote")});
        QCOMPARE(m_flow->saves, 0);
    }

    void leavingWithAFullGateStillSavesTheDraft()
    {
        open();
        settle();
        type(QStringLiteral("Last words"));
        const QUuid token = m_model->recoveryCaptureToken();
        QVERIFY(SpeechDraftCaptureCoordinator::shared().hasUnflushedDraft(m_flow->id));
        m_work->full = true;
        m_model->disappear();
        QCOMPARE(decodedTexts(m_flow->stored), QStringList{QStringLiteral("Last words")});
        QCOMPARE(m_flow->saves, 1);
        QVERIFY(m_flow->recoveries.isEmpty());
        QVERIFY(!SpeechDraftCaptureCoordinator::shared().hasUnflushedDraft(m_flow->id));
        Q_UNUSED(token);

        // The editor going away before the gate runs the capture: the draft
        // still lands, through the host.
        m_work->full = false;
        m_model.reset();
        open();
        settle();
        type(QStringLiteral("After"));
        m_model.reset(); // destroyed without leaving the screen first
        settle();
        QCOMPARE(decodedTexts(m_flow->stored), QStringList{QStringLiteral("After")});
        QCOMPARE(m_flow->saves, 2);
    }

    void egressNeverLandsInAnotherFlow()
    {
        m_flow->stored = storedText({QStringLiteral("Old flow")});
        open();
        settle();
        type(QStringLiteral("Old flow, edited"));
        m_scheduler->advance(2.0); // the save is in flight...
        const QUuid oldID = m_flow->id;
        m_flow->id = QUuid::createUuid(); // ...when an import replaces the flow
        m_flow->stored = storedText({QStringLiteral("Imported")});
        settle();
        QCOMPARE(decodedTexts(m_flow->stored), QStringList{QStringLiteral("Imported")});
        QCOMPARE(m_flow->saves, 0);

        // The host's change report loads the new flow; the old draft is kept aside.
        m_model->storedContentChanged();
        settle();
        QCOMPARE(textsOf(m_model->pages()), QStringList{QStringLiteral("Imported")});
        QCOMPARE(m_flow->recoveries.size(), 1);
        QCOMPARE(m_flow->recoveries[0].flowID, oldID);
        QCOMPARE(decodedTexts(m_flow->recoveries[0].content), QStringList{QStringLiteral("Old flow, edited")});

        // A capture asked for before the host reports the change refuses too.
        type(QStringLiteral("Imported, edited"));
        m_flow->id = QUuid::createUuid();
        SpeechDraftCaptureOutcome outcome = SpeechDraftCaptureOutcome::NoChanges;
        m_model->captureDraft([&](SpeechDraftCaptureOutcome o) { outcome = o; });
        settle();
        QCOMPARE(outcome, SpeechDraftCaptureOutcome::Failed);
        QCOMPARE(decodedTexts(m_flow->stored), QStringList{QStringLiteral("Imported")});
    }

    void refusedContentKeepsTheStoredCopy()
    {
        m_flow->stored = QString(SpeechDocLimits::kMaxDocumentLength + 1, QLatin1Char('x'));
        open();
        settle();
        QCOMPARE(m_model->speechSafetyMessage(), std::optional(SpeechDocumentEditorModel::decodeRefusedMessage()));
        QVERIFY(m_model->isInitialContentLoading());
        QVERIFY(!m_model->isEditable());
        m_model->editPages({SpeechPage{QUuid::createUuid(), AttributedString(QStringLiteral("x"))}});
        m_scheduler->advance(5.0);
        settle();
        QCOMPARE(m_flow->stored->size(), SpeechDocLimits::kMaxDocumentLength + 1);
    }

    void losingEditRightsProtectsTheDraft()
    {
        m_flow->collaborative = true;
        open();
        settle();
        type(QStringLiteral("Unsent"));
        QSignalSpy ended(m_model.get(), &SpeechDocumentEditorModel::editingEnded);
        m_flow->canEdit = false;
        m_model->roleChanged(true, false);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!m_model->autoSavePending());
        settle();
        QCOMPARE(m_flow->recoveries.size(), 1);
        QCOMPARE(m_flow->recoveries[0].reason, SpeechDocumentEditorModel::kRoleLossReason);
        QCOMPARE(decodedTexts(m_flow->recoveries[0].content), QStringList{QStringLiteral("Unsent")});
        QCOMPARE(m_flow->roomUpdates + m_flow->saves, 0);
    }

    void findSearchesAfterAPauseAndWraps()
    {
        m_flow->stored = storedText({QStringLiteral("tax cut tax"), QStringLiteral("no tax here tax tax")});
        open();
        settle();
        m_model->requestFind();
        QVERIFY(m_model->showFindBar());
        QCOMPARE(m_model->findFocusToken(), 1);
        m_model->setFindQuery(QStringLiteral("t"));
        m_scheduler->advance(0.05);
        m_model->setFindQuery(QStringLiteral("tax"));
        m_scheduler->advance(0.08);
        QCOMPARE(m_work->pending(), 1); // one search, for the whole query
        settle();
        QCOMPARE(m_model->findMatches().size(), 5);
        m_model->stepFind(-1);
        QCOMPARE(m_model->findIndex(), 4);
        m_model->stepFind(1);
        QCOMPARE(m_model->findIndex(), 0);

        // Closing while a search runs drops its result.
        m_model->setFindQuery(QStringLiteral("here"));
        m_scheduler->advance(0.08);
        m_model->closeFind();
        settle();
        QVERIFY(m_model->findMatches().isEmpty());
        QVERIFY(!m_model->showFindBar());
        QCOMPARE(m_model->findQuery(), QString());

        m_model->setFindQuery(QStringLiteral("   "));
        QCOMPARE(m_work->pending(), 0);
        m_scheduler->advance(1.0);
        QCOMPARE(m_work->pending(), 0);
    }

    void namesTheCollaboratorsTypingInTheDocument()
    {
        auto cursor = [](QString id, QString name, QString tab, bool typing) {
            RemoteCursor c;
            c.id = id;
            c.name = name;
            c.tab = tab;
            c.typing = typing;
            return c;
        };
        const QHash<QString, RemoteCursor> cursors{{"z", cursor("z", "Zoe Park", "speech", true)},
                                                   {"a", cursor("a", "Ana Ruiz", "speech", true)},
                                                   {"g", cursor("g", "Gus", "flow", true)},      // in the grid
                                                   {"i", cursor("i", "Ivy", "speech", false)}};  // not typing
        const auto editors = SpeechDocumentEditorModel::speechCoEditors(cursors);
        QCOMPARE(editors.size(), 2);
        QCOMPARE(editors.first().id, QStringLiteral("a"));
        QCOMPARE(SpeechCollabBannerState(editors).bannerText(), QStringLiteral("Ana and 1 other are editing this doc"));
        QCOMPARE(SpeechCollabBannerState(editors.mid(1)).bannerText(), QStringLiteral("Zoe is editing this doc"));
        QCOMPARE(SpeechCollabBannerState().bannerText(), QString());
    }

    void wordCountKeepsOnlyTheLatest()
    {
        open();
        settle();
        type(QStringLiteral("one two"));
        m_scheduler->advance(0.3);
        type(QStringLiteral("one two three"));
        m_work->runNext();
        m_scheduler->runPosted(); // the stale count
        QCOMPARE(m_model->wordCount(), 0);
        m_scheduler->advance(0.3);
        settle();
        QCOMPARE(m_model->wordCount(), 3);

        // Beside the grid no count is kept at all.
        m_model.reset();
        settle();
        m_flow->stored = storedText({QStringLiteral("a b c")});
        open({.compact = true});
        settle();
        QCOMPARE(m_model->wordCount(), 0);
        type(QStringLiteral("a b c d"));
        m_scheduler->advance(0.5);
        settle();
        QCOMPARE(m_model->wordCount(), 0);
    }

private:
    void open(SpeechDocumentEditorModel::Placement placement = {})
    {
        m_model = std::make_unique<SpeechDocumentEditorModel>(m_flow->binding(), placement, m_scheduler, *m_work,
                                                              [this] { return m_scheduler->now(); });
        m_model->isLocalEditorFocused = [this] { return m_focused; };
        m_flow->onWrite = [this] {
            if (m_model)
                m_model->storedContentChanged();
        };
        m_model->appear();
    }

    // Background work done and the next turn of the main queue run.
    void settle()
    {
        m_work->runAll();
        m_scheduler->runPosted();
    }

    // One edit of the first page.
    void type(const QString &text)
    {
        QList<SpeechPage> pages = m_model->pages();
        pages[0].content = AttributedString(text);
        m_model->editPages(pages);
    }

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<ManualWork> m_work;
    std::unique_ptr<FakeFlow> m_flow;
    std::unique_ptr<SpeechDocumentEditorModel> m_model;
    bool m_focused = false;
};

QTEST_MAIN(SpeechEditorTest)
#include "tst_speecheditor.moc"
