#include "formats/DebateFormats.h"

#include <QTest>

using namespace qs;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QList<qint64>>)

namespace {
const QStringList kLD{"AC", "NR", "1AR", "2NR", "2AR"};
const QStringList kLDNeg{"NC", "1AR", "2NR", "2AR"};
const QStringList kPolicyPF{"1AC", "1NC", "2AC", "2NC/1NR", "1AR", "2NR", "2AR"};
const QStringList kPolicyCF{"1NC", "2AC", "2NC/1NR", "1AR", "2NR", "2AR"};
const QStringList kPfPF{"Pro Constructive ", "Con Constructive ", "Pro Rebuttal ", "Con Rebuttal ",
                        "Pro Summary ",      "Con Summary",       "Pro Final Focus", "Con Final Focus"};
const QStringList kPfCF{"Con Constructive ", "Pro Constructive ", "Con Rebuttal ", "Pro Rebuttal ",
                        "Con Summary",       "Pro Summary ",      "Con Final Focus", "Pro Final Focus"};
} // namespace

class TestDebateFormats : public QObject {
    Q_OBJECT
private slots:
    void rawValues();
    void tablesAgree();
    void speechTimesOfEveryFormat_data();
    void speechTimesOfEveryFormat();
    void segments_data();
    void segments();
    void negativeSide_data();
    void negativeSide();
    void durations();
    void speechSide_data();
    void speechSide();
    void presets();
    void parseTime_data();
    void parseTime();
};

void TestDebateFormats::rawValues()
{
    QCOMPARE(fromRawValue<BaseDebateFormat>("Lincoln-Douglas"), BaseDebateFormat::lincolnDouglas);
    QCOMPARE(fromRawValue<BaseDebateFormat>("policy"), std::nullopt); // case-sensitive
    QCOMPARE(fromRawValue<DebateSide>("Negative"), DebateSide::neg);
    QCOMPARE(fromRawValue<SpeakerOrder>("2nd Speaker"), SpeakerOrder::second);
    QStringList keys;
    for (DebateFormat f : allCases<DebateFormat>())
        keys << rawValue(f);
    QCOMPARE(keys, QStringList({"Public Forum - PF", "Public Forum - CF", "Lincoln-Douglas", "Policy - PF",
                                "Policy - CF"}));
    for (DebateFormat f : allCases<DebateFormat>())
        QCOMPARE(fromRawValue<DebateFormat>(rawValue(f)), f);
}

void TestDebateFormats::tablesAgree()
{
    // Same keys, same lengths, and headers equal speech names up to the
    // trailing blank some public forum headers carry.
    QCOMPARE(ridoroRazus().size(), 5);
    QCOMPARE(debateSpeechTimes().size(), 5);
    for (DebateFormat f : allCases<DebateFormat>()) {
        const QStringList headers = ridoroRazus().value(rawValue(f));
        const QList<SpeechTime> times = debateSpeechTimes().value(rawValue(f));
        QCOMPARE(headers.size(), times.size());
        for (qsizetype i = 0; i < headers.size(); ++i)
            QCOMPARE(headers[i].trimmed(), times[i].name);
    }
    QCOMPARE(ridoroRazus().value("Public Forum - PF"), kPfPF);
    QCOMPARE(debateSpeechTimes().value("Lincoln-Douglas").at(3), (SpeechTime{"2NR", 360}));
    QCOMPARE(debateSpeechTimes().value("Public Forum - CF").at(4), (SpeechTime{"Con Summary", 180}));
    QCOMPARE(debateSpeechTimes().value("Policy - PF").at(4), (SpeechTime{"1AR", 300}));
}

void TestDebateFormats::speechTimesOfEveryFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("speeches");
    QTest::addColumn<QList<int>>("seconds");
    const QStringList pfPF{"Pro Constructive", "Con Constructive", "Pro Rebuttal",    "Con Rebuttal",
                           "Pro Summary",      "Con Summary",      "Pro Final Focus", "Con Final Focus"};
    const QStringList pfCF{"Con Constructive", "Pro Constructive", "Con Rebuttal",    "Pro Rebuttal",
                           "Con Summary",      "Pro Summary",      "Con Final Focus", "Pro Final Focus"};
    QTest::newRow("Public Forum - PF") << "Public Forum - PF" << pfPF << QList<int>{240, 240, 240, 240, 180, 180, 120, 120};
    QTest::newRow("Public Forum - CF") << "Public Forum - CF" << pfCF << QList<int>{240, 240, 240, 240, 180, 180, 120, 120};
    QTest::newRow("Lincoln-Douglas") << "Lincoln-Douglas" << kLD << QList<int>{360, 360, 240, 360, 180};
    QTest::newRow("Policy - PF") << "Policy - PF" << kPolicyPF << QList<int>{480, 480, 480, 480, 300, 300, 300};
    QTest::newRow("Policy - CF") << "Policy - CF" << kPolicyCF << QList<int>{480, 480, 480, 300, 300, 300};
}

