#include "richtext/PasteOptionsTextEditor.h"

#include <QObject>
#include <QTest>

#include <memory>

using namespace qs;

// Account switches and sign-out make every live paste-aware editor write its
// coalesced text at once; editors that are gone must not be called.
class PasteOptionsFlushTest : public QObject {
    Q_OBJECT

private slots:
    void flushReachesEveryLiveEditorOnce()
    {
        auto first = std::make_unique<QObject>();
        auto second = std::make_unique<QObject>();
        auto gone = std::make_unique<QObject>();
        int firstCalls = 0, secondCalls = 0, goneCalls = 0;
        bool firstHasText = true;
        PasteOptionsTextEditor::registerPendingFlush(first.get(), [&] {
            ++firstCalls;
            const bool wrote = firstHasText;
            firstHasText = false;
            return wrote;
        });
        // Registering again replaces the earlier flush of the same editor.
        PasteOptionsTextEditor::registerPendingFlush(second.get(), [&] { return false; });
        PasteOptionsTextEditor::registerPendingFlush(second.get(), [&] { ++secondCalls; return false; });
        PasteOptionsTextEditor::registerPendingFlush(gone.get(), [&] { ++goneCalls; return true; });
        gone.reset();

        QVERIFY(PasteOptionsTextEditor::flushPendingEditors());
        QCOMPARE(firstCalls, 1);
        QCOMPARE(secondCalls, 1);
        QCOMPARE(goneCalls, 0);

        // Nothing pending any more: still called, nothing written.
        QVERIFY(!PasteOptionsTextEditor::flushPendingEditors());
        QCOMPARE(firstCalls, 2);

        PasteOptionsTextEditor::unregisterPendingFlush(first.get());
        PasteOptionsTextEditor::unregisterPendingFlush(second.get());
        QVERIFY(!PasteOptionsTextEditor::flushPendingEditors());
        QCOMPARE(firstCalls, 2);
        QCOMPARE(secondCalls, 2);
    }

    void aFlushMayUnregisterEditors()
    {
        auto editor = std::make_unique<QObject>();
        auto other = std::make_unique<QObject>();
        int otherCalls = 0;
        PasteOptionsTextEditor::registerPendingFlush(editor.get(), [&] {
            // Writing the text closed the other editor.
            PasteOptionsTextEditor::unregisterPendingFlush(other.get());
            return true;
        });
        PasteOptionsTextEditor::registerPendingFlush(other.get(), [&] { ++otherCalls; return false; });
        QVERIFY(PasteOptionsTextEditor::flushPendingEditors());
        PasteOptionsTextEditor::unregisterPendingFlush(editor.get());
        QVERIFY(!PasteOptionsTextEditor::flushPendingEditors());
        QVERIFY(otherCalls <= 1);
    }
};

QTEST_GUILESS_MAIN(PasteOptionsFlushTest)
#include "tst_pasteoptionsflush.moc"
