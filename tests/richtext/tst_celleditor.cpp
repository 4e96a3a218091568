#include "richtext/CellEditorCoordinator.h"
#include "richtext/PasteOptionsTextEditor.h"
#include "richtext/views/PasteOptionsTextEditorView.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTextCursor>

#include <map>

using namespace qs;

namespace {

// A clock and queue the test moves by hand: nothing here depends on timing.
struct ManualScheduler {
    qint64 now = 1'000'000;
    quint64 nextId = 0;
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> call;
    };
    std::multimap<std::pair<qint64, quint64>, Pending> queue;

    EditorScheduler scheduler()
    {
        return {[this] { return now; },
                [this](QObject *context, int delayMs, std::function<void()> call) {
                    queue.emplace(std::make_pair(now + delayMs, nextId++), Pending{context, std::move(call)});
                }};
    }
    // Runs everything due up to `until`, in order.
    void advanceTo(qint64 until)
    {
        while (!queue.empty() && queue.begin()->first.first <= until) {
            auto node = queue.extract(queue.begin());
            now = std::max(now, node.key().first);
            if (node.mapped().context)
                node.mapped().call();
        }
        now = until;
    }
    void advance(qint64 ms) { advanceTo(now + ms); }
};

} // namespace

class CellEditorTest : public QObject {
    Q_OBJECT

private slots:
    void tenCharactersIn50msMakeTwoWrites()
    {
        ManualScheduler clock;
        QString cell;
        QStringList writes;
        CellEditorCoordinator coordinator({[&] { return cell; }, [&](const QString &t) { cell = t; writes << t; }},
                                          clock.scheduler());
        QString typed;
        for (int i = 0; i < 10; ++i) {
            typed += QLatin1Char('a' + i);
            coordinator.userEdited(typed);
            if (i == 0)
                clock.advance(0); // the next main-loop turn
            clock.advance(5);
        }
        // The first character went out on the next turn; the rest waits for
        // 0.1 s after that write.
        QCOMPARE(writes, QStringList{QStringLiteral("a")});
        clock.advance(60);
        QCOMPARE(writes, (QStringList{QStringLiteral("a"), typed}));
        clock.advance(1000);
        QCOMPARE(writes.size(), 2);
    }

    void flushWritesPendingTextOnce()
    {
        ManualScheduler clock;
        QString cell;
        auto coordinator = std::make_unique<CellEditorCoordinator>(
            CellEditorCoordinator::Binding{[&] { return cell; }, [&](const QString &t) { cell = t; }}, clock.scheduler());
        QVERIFY(!PasteOptionsTextEditor::flushPendingEditors());
        coordinator->userEdited(QStringLiteral("x"));
        clock.advance(0);
        coordinator->userEdited(QStringLiteral("xy"));
        QVERIFY(PasteOptionsTextEditor::flushPendingEditors());
        QCOMPARE(cell, QStringLiteral("xy"));
        QVERIFY(!PasteOptionsTextEditor::flushPendingEditors());
        // Dismantling writes what waits; nothing is written after that.
        coordinator->userEdited(QStringLiteral("xyz"));
        coordinator->dismantle();
        QCOMPARE(cell, QStringLiteral("xyz"));
        cell = QStringLiteral("moved");
        clock.advance(1000);
        QCOMPARE(cell, QStringLiteral("moved"));
    }