// Every built-in default, entry by entry: a changed length anywhere would
// silently change every new round's timers.
void TestDebateFormats::speechTimesOfEveryFormat()
{
    QFETCH(QString, format);
    QFETCH(QStringList, speeches);
    QFETCH(QList<int>, seconds);
    QVERIFY(debateSpeechTimes().contains(format));
    const QList<SpeechTime> times = debateSpeechTimes().value(format);
    QStringList names;
    QList<int> lengths;
    for (const SpeechTime &time : times) {
        names.append(time.name);
        lengths.append(time.seconds);
    }
    QCOMPARE(names, speeches);
    QCOMPARE(lengths, seconds);
}

void TestDebateFormats::segments_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<std::optional<QString>>("side");
    QTest::addColumn<std::optional<bool>>("proFirst");
    QTest::addColumn<QStringList>("expected");
    const std::optional<QString> none;
    QTest::newRow("LD neg") << "Lincoln-Douglas" << std::optional<QString>("Negative") << std::optional<bool>() << kLDNeg;
    QTest::newRow("LD aff") << "Lincoln-Douglas" << std::optional<QString>("Affirmative") << std::optional<bool>() << kLD;
    QTest::newRow("LD no side") << "Lincoln-Douglas" << none << std::optional<bool>() << kLD;
    QTest::newRow("policy PF side neg") << "Policy - PF" << std::optional<QString>("neg") << std::optional<bool>() << kPolicyCF;
    QTest::newRow("policy CF side aff") << "Policy - CF" << std::optional<QString>("Affirmative") << std::optional<bool>() << kPolicyPF;
    QTest::newRow("policy CF no side") << "Policy - CF" << none << std::optional<bool>() << kPolicyCF;
    QTest::newRow("policy empty side") << "Policy" << std::optional<QString>("") << std::optional<bool>() << kPolicyPF;
    QTest::newRow("policy blank side is a side") << "Policy - CF" << std::optional<QString>(" ") << std::optional<bool>() << kPolicyPF;
    QTest::newRow("PF CF flag true") << "Public Forum - CF" << none << std::optional<bool>(true) << kPfPF;
    QTest::newRow("PF no flag") << "Public Forum" << none << std::optional<bool>() << kPfPF;
    QTest::newRow("PF CF no flag") << "Public Forum - CF" << std::optional<QString>("Affirmative") << std::optional<bool>() << kPfCF;
    QTest::newRow("unknown") << "My Worlds Format" << none << std::optional<bool>() << QStringList();
    QTest::newRow("empty") << "" << none << std::optional<bool>() << QStringList();
}

void TestDebateFormats::segments()
{
    QFETCH(QString, format);
    QFETCH(std::optional<QString>, side);
    QFETCH(std::optional<bool>, proFirst);
    QFETCH(QStringList, expected);
    QCOMPARE(builtInFlowSegments(format, side, proFirst), expected);
}

void TestDebateFormats::negativeSide_data()
{
    QTest::addColumn<std::optional<QString>>("side");
    QTest::addColumn<bool>("expected");
    QTest::newRow("padded Negative") << std::optional<QString>("  Negative\n") << true;
    QTest::newRow("CON") << std::optional<QString>("CON") << true;
    QTest::newRow("Con blank") << std::optional<QString>("Con ") << true;
    QTest::newRow("negative side") << std::optional<QString>("negative side") << true;
    QTest::newRow("Con side") << std::optional<QString>("Con side") << false;
    QTest::newRow("pro") << std::optional<QString>("pro") << false;
    QTest::newRow("empty") << std::optional<QString>("") << false;
    QTest::newRow("absent") << std::optional<QString>() << false;
}

void TestDebateFormats::negativeSide()
{
    QFETCH(std::optional<QString>, side);
    QFETCH(bool, expected);
    QCOMPARE(isNegativeSide(side), expected);
}

