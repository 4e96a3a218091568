#include "formats/CustomFlowTemplate.h"
#include "formats/DebateConfiguration.h"
#include "team/TeamFlowFormat.h"

#include <QTest>

using namespace qs;

class TestDebateConfiguration : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void selectTemplate_data();
    void selectTemplate();
    void switchingSources();
    void clearKeepsRound();
    void outsidePrepIsClampedWhereUsed();
    void resolvedFormat_data();
    void resolvedFormat();
};

void TestDebateConfiguration::defaults()
{
    const DebateConfiguration c;
    QCOMPARE(c.baseFormat, BaseDebateFormat::publicForum);
    QCOMPARE(c.side, DebateSide::aff);
    QCOMPARE(c.speaker, SpeakerOrder::first);
    QVERIFY(c.topic.isEmpty());
    QVERIFY(!c.customTemplateId && !c.teamFormatId && !c.customColumns && !c.customRows);
    QVERIFY(!c.isCustomTemplate());
    QCOMPARE(rawValue(c.resolvedFormat()), "Public Forum - PF");

    DebateConfiguration empty;
    empty.customColumns = QStringList{};
    empty.customRows = 10;
    QVERIFY(!empty.isCustomTemplate());
}

void TestDebateConfiguration::selectTemplate_data()
{
    QTest::addColumn<std::optional<qint64>>("rows");
    QTest::addColumn<std::optional<qint64>>("prep");
    QTest::addColumn<std::optional<qint64>>("expectedRows");
    QTest::addColumn<std::optional<qint64>>("expectedPrep");
    using O = std::optional<qint64>;
    QTest::newRow("low rows, high prep") << O(3) << O(2400) << O(5) << O(1800);
    QTest::newRow("high rows, negative prep") << O(80) << O(-10) << O(50) << O(0);
    QTest::newRow("absent") << O() << O() << O() << O();
}

void TestDebateConfiguration::selectTemplate()
{
    QFETCH(std::optional<qint64>, rows);
    QFETCH(std::optional<qint64>, prep);
    QFETCH(std::optional<qint64>, expectedRows);
    QFETCH(std::optional<qint64>, expectedPrep);
    CustomFlowTemplate t;
    t.name = "Parli";
    t.columns = {" PM ", "LO"};
    t.rows = rows;
    t.prepSeconds = prep;
    t.durations = QList<qint64>(20, 5);

    DebateConfiguration c;
    c.selectCustomTemplate(t);
    QCOMPARE(c.customTemplateId, t.id);
    QCOMPARE(c.customTemplateName, "Parli");
    QCOMPARE(c.customColumns, QStringList({" PM ", "LO"})); // taken as they are
    QCOMPARE(c.customRows, expectedRows);
    QCOMPARE(c.customPrepSeconds, expectedPrep);
    QCOMPARE(c.customDurations, QList<qint64>(16, 15));
    QVERIFY(c.isCustomTemplate());

    t.durations = QList<qint64>{};
    c.selectCustomTemplate(t);
    QCOMPARE(c.customDurations, std::nullopt);
}

void TestDebateConfiguration::switchingSources()
{
    CustomFlowTemplate t;
    t.columns = {"A"};
    TeamFlowFormat f{"team-1", "Squad format", {"X", "Y"}, {}, 3, 5000};

    DebateConfiguration c;
    c.selectCustomTemplate(t);
    c.selectTeamFormat(f);
    QCOMPARE(c.customTemplateId, std::nullopt);
    QCOMPARE(c.teamFormatId, QStringLiteral("team-1"));
    QCOMPARE(c.customTemplateName, "Squad format");
    QCOMPARE(c.customColumns, QStringList({"X", "Y"}));
    QCOMPARE(c.customDurations, std::nullopt);
    QCOMPARE(c.customRows, 5);
    QCOMPARE(c.customPrepSeconds, 1800);

    // A team format's speech times: the first sixteen, each within a speech's range.
    QList<qint64> twenty(20, 300);
    twenty[0] = 5;
    twenty[15] = 9999;
    twenty[16] = 60;
    f.durations = twenty;
    c.selectTeamFormat(f);
    QList<qint64> expected(16, 300);
    expected[0] = 15;
    expected[15] = 3600;
    QCOMPARE(c.customDurations, expected);

    c.selectCustomTemplate(t);
    QCOMPARE(c.teamFormatId, std::nullopt);
    QCOMPARE(c.customTemplateId, t.id);
    QCOMPARE(c.customRows, std::nullopt); // the template has none
}

