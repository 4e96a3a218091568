#include "platform/NotificationCenter.h"
#include "richtext/views/PasteAwareTextView.h"
#include "richtext/views/TextFormattingHelper.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using namespace qs;

// Every way text enters the view passes one size gate; pasted outside rich
// text is bounded and never loads a resource.
class PasteAwareTextViewTest : public QObject {
    Q_OBJECT

    static void fill(PasteAwareTextView &view, qsizetype bytes)
    {
        // Short paragraphs: Qt lays out a changed paragraph again on every key.
        QString text(bytes, QLatin1Char('a'));
        for (qsizetype i = 99; i < bytes - 1; i += 100)
            text[i] = QLatin1Char('\n');
        view.loadAttributedText(AttributedString(text), bytes);
        QTextCursor end = view.textCursor();
        end.movePosition(QTextCursor::End);
        view.setTextCursor(end);
    }
    static QMimeData *plain(const QString &text)
    {
        auto *mime = new QMimeData;
        mime->setText(text);
        return mime;
    }

private slots:
    void typingAtTheCap()
    {
        PasteAwareTextView view;
        fill(view, ContentSizeGate::kCellContentLimit);
        QTest::keyClick(&view, Qt::Key_B);
        QCOMPARE(view.toPlainText().size(), ContentSizeGate::kCellContentLimit);
        QCOMPARE(view.refusalCount(), 1);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(view.toPlainText().size(), ContentSizeGate::kCellContentLimit - 1);
        QTest::keyClick(&view, Qt::Key_C);
        QCOMPARE(view.toPlainText().size(), ContentSizeGate::kCellContentLimit);
        QVERIFY(view.toPlainText().endsWith(QLatin1Char('c')));
        QTest::keyClick(&view, Qt::Key_D);
        QCOMPARE(view.refusalCount(), 2);
        // Replacing a selection with shorter text is fine.
        QTextCursor select = view.textCursor();
        select.setPosition(0);
        select.setPosition(3, QTextCursor::KeepAnchor);
        view.setTextCursor(select);
        QTest::keyClick(&view, Qt::Key_X);
        QCOMPARE(view.toPlainText().size(), ContentSizeGate::kCellContentLimit - 2);
    }

    void inputMethodCompositionAtTheCap()
    {
        PasteAwareTextView view;
        fill(view, ContentSizeGate::kCellContentLimit - 3);
        // Composing is shown but not counted; the committed text is.
        QInputMethodEvent preedit(QStringLiteral("にほ"), {});
        QApplication::sendEvent(&view, &preedit);
        QCOMPARE(view.toPlainText().size(), ContentSizeGate::kCellContentLimit - 3);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日")); // 3 bytes: fits exactly
        QApplication::sendEvent(&view, &commit);
        QVERIFY(view.toPlainText().endsWith(QStringLiteral("日")));
        QInputMethodEvent again(QStringLiteral("ほ"), {});
        QApplication::sendEvent(&view, &again);
        QInputMethodEvent tooMuch;
        tooMuch.setCommitString(QStringLiteral("本"));
        QApplication::sendEvent(&view, &tooMuch);
        QVERIFY(!view.toPlainText().endsWith(QStringLiteral("本")));
        QCOMPARE(view.refusalCount(), 1);
        QVERIFY(view.textCursor().block().layout()->preeditAreaText().isEmpty());
    }

    void formatThenPasteKeepsTheCap()
    {
        PasteAwareTextView view;
        fill(view, ContentSizeGate::kCellContentLimit - 5);
        for (int round = 0; round < 3; ++round) {
            view.selectAll();
            TextFormattingHelper::toggleBold(&view);
            QTextCursor end = view.textCursor();
            end.movePosition(QTextCursor::End);
            view.setTextCursor(end);
        }
        std::unique_ptr<QMimeData> six(plain(QStringLiteral("bbbbbb")));
        QVERIFY(!view.performPlainTextPaste(six.get()));
        QVERIFY(!view.performOriginalPaste(six.get()));
        std::unique_ptr<QMimeData> five(plain(QStringLiteral("bbbbb")));
        QVERIFY(view.performPlainTextPaste(five.get()));
        QCOMPARE(view.toPlainText().size(), ContentSizeGate::kCellContentLimit);
    }

