#include "formats/SpeechTimeSettings.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QtTest>

#include <memory>

using namespace qs;
using S = SpeechTimeSettings;

class SpeechTimeSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestHome> m_home;

    // A fresh instance that reads the store as it is now.
    static S &reloaded()
    {
        S::resetSharedForTesting();
        return S::shared();
    }

private slots:
    void init()
    {
        S::resetSharedForTesting();
        m_home = std::make_unique<test::TestHome>();
    }
    void cleanup()
    {
        S::resetSharedForTesting();
        m_home.reset();
    }

    void defaultsWriteNothing()
    {
        S &s = S::shared();
        QCOMPARE(s.pfConstructive, 240);
        QCOMPARE(s.ldNC, 420);
        QCOMPARE(s.policyRebuttal, 300);
        QCOMPARE(s.prepSeconds, 180);
        QVERIFY(UserDefaults::standard().keys(QStringLiteral("speechTime.")).isEmpty());
    }

    void loadingRepairsStoredValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("speech 0 gives default") << "speechTime.pfSummary" << QVariant(0) << 180;
        QTest::newRow("speech negative gives default") << "speechTime.pfSummary" << QVariant(-5) << 180;
        QTest::newRow("speech 7 clamps up") << "speechTime.pfSummary" << QVariant(7) << 15;
        QTest::newRow("speech 9999 clamps down") << "speechTime.pfSummary" << QVariant(9999) << 1800;
        QTest::newRow("speech not a number") << "speechTime.pfSummary" << QVariant("soon") << 180;
        QTest::newRow("prep 0 stays") << "speechTime.prep" << QVariant(0) << 0;
        QTest::newRow("prep negative is 0") << "speechTime.prep" << QVariant(-60) << 0;
        QTest::newRow("prep too long") << "speechTime.prep" << QVariant(5000) << 1800;
    }
    void loadingRepairsStoredValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, loaded);
        QVERIFY(UserDefaults::standard().set(key, stored).ok());
        S &s = reloaded();
        const S::KeyPath field = key == QLatin1String("speechTime.prep") ? &S::prepSeconds : &S::pfSummary;
        QCOMPARE(s.value(field), loaded);
        // Loading writes nothing back.
        QCOMPARE(UserDefaults::standard().object(key), stored);
    }

    void bindingClampsAndDirectAssignmentIsStoredClamped()
    {
        S &s = S::shared();
        s.binding(&S::ldCX).set(5);
        QCOMPARE(s.ldCX, 15);
        QCOMPARE(UserDefaults::standard().integer(QStringLiteral("speechTime.ldCX")), 15);
        s.binding(&S::prepSeconds).set(0);
        QCOMPARE(s.prepSeconds, 0);
        QCOMPARE(UserDefaults::standard().integer(QStringLiteral("speechTime.prep"), -1), 0);
        s.binding(&S::ldCX).set(2400);
        QCOMPARE(s.binding(&S::ldCX).get(), 1800);

        s.set(&S::prepSeconds, 2400);
        QCOMPARE(s.prepSeconds, 2400);
        QCOMPARE(UserDefaults::standard().integer(QStringLiteral("speechTime.prep")), 1800);
        QCOMPARE(reloaded().prepSeconds, 1800);
    }

    void columnTimes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("seconds");
        // Distinct values per field so every match is visible.
        QTest::newRow("pf trailing space") << "Public Forum - CF" << "Con Constructive " << 201;
        QTest::newRow("pf final focus") << "Public Forum - PF" << "Con Final Focus" << 204;
        QTest::newRow("pf no match falls back") << "Public Forum - PF" << "Crossfire" << 201;
        QTest::newRow("ld CX (1NC)") << "Lincoln-Douglas" << "CX (1NC)" << 207;
        QTest::newRow("ld bare CX falls back") << "Lincoln-Douglas" << "CX" << 205;
        QTest::newRow("ld NR is 2NR") << "Lincoln-Douglas" << "NR" << 209;
        QTest::newRow("ld NC") << "Lincoln-Douglas" << "NC" << 206;
        QTest::newRow("ld lower case") << "Lincoln-Douglas" << "1ar" << 205;
        QTest::newRow("ld longer key") << "Lincoln-Douglas Novice" << "1AR" << 205;
        QTest::newRow("policy CX prefix") << "Policy - CF" << "CX of 1AC" << 212;
        QTest::newRow("policy 2NC/1NR") << "Policy - CF" << "2NC/1NR" << 211;
        QTest::newRow("policy 2NC") << "Policy - CF" << "2NC" << 211;
        QTest::newRow("policy 1NR") << "Policy - CF" << "1NR" << 213;
        QTest::newRow("policy unknown") << "Policy - PF" << "Prep" << 211;
        QTest::newRow("other key") << "Worlds" << "Constructive" << 240;
    }
    void columnTimes()
    {
        QFETCH(QString, key);
        QFETCH(QString, header);
        QFETCH(int, seconds);
        S &s = S::shared();
        const QList<S::KeyPath> all{&S::pfConstructive, &S::pfRebuttal, &S::pfSummary, &S::pfFinalFocus,
                                    &S::ldAC,           &S::ldNC,       &S::ldCX,      &S::ld1AR,
                                    &S::ld2NR,          &S::ld2AR,      &S::policyConstructive,
                                    &S::policyCX,       &S::policyRebuttal};
        for (int i = 0; i < all.size(); ++i)
            s.set(all.at(i), 201 + i);
        const auto segments = s.segmentsWithTimes({header, header}, key);
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments.at(0).first, header);
        QCOMPARE(segments.at(0).second, seconds);
        QCOMPARE(segments.at(1), segments.at(0));
        QVERIFY(s.segmentsWithTimes({}, key).isEmpty());
    }

    void roundTotals()
    {
        S &s = S::shared();
        QCOMPARE(s.roundTotalSeconds(S::BaseFormat::pf), 1560);
        QCOMPARE(s.roundTotalSeconds(S::BaseFormat::ld), 1500);
        QCOMPARE(s.roundTotalSeconds(S::BaseFormat::policy), 2820);

        s.set(&S::ld2NR, 420);
        QCOMPARE(s.roundTotalSeconds(S::BaseFormat::ld), 1620);
        s.set(&S::ldNC, 600);
        s.set(&S::ldCX, 600);
        QCOMPARE(s.roundTotalSeconds(S::BaseFormat::ld), 1620);
        s.set(&S::pfSummary, 200);
        QCOMPARE(s.roundTotalSeconds(S::BaseFormat::pf), 1600);
        // Built-in rows with no matching field keep their table time.
        QCOMPARE(s.effectiveSegments(QStringLiteral("Lincoln-Douglas")).first(),
                 qMakePair(QStringLiteral("AC"), 360));
        QVERIFY(s.effectiveSegments(QStringLiteral("Worlds")).isEmpty());
    }

    void resetsTouchOnlyTheirFormat()
    {
        S &s = S::shared();
        s.set(&S::pfConstructive, 300);
        s.set(&S::prepSeconds, 60);
        s.set(&S::ldAC, 100);
        s.set(&S::ldCX, 100);
        s.reset(S::BaseFormat::ld);
        QCOMPARE(s.ldAC, 360);
        QCOMPARE(s.ldCX, 180);
        QCOMPARE(s.pfConstructive, 300);
        QCOMPARE(s.prepSeconds, 60);
        QCOMPARE(UserDefaults::standard().integer(QStringLiteral("speechTime.ldAC")), 360);
    }

    void formatsAndFields()
    {
        QCOMPARE(S::baseFormat(QStringLiteral("Lincoln-Douglas")), S::BaseFormat::ld);
        QVERIFY(!S::baseFormat(QStringLiteral("LD")).has_value());
        QCOMPARE(S::shortName(S::BaseFormat::policy), QStringLiteral("Policy"));
        QCOMPARE(S::fields(S::BaseFormat::ld).size(), 6);
        QCOMPARE(S::fields(S::BaseFormat::ld).at(2).label, QStringLiteral("Cross-Examination"));
        QCOMPARE(S::fields(S::BaseFormat::policy).at(2).keyPath, &S::policyRebuttal);
    }
};

QTEST_GUILESS_MAIN(SpeechTimeSettingsTest)
#include "tst_speechtimesettings.moc"
