#include "ManualScheduler.h"
#include "ManualWork.h"

#include "flow/SpeechDocumentSafety.h"
#include "flow/views/SpeechDocumentEditor.h"
#include "flow/views/SpeechPagesCanvas.h"
#include "richtext/views/DocFindBar.h"
#include "richtext/views/EditorFormatBar.h"
#include "platform/views/Motion.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

// The speech document editor's screen in its two placements: which bars
// show, the banners' texts, the word count and the find bar.
class SpeechEditorViewTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_scheduler = std::make_shared<ManualScheduler>();
        m_work = std::make_unique<ManualWork>();
        m_stored = SpeechDocumentSafety::encodePages({SpeechPage{QUuid::createUuid(), AttributedString(QStringLiteral("one two three"))}});
        m_collaborative = false;
        m_canEdit = true;
        m_saves = 0;
    }
    void cleanup()
    {
        m_editor.reset();
        m_work.reset();
        m_home.reset();
    }

    void wordCountLabels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << 0 << QStringLiteral("0 words");
        QTest::newRow("one") << 1 << QStringLiteral("1 word");
        QTest::newRow("two") << 2 << QStringLiteral("2 words");
        QTest::newRow("eleven") << 11 << QStringLiteral("11 words");
    }
    void wordCountLabels()
    {
        QFETCH(int, count);
        QFETCH(QString, label);
        QCOMPARE(SpeechDocumentEditor::wordCountLabel(count), label);
    }

    void documentTabShowsItsOwnBarAndTheCount()
    {
        open({}, false);
        QVERIFY(m_editor->formatBar());
        QVERIFY(!m_editor->canvas()->isEditable()); // until the stored document is in
        settle();
        QVERIFY(m_editor->canvas()->isEditable());
        QCOMPARE(m_editor->canvas()->pages().first().content.string(), QStringLiteral("one two three"));
        QCOMPARE(m_editor->wordCountText(), QStringLiteral("3 words"));
        QVERIFY(!m_editor->readOnlyBannerShown());
        QVERIFY(!m_editor->safetyBannerShown());
        QVERIFY(m_editor->findBar()->parentWidget()->isHidden());

        m_editor->requestFind();
        QVERIFY(!m_editor->findBar()->parentWidget()->isHidden());
        m_editor->findBar()->setQuery(QStringLiteral("two"));
        m_scheduler->advance(0.1);
        settle();
        QCOMPARE(m_editor->model().findMatches().size(), 1);
    }

    void findBarSpringsInAndOut()
    {
        open({}, false);
        settle();
        QWidget *row = m_editor->findBar()->parentWidget();
        const int fullHeight = row->sizeHint().height();
        // Reduced motion: the bar is there, whole, at once, and gone at once.
        motion::setOverride(false);
        m_editor->requestFind();
        QVERIFY(row->isVisible());
        QCOMPARE(row->maximumHeight(), QWIDGETSIZE_MAX);
        QCOMPARE(motion::ControlEffect::of(row)->opacity(), 1.0);
        m_editor->model().closeFind();
        QVERIFY(row->isHidden());

        // With motion it opens from nothing to the same end, and stays on
        // screen while it closes.
        motion::setOverride(true);
        m_editor->requestFind();
        QVERIFY(row->isVisible());
        QVERIFY(row->maximumHeight() < fullHeight);
        QVERIFY(test::waitUntil([&] { return row->maximumHeight() == QWIDGETSIZE_MAX; }));
        QCOMPARE(motion::ControlEffect::of(row)->opacity(), 1.0);
        QCOMPARE(row->height(), fullHeight);
        m_editor->model().closeFind();
        QVERIFY(row->isVisible());
        // Opened again mid-close, it comes back whole.
        m_editor->requestFind();
        QVERIFY(test::waitUntil([&] { return row->maximumHeight() == QWIDGETSIZE_MAX; }));
        QVERIFY(row->isVisible());
        m_editor->model().closeFind();
        QVERIFY(test::waitUntil([&] { return row->isHidden(); }));
        motion::setOverride(std::nullopt);
    }

    void besideTheGridUsesTheHostsBar()
    {
        open({.compact = true}, true);
        settle();
        QVERIFY(!m_editor->formatBar());
        QCOMPARE(m_editor->wordCountText(), QString()); // no chip beside the grid
    }

    void viewersSeeWhyTheyCannotEdit()
    {
        m_collaborative = true;
        m_canEdit = false;
        open({}, false);
        settle();
        QVERIFY(m_editor->readOnlyBannerShown());
        QCOMPARE(m_editor->readOnlyBannerText(), QStringLiteral("Viewing only — ask the owner for edit access"));
        QVERIFY(!m_editor->canvas()->isEditable());
        QVERIFY(!m_editor->formatBar()->parentWidget()->isEnabled());

        m_editor.reset();
        m_collaborative = false;
        open({.nearbyReadOnly = true}, false);
        settle();
        QCOMPARE(m_editor->readOnlyBannerText(), QStringLiteral("Viewing only — the Nearby host controls documents"));
    }

    void refusedDocumentShowsTheSafetyBanner()
    {
        m_stored = QString(SpeechDocLimits::kMaxDocumentLength + 1, QLatin1Char('x'));
        open({}, false);
        settle();
        QVERIFY(m_editor->safetyBannerShown());
        QVERIFY(!m_editor->canvas()->isEditable());
    }

private:
    void open(SpeechDocumentEditorModel::Placement placement, bool sharedBar)
    {
        SpeechDocumentBinding binding;
        binding.flowID = [id = m_flowID] { return id; };
        binding.storedContent = [this] { return m_stored; };
        binding.writeStoredContent = [this](const QString &content) { m_stored = content; };
        binding.isCollaborative = [this] { return m_collaborative; };
        binding.roleCanEdit = [this] { return m_canEdit; };
        binding.sessionLive = [] { return false; };
        binding.onSave = [this] { ++m_saves; };
        binding.publishToRoom = [] {};
        binding.noteSpeechTyping = [] {};
        binding.keepRecoveryCopy = [](const QUuid &, const QString &, const QString &) {};
        binding.notifyUser = [](const QString &) {};
        m_editor = std::make_unique<SpeechDocumentEditor>(binding, placement, sharedBar, m_scheduler, m_work.get());
        m_editor->resize(900, 700);
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    }

    void settle()
    {
        m_work->runAll();
        m_scheduler->runPosted();
    }

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<ManualWork> m_work;
    std::unique_ptr<SpeechDocumentEditor> m_editor;
    const QUuid m_flowID = QUuid::createUuid();
    std::optional<QString> m_stored;
    bool m_collaborative = false;
    bool m_canEdit = true;
    int m_saves = 0;
};

QTEST_MAIN(SpeechEditorViewTest)
#include "tst_speecheditorview.moc"
