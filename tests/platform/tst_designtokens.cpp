#include "platform/DesignTokens.h"
#include "platform/Fonts.h"

#include <QTest>

using namespace qs;

// The UI kit's colour constructor and display font that screens build on.
class DesignTokensTest : public QObject {
    Q_OBJECT

private slots:
    void hexColours_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("blue heading text") << quint32(0x2568D8) << QColor(0x25, 0x68, 0xD8);
        QTest::newRow("black") << quint32(0x000000) << QColor(0, 0, 0);
        QTest::newRow("white") << quint32(0xFFFFFF) << QColor(255, 255, 255);
        QTest::newRow("bits above the colour are ignored") << quint32(0x80D1262F) << QColor(0xD1, 0x26, 0x2F);
    }
    void hexColours()
    {
        QFETCH(quint32, value);
        QFETCH(QColor, expected);
        const QColor colour = Color::hex(value);
        QCOMPARE(colour, expected);
        QCOMPARE(colour.alpha(), 255);
    }

    void displayFont_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::newRow("timer figures") << qreal(15) << int(QFont::DemiBold);
        QTest::newRow("large and light") << qreal(34) << int(QFont::Light);
    }
    void displayFont()
    {
        QFETCH(qreal, size);
        QFETCH(int, weight);
        const QFont font = Font::luxeDisplay(size, QFont::Weight(weight));
        QCOMPARE(font.family(), Fonts::resolveFamily(QStringLiteral("Avenir Next")));
        QCOMPARE(font.pointSizeF(), size);
        QCOMPARE(font.weight(), QFont::Weight(weight));
        QVERIFY(!font.italic());
    }
};

QTEST_GUILESS_MAIN(DesignTokensTest)
#include "tst_designtokens.moc"