void TestDebateConfiguration::clearKeepsRound()
{
    DebateConfiguration c;
    c.baseFormat = BaseDebateFormat::policy;
    c.side = DebateSide::neg;
    c.speaker = SpeakerOrder::second;
    c.topic = "Resolved: …";
    const DebateConfiguration before = c;
    c.selectTeamFormat(TeamFlowFormat{"t", "n", {"A"}, {60}, 10, 60});
    c.clearCustomTemplate();
    QCOMPARE(c, before);
}

void TestDebateConfiguration::outsidePrepIsClampedWhereUsed()
{
    // A configuration built from outside data can carry any prep value.
    DebateConfiguration c;
    QCOMPARE(c.effectivePrepSeconds(), std::nullopt);
    c.customPrepSeconds = 99999;
    QCOMPARE(c.effectivePrepSeconds(), 1800);
    c.customPrepSeconds = -1;
    QCOMPARE(c.effectivePrepSeconds(), 0);
    c.customPrepSeconds = 300;
    QCOMPARE(c.effectivePrepSeconds(), 300);
}

void TestDebateConfiguration::resolvedFormat_data()
{
    QTest::addColumn<BaseDebateFormat>("base");
    QTest::addColumn<DebateSide>("side");
    QTest::addColumn<SpeakerOrder>("speaker");
    QTest::addColumn<QString>("expected");
    const auto A = DebateSide::aff, N = DebateSide::neg;
    const auto F = SpeakerOrder::first, S = SpeakerOrder::second;
    QTest::newRow("PF aff 1st") << BaseDebateFormat::publicForum << A << F << "Public Forum - PF";
    QTest::newRow("PF aff 2nd") << BaseDebateFormat::publicForum << A << S << "Public Forum - CF";
    QTest::newRow("PF neg 1st") << BaseDebateFormat::publicForum << N << F << "Public Forum - CF";
    QTest::newRow("PF neg 2nd") << BaseDebateFormat::publicForum << N << S << "Public Forum - PF";
    QTest::newRow("LD aff 1st") << BaseDebateFormat::lincolnDouglas << A << F << "Lincoln-Douglas";
    QTest::newRow("LD aff 2nd") << BaseDebateFormat::lincolnDouglas << A << S << "Lincoln-Douglas";
    QTest::newRow("LD neg 1st") << BaseDebateFormat::lincolnDouglas << N << F << "Lincoln-Douglas";
    QTest::newRow("LD neg 2nd") << BaseDebateFormat::lincolnDouglas << N << S << "Lincoln-Douglas";
    QTest::newRow("Policy aff 1st") << BaseDebateFormat::policy << A << F << "Policy - PF";
    QTest::newRow("Policy aff 2nd") << BaseDebateFormat::policy << A << S << "Policy - CF";
    QTest::newRow("Policy neg 1st") << BaseDebateFormat::policy << N << F << "Policy - CF";
    QTest::newRow("Policy neg 2nd") << BaseDebateFormat::policy << N << S << "Policy - PF";
}

void TestDebateConfiguration::resolvedFormat()
{
    QFETCH(BaseDebateFormat, base);
    QFETCH(DebateSide, side);
    QFETCH(SpeakerOrder, speaker);
    QFETCH(QString, expected);
    DebateConfiguration c;
    c.baseFormat = base;
    c.side = side;
    c.speaker = speaker;
    QCOMPARE(rawValue(c.resolvedFormat()), expected);
}

QTEST_GUILESS_MAIN(TestDebateConfiguration)
#include "tst_debateconfiguration.moc"
