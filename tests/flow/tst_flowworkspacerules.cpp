#include "flow/FlowDisplayMetrics.h"
#include "flow/FlowColumnLayout.h"

#include <QTest>

#include <cmath>

#include <optional>

using namespace qs;

// Column header text and the small-laptop screen test.
class FlowWorkspaceRulesTest : public QObject {
    Q_OBJECT

private slots:
    void headers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("header"); // invalid: no header
        const QString e = QStringLiteral("e\u0301"); // e and a combining accent: one character
        const QString flag = QString::fromUcs4(U"\U0001F1EB\U0001F1F7"); // two scalars, one character
        QTest::newRow("tabs and newlines only") << QStringLiteral("\t\n \n\t") << QVariant();
        QTest::newRow("outer and inner runs") << QStringLiteral("  1AC \n\n  Framework\t ")
                                              << QVariant(QStringLiteral("1AC Framework"));
        QTest::newRow("60 characters") << QString(60, QLatin1Char('x')) << QVariant(QString(48, QLatin1Char('x')));
        QTest::newRow("accents are whole") << QString(47, QLatin1Char('x')) + e + e
                                           << QVariant(QString(47, QLatin1Char('x')) + e);
        QTest::newRow("flags are whole") << QString(47, QLatin1Char('x')) + flag + flag
                                         << QVariant(QString(47, QLatin1Char('x')) + flag);
    }
    void headers()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, header);
        const std::optional<QString> expected =
            header.isValid() ? std::optional<QString>(header.toString()) : std::nullopt;
        QCOMPARE(FlowColumnLayout::sanitizedHeader(typed), expected);
    }

    void compactLaptop_data()
    {
        QTest::addColumn<QSizeF>("millimetres");
        QTest::addColumn<bool>("compact");
        // 16:10 panels: width and height in millimetres for the diagonal.
        auto panel = [](double inches) {
            const double unit = inches * 25.4 / std::hypot(16.0, 10.0);
            return QSizeF(16 * unit, 10 * unit);
        };
        QTest::newRow("13.3 inch") << panel(13.3) << true;
        QTest::newRow("15.0 inch") << panel(15.0) << true;
        QTest::newRow("11.9 inch") << panel(11.9) << false;
        QTest::newRow("16 inch") << panel(16) << false;
        QTest::newRow("size unknown") << QSizeF(0, 0) << false;
        QTest::newRow("not finite") << QSizeF(qInf(), 200) << false;
    }
    void compactLaptop()
    {
        QFETCH(QSizeF, millimetres);
        QTEST(FlowDisplayMetrics::isCompactLaptop(FlowDisplayMetrics::diagonalInches(millimetres)), "compact");
    }
};

QTEST_GUILESS_MAIN(FlowWorkspaceRulesTest)
#include "tst_flowworkspacerules.moc"