    void outsideTextWaitsForATypingPause()
    {
        ManualScheduler clock;
        QString cell;
        QStringList applied;
        bool focused = true;
        CellEditorCoordinator coordinator({[&] { return cell; }, [&](const QString &t) { cell = t; }}, clock.scheduler());
        coordinator.applyToView = [&](const QString &t) { applied << t; };
        coordinator.viewHasFocus = [&] { return focused; };
        coordinator.userEdited(QStringLiteral("mine"));
        clock.advance(1000);
        QCOMPARE(cell, QStringLiteral("mine"));
        cell = QStringLiteral("theirs");
        coordinator.bindingUpdated();
        QVERIFY(applied.isEmpty());
        clock.advance(2999);
        QVERIFY(applied.isEmpty());
        clock.advance(1100);
        QCOMPARE(applied, QStringList{QStringLiteral("theirs")});

        // Typing before the pause: the user's text wins and nothing is applied.
        applied.clear();
        coordinator.userEdited(QStringLiteral("theirs!"));
        clock.advance(200);
        cell = QStringLiteral("other");
        coordinator.bindingUpdated();
        clock.advance(500);
        coordinator.userEdited(QStringLiteral("theirs!!"));
        clock.advance(200);
        QCOMPARE(cell, QStringLiteral("theirs!!"));
        clock.advance(10'000);
        QVERIFY(applied.isEmpty());

        // Not focused: applied at once.
        focused = false;
        cell = QStringLiteral("reload");
        coordinator.bindingUpdated();
        QCOMPARE(applied, QStringList{QStringLiteral("reload")});
    }

    void encodingStaysPlainUnlessFormatted()
    {
        ManualScheduler clock;
        QString cell;
        const QFont base(QStringLiteral("Carlito"), 12);
        PasteOptionsTextEditorView editor({[&] { return cell; }, [&](const QString &t) { cell = t; }}, base,
                                          clock.scheduler());
        PasteAwareTextView *view = editor.textView();
        view->loadAttributedText(AttributedString(QStringLiteral("one two")), std::nullopt);
        QTextCursor cursor(view->document());
        cursor.setPosition(0);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        QTextCharFormat colour;
        colour.setForeground(QColor(Qt::red));
        cursor.mergeCharFormat(colour);
        QCOMPARE(editor.encodedText(), QStringLiteral("one two"));
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
        const QString rich = editor.encodedText();
        QVERIFY(rich.startsWith(QStringLiteral("{\\rtf")));
        // Reading it back gives the bold word again.
        editor.applyEncoded(rich);
        QCOMPARE(view->toPlainText(), QStringLiteral("one two"));
        QTextCursor probe(view->document());
        probe.setPosition(2);
        QVERIFY(probe.charFormat().fontWeight() >= QFont::Bold);
        probe.setPosition(6);
        QVERIFY(probe.charFormat().fontWeight() < QFont::Bold);
    }

    void hatDoubleUnderlineTravelsAsUldb()
    {
        AttributedString hat(QStringLiteral("Hat"), {{attr::FontSize, 22.0}, {attr::Bold, true},
                                                    {attr::Underline, int(UnderlineStyle::Double)}});
        const QString stored = rtf::encodedCellString(hat, rtf::BaseFont{QStringLiteral("Carlito"), 12});
        QVERIFY(stored.contains(QStringLiteral("\\uldb")));
        const DecodedCellString back = decodeCellString(stored);
        QVERIFY(back.rich);
        QCOMPARE(back.text.attribute(attr::Underline, 1).toInt(), int(UnderlineStyle::Double));
    }

    void baseFontChangeKeepsOwnFonts()
    {
        ManualScheduler clock;
        QString cell;
        PasteOptionsTextEditorView editor({[&] { return cell; }, [&](const QString &t) { cell = t; }},
                                          QFont(QStringLiteral("Carlito"), 12), clock.scheduler());
        AttributedString text(QStringLiteral("base big"), {{attr::FontFamily, QStringLiteral("Carlito")},
                                                           {attr::FontSize, 12.0}});
        text.addAttribute(attr::Bold, true, {0, 4});
        text.addAttribute(attr::FontSize, 20.0, {5, 3});
        editor.textView()->loadAttributedText(text, std::nullopt);
        editor.setBaseFont(QFont(QStringLiteral("Carlito"), 14));
        const AttributedString after = AttributedString::fromTextDocument(*editor.textView()->document());
        QCOMPARE(after.attribute(attr::FontSize, 0).toDouble(), 14.0);
        QVERIFY(after.attribute(attr::Bold, 0).toBool());
        QCOMPARE(after.attribute(attr::FontSize, 6).toDouble(), 20.0);
    }

    void cellMenuAndPasteMenu()
    {
        QString cell;
        PasteOptionsTextEditorView editor({[&] { return cell; }, [&](const QString &t) { cell = t; }}, QFont());
        PasteAwareTextView *view = editor.textView();
        auto texts = [](QMenu *menu) {
            QStringList out;
            for (QAction *a : menu->actions())
                out << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return out;
        };
        std::unique_ptr<QMenu> plain(view->contextMenuForSelection());
        QCOMPARE(texts(plain.get()), (QStringList{"Bold", "Italic", "Underline", "-", "Change Font..."}));
        view->loadAttributedText(AttributedString(QStringLiteral("claim")), std::nullopt);
        view->selectAll();
        std::unique_ptr<QMenu> withAI(view->contextMenuForSelection());
        QCOMPARE(texts(withAI.get()), (QStringList{"Ask Quillstone AI", "Find evidence for this", "-", "Bold", "Italic",
                                                   "Underline", "-", "Change Font..."}));
        // Ctrl+V offers the two pastes and inserts nothing by itself.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view->toPlainText(), QStringLiteral("claim"));
        QMenu *menu = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                menu = m;
        QVERIFY(menu);
        QCOMPARE(texts(menu), (QStringList{"Paste as Plain Text", "Paste with Original Format"}));
        menu->actions().first()->trigger();
        QCOMPARE(view->toPlainText(), QStringLiteral("pasted"));
        menu->close();
    }

    void verticalScrollerFromHeight()
    {
        QString cell;
        PasteOptionsTextEditorView editor({[&] { return cell; }, [&](const QString &t) { cell = t; }}, QFont());
        editor.setVerticalGrowth(true, 639);
        QVERIFY(!editor.wantsVerticalScroller());
        editor.setVerticalGrowth(true, 640);
        QVERIFY(editor.wantsVerticalScroller());
    }
};

QTEST_MAIN(CellEditorTest)
#include "tst_celleditor.moc"