void TestDebateFormats::durations()
{
    using namespace FlowSpeechDuration;
    QCOMPARE(sanitized(std::nullopt), std::nullopt);
    QCOMPARE(sanitized(QList<qint64>{}), std::nullopt);
    QList<qint64> twenty(20, 300);
    QCOMPARE(sanitized(twenty)->size(), 16);
    QCOMPARE(sanitized(QList<qint64>{5, 4000, 240, -1}), (QList<qint64>{15, 3600, 240, 15}));

    const QList<qint64> three{100, 10, 5000};
    QCOMPARE(seconds(three, 0), 100);
    QCOMPARE(seconds(three, 1), 15);
    QCOMPARE(seconds(three, 2), 3600);
    QCOMPARE(seconds(three, 3), 240);
    QCOMPARE(seconds(three, -1), 240);
    QCOMPARE(seconds(std::nullopt, 0), 240);
}

void TestDebateFormats::speechSide_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("negative");
    QTest::newRow("2NC/1NR") << "2NC/1NR" << 0 << "Policy - PF" << true;
    QTest::newRow("1AR at odd") << "1AR" << 1 << "Custom" << false;
    QTest::newRow("Con Final Focus") << "Con Final Focus" << 0 << "Public Forum - PF" << true;
    QTest::newRow("Pro Constructive blank") << "Pro Constructive " << 1 << "Public Forum - CF" << false;
    QTest::newRow("CX 1 PF") << "CX" << 1 << "Public Forum - PF" << true;
    QTest::newRow("CX 0 PF") << "CX" << 0 << "Public Forum - PF" << false;
    QTest::newRow("CX 3 Policy") << "CX" << 3 << "Policy" << true;
    QTest::newRow("CX 4 Policy") << "CX" << 4 << "Policy" << true;
    QTest::newRow("CX 5 Policy") << "CX" << 5 << "Policy" << false;
    QTest::newRow("CX 4 Policy - PF") << "CX" << 4 << "Policy - PF" << false;
    QTest::newRow("empty header") << "" << 3 << "Custom" << true;
    QTest::newRow("both markers") << "AC vs 1NC" << 0 << "Custom" << true;
    QTest::newRow("first word ar") << "AR." << 1 << "Custom" << false;
    QTest::newRow("word split unicode") << "Négatif—nc" << 0 << "Custom" << false;
    QTest::newRow("non-ASCII letters keep words") << "Überneg" << 0 << "Custom" << false;
    QTest::newRow("NR") << "NR" << 0 << "Lincoln-Douglas" << true;
}

void TestDebateFormats::speechSide()
{
    QFETCH(QString, header);
    QFETCH(int, index);
    QFETCH(QString, format);
    QFETCH(bool, negative);
    QCOMPARE(FlowSpeechSide::of(header, index, format) == FlowSpeechSide::neg, negative);
}

void TestDebateFormats::presets()
{
    QCOMPARE(TimerPresets::presets("Policy - CF"), TimerPresets::policyPresets());
    QCOMPARE(TimerPresets::presets("Policy - CF").size(), 2);
    QCOMPARE(TimerPresets::presets("Public Forum - PF").size(), 4);
    QCOMPARE(TimerPresets::presets("Lincoln-Douglas"), TimerPresets::ldPresets());
    QCOMPARE(TimerPresets::presets("Parli"), TimerPresets::defaultPresets());
    for (const auto *list : {&TimerPresets::policyPresets(), &TimerPresets::pfPresets(), &TimerPresets::ldPresets(),
                             &TimerPresets::defaultPresets()}) {
        const auto prep = std::find_if(list->begin(), list->end(), [](const TimerPreset &p) { return p.label == "Prep"; });
        QVERIFY(prep != list->end());
        QCOMPARE(TimerPresets::parseTime(prep->time), 180);
    }
}

void TestDebateFormats::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("8:00") << "8:00" << qint64(480);
    QTest::newRow("3:00") << "3:00" << qint64(180);
    QTest::newRow("1:75") << "1:75" << qint64(135);
    QTest::newRow("signed") << "+1:-5" << qint64(55);
    QTest::newRow("empty pieces dropped") << "::2::30:" << qint64(150);
    QTest::newRow("lone 5") << "5" << qint64(0);
    QTest::newRow("5:") << "5:" << qint64(0);
    QTest::newRow("three parts") << "1:2:3" << qint64(0);
    QTest::newRow("letter") << "1:0a" << qint64(0);
    QTest::newRow("blank") << "1: 30" << qint64(0);
    QTest::newRow("other digits") << "١:30" << qint64(0);
    QTest::newRow("overflow") << "999999999999999999:0" << qint64(0);
    QTest::newRow("lone sign") << "-:30" << qint64(0);
}

void TestDebateFormats::parseTime()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(TimerPresets::parseTime(text), expected);
}

QTEST_GUILESS_MAIN(TestDebateFormats)
#include "tst_debateformats.moc"