    void unsafePasteboardsAreRefused()
    {
        PasteAwareTextView cell;
        PasteAwareTextView page(PasteAwareTextView::Kind::SpeechPage);
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))});
        files.setText(QStringLiteral("/etc/hostname"));
        QVERIFY(!cell.performOriginalPaste(&files));
        QVERIFY(cell.performPlainTextPaste(&files));  // the plain text it carries

        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QMimeData imageOnly;
        imageOnly.setImageData(image);
        QVERIFY(!cell.performOriginalPaste(&imageOnly));
        QVERIFY(!cell.performPlainTextPaste(&imageOnly));

        // One representation over the limit refuses the paste, whichever it is.
        QByteArray big(ContentSizeGate::kCellPasteboardLimit + 1, 'x');
        for (qsizetype i = 99; i < big.size(); i += 100)
            big[i] = '\n';
        QMimeData bigPlain;
        bigPlain.setData(QStringLiteral("text/plain"), big);
        QVERIFY(!cell.performPlainTextPaste(&bigPlain));
        QVERIFY(page.performPlainTextPaste(&bigPlain));
        QMimeData bigHtml;
        bigHtml.setText(QStringLiteral("ok"));
        bigHtml.setHtml(QString::fromLatin1(big));
        QVERIFY(!cell.performOriginalPaste(&bigHtml));

        QMimeData notUtf8;
        notUtf8.setData(QStringLiteral("text/plain"), QByteArray("\xff\xfe\xfd", 3));
        QVERIFY(!cell.performPlainTextPaste(&notUtf8));
    }

    void pastedHtmlLoadsNoResources()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.png"));
        QImage secret(3, 3, QImage::Format_RGB32);
        secret.fill(Qt::red);
        QVERIFY(secret.save(path));
        PasteAwareTextView view;
        QMimeData mime;
        mime.setText(QStringLiteral("see"));
        mime.setHtml(QStringLiteral("<p><b>see</b><img src=\"%1\"><link rel=stylesheet href=\"%1\"></p>")
                         .arg(QUrl::fromLocalFile(path).toString()));
        QVERIFY(view.performOriginalPaste(&mime));
        QVERIFY(view.toPlainText().startsWith(QStringLiteral("see")));
        view.resize(200, 100);
        view.grab(); // lay out and paint: any image would be fetched now
        const QVariant loaded = view.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path));
        const QImage shown = loaded.value<QImage>();
        QVERIFY(shown.isNull() || shown.pixelColor(1, 1) != QColor(Qt::red));
    }

    void selectionMemoryAndFormattingRange()
    {
        PasteAwareTextView view;
        view.loadAttributedText(AttributedString(QStringLiteral("hello world")), std::nullopt);
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(6);
        cursor.setPosition(11, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        view.collapseVisibleSelectionToCaret();
        QVERIFY(!view.textCursor().hasSelection());
        QCOMPARE(flowFormattingRange(&view), (TextRange{6, 5}));
        TextFormattingHelper::toggleBold(&view);
        QTextCursor probe(view.document());
        probe.setPosition(8);
        QVERIFY(probe.charFormat().fontWeight() >= QFont::Bold);
        // A completed change forgets the remembered selection.
        QTest::keyClick(&view, Qt::Key_Exclam);
        QCOMPARE(flowFormattingRange(&view).length, 0);
    }

    void aiQueriesAreBounded()
    {
        PasteAwareTextView view;
        QStringList posted;
        const auto token = NotificationCenter::defaultCenter().addObserver(
            PasteAwareTextView::AIQueryNotification, &view,
            [&](const Notification &n) { posted << n.userInfo.value(QStringLiteral("text")).toString(); });
        view.loadAttributedText(AttributedString(QString(50'000, QLatin1Char('z'))), std::nullopt);
        view.selectAll();
        view.performEvidenceSearch();
        QCOMPARE(posted.size(), 1);
        QVERIFY(posted.first().startsWith(PasteAwareTextView::EvidencePrefix));
        QCOMPARE(posted.first().size(), PasteAwareTextView::kAIScalarLimit); // the scalar bound comes first
        view.loadAttributedText(AttributedString(QStringLiteral("  \n ")), std::nullopt);
        view.selectAll();
        view.performAskQuillstoneAI();
        QCOMPARE(posted.size(), 1);
        std::unique_ptr<QMenu> menu(view.contextMenuForSelection());
        QVERIFY(!menu->actions().isEmpty());
        QVERIFY(menu->actions().first()->text() != QStringLiteral("Ask Quillstone AI"));
        NotificationCenter::defaultCenter().removeObserver(token);
    }

    void headingShortcuts()
    {
        PasteAwareTextView view;
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.loadAttributedText(AttributedString(QStringLiteral("Heading")), std::nullopt);
        QTest::keyClick(&view, Qt::Key_F5); // Hat, also on Ctrl+Alt+2
        const AttributedString hat = AttributedString::fromTextDocument(*view.document());
        QCOMPARE(hat.attribute(verbatim::StyleAttribute, 2).toString(), QStringLiteral("hat"));
        QCOMPARE(hat.attribute(attr::Underline, 2).toInt(), int(UnderlineStyle::Double));
        QCOMPARE(hat.attribute(attr::FontSize, 2).toDouble(), 22.0);
        QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        const AttributedString pocket = AttributedString::fromTextDocument(*view.document());
        QCOMPARE(pocket.attribute(verbatim::StyleAttribute, 0).toString(), QStringLiteral("pocket"));
        QCOMPARE(pocket.attribute(attr::Underline, 0).toInt(), 0);
        // Ctrl+Alt+5 is not a heading.
        QTest::keyClick(&view, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(AttributedString::fromTextDocument(*view.document()).attribute(verbatim::StyleAttribute, 0).toString(),
                 QStringLiteral("pocket"));
    }
};

QTEST_MAIN(PasteAwareTextViewTest)
#include "tst_pasteawaretextview.moc"
