#include "core/FlowShareCode.h"

#include <QTest>

using namespace qs;

// The bounds of share-code input: what a paste of any size costs and where
// it stops, counted in Unicode scalars.
class ShareCodeInputTest : public QObject {
    Q_OBJECT

private slots:
    void normalizationBounds_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("normalized");
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("1,024 spaces") << QString(1024, u' ') << false << QString();
        QTest::newRow("1,025 spaces") << QString(1025, u' ') << true << QString();
        QTest::newRow("1,024 zero-width spaces") << QString(1024, QChar(0x200B)) << false << QString();
        QTest::newRow("digits among 1,019 zero-width spaces")
            << (QString(1018, QChar(0x200B)) + QStringLiteral("123456")) << false << QStringLiteral("123456");
        QTest::newRow("full-width digits") << QStringLiteral("\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16") << true << QString();
        QTest::newRow("an emoji is one scalar and refused") << emoji << true << QString();
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << true << QString();
        QTest::newRow("384 kept characters") << QString(384, u'a') << false << QString(384, u'a');
        QTest::newRow("385 kept characters") << QString(385, u'a') << true << QString();
        QTest::newRow("minus sign and hyphens") << QStringLiteral("12\u221234\u201156") << false << QStringLiteral("123456");
    }
    void normalizationBounds()
    {
        QFETCH(QString, input);
        QFETCH(bool, refused);
        const std::optional<QString> result = FlowShareCodeInput::normalized(input);
        QCOMPARE(!result.has_value(), refused);
        if (result)
            QTEST(*result, "normalized");
    }

    void displayBound()
    {
        const QString emoji = QStringLiteral("\U0001F600");
        QString exact;
        for (int i = 0; i < 1024; ++i)
            exact += emoji;
        const FlowShareCodeInput::DisplayProjection whole = FlowShareCodeInput::boundedDisplayInput(exact);
        QCOMPARE(whole.text, exact);
        QVERIFY(!whole.truncated);

        const FlowShareCodeInput::DisplayProjection cut = FlowShareCodeInput::boundedDisplayInput(exact + QStringLiteral("a"));
        QCOMPARE(cut.text, exact);
        QVERIFY(cut.truncated);

        const FlowShareCodeInput::DisplayProjection big = FlowShareCodeInput::boundedDisplayInput(QString(5'000'000, u'x'));
        QCOMPARE(big.text, QString(1024, u'x'));
        QVERIFY(big.truncated);
    }
};

QTEST_GUILESS_MAIN(ShareCodeInputTest)
#include "tst_sharecodeinput.moc"
