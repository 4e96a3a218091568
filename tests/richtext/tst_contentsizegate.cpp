#include "richtext/CellEditorCoordinator.h"
#include "richtext/ContentSizeGate.h"

#include <QTest>

using namespace qs;

// The byte budget of a text view: exact at the limit, cheap to keep, and not
// fooled by formatting changes between pastes.
class ContentSizeGateTest : public QObject {
    Q_OBJECT

private slots:
    void exactLimitRefusesGrowthButAllowsShortening()
    {
        const QString full(ContentSizeGate::kCellContentLimit, QLatin1Char('a'));
        ContentSizeGate gate;
        const TextRange caret{full.size(), 0};
        QVERIFY(!gate.approve(full, caret, QStringView(u"b")));
        // Deleting one character, and replacing a selection with shorter text.
        QVERIFY(gate.approve(full, {full.size() - 1, 1}, QStringView(u"")));
        gate.didChange();
        QCOMPARE(gate.knownBytes(), std::optional<qint64>(ContentSizeGate::kCellContentLimit - 1));
        const QString shorter = full.left(full.size() - 1);
        QVERIFY(gate.approve(shorter, {0, 10}, QStringView(u"xyz")));
        gate.didChange();
        QCOMPARE(gate.knownBytes(), std::optional<qint64>(ContentSizeGate::kCellContentLimit - 8));
        // A multi-byte character that would cross the limit is refused.
        ContentSizeGate exact;
        const QString nearlyFull(ContentSizeGate::kCellContentLimit - 1, QLatin1Char('a'));
        QVERIFY(!exact.approve(nearlyFull, {nearlyFull.size(), 0}, QStringView(u"\u00e9")));
        QVERIFY(exact.approve(nearlyFull, {nearlyFull.size(), 0}, QStringView(u"e")));
    }

    void overFullTextCanOnlyShrink()
    {
        const QString over(ContentSizeGate::kCellContentLimit + 10, QLatin1Char('a'));
        ContentSizeGate gate;
        QVERIFY(!gate.approve(over, {0, 1}, QStringView(u"b")));  // same size, still over
        QVERIFY(gate.approve(over, {0, 2}, QStringView(u"b")));   // smaller
    }

    void formatThenPasteCannotSlipPastTheCap()
    {
        // An attribute-only change (no replacement) keeps the size as it is;
        // were it counted as removal, the next paste would pass the cap.
        QString text(ContentSizeGate::kCellContentLimit - 5, QLatin1Char('a'));
        ContentSizeGate gate;
        for (int round = 0; round < 3; ++round) {
            QVERIFY(gate.approve(text, {0, text.size()}, std::nullopt));
            gate.didChange();
            QCOMPARE(gate.knownBytes(), std::optional<qint64>(text.size()));
        }
        QVERIFY(!gate.replacementFits(text, {text.size(), 0}, QString(6, QLatin1Char('b'))));
        QVERIFY(!gate.approve(text, {text.size(), 0}, QStringView(u"bbbbbb")));
        QVERIFY(gate.approve(text, {text.size(), 0}, QStringView(u"bbbbb")));
    }

    void unfinishedOrUnapprovedChangesAreCountedAgain()
    {
        ContentSizeGate gate;
        QVERIFY(gate.approve(QStringLiteral("abc"), {3, 0}, QStringView(u"d")));
        // The change never completed; the text is what it is.
        QVERIFY(gate.approve(QStringLiteral("abc"), {3, 0}, QStringView(u"d")));
        gate.didChange();
        QCOMPARE(gate.knownBytes(), std::optional<qint64>(4));
        gate.didChange(); // a change nobody approved
        QVERIFY(!gate.knownBytes());
        gate.noteProgrammaticReplacement(12);
        QCOMPARE(gate.knownBytes(), std::optional<qint64>(12));
        QVERIFY(!gate.approve(QStringLiteral("abc"), {2, 5}, QStringView(u"")));  // range past the end
    }

    void speechDocumentUTF16Budget()
    {
        ContentSizeGate gate(ContentSizeGate::kSpeechPageContentLimit);
        gate.setRestOfDocumentUTF16([] { return ContentSizeGate::kSpeechDocumentUTF16Limit - 3; });
        const QString page = QStringLiteral("abc");
        QVERIFY(!gate.approve(page, {3, 0}, QStringView(u"d")));
        QVERIFY(gate.approve(page, {2, 1}, QStringView(u"")));
    }

    void cutsAtScalarBoundaries()
    {
        // 1,048,577 ASCII bytes show their first 1,048,576 characters.
        const QString ascii(ContentSizeGate::kCellContentLimit + 1, QLatin1Char('a'));
        const DecodedCellString cut = decodeCellString(ascii);
        QCOMPARE(cut.text.length(), ContentSizeGate::kCellContentLimit);
        QCOMPARE(cut.utf8Bytes, ContentSizeGate::kCellContentLimit);
        QVERIFY(!cut.rich);
        // Byte 1,048,576 inside a four-byte character: the text up to it.
        const QString emoji = QString(ContentSizeGate::kCellContentLimit - 2, QLatin1Char('a')) + QStringLiteral("\U0001F600");
        const DecodedCellString before = decodeCellString(emoji);
        QCOMPARE(before.text.string(), QString(ContentSizeGate::kCellContentLimit - 2, QLatin1Char('a')));
        QCOMPARE(scalarPrefix(QStringLiteral("a\U0001F600b"), 10, 10, 2), QStringLiteral("a"));
        QCOMPARE(scalarPrefix(QStringLiteral("abc"), 0, 10, 10), QString());
    }
};

QTEST_GUILESS_MAIN(ContentSizeGateTest)
#include "tst_contentsizegate.moc"
