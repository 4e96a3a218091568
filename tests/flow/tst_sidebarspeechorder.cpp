#include "flow/FlowSidebarModel.h"
#include "flow/SpeechOrder.h"
#include "formats/SpeechTimeSettings.h"
#include "support/TestHome.h"

#include "ManualRoundClock.h"

#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

Q_DECLARE_METATYPE(QList<qint64>)

namespace {

SavedFlow flowOf(const QString &format, std::optional<QString> side = {}, std::optional<QString> startsFirst = {})
{
    SavedFlow flow;
    flow.format = format;
    flow.side = side;
    flow.startsFirst = startsFirst;
    return flow;
}

CustomFlowTemplate templ(const QString &name, const QStringList &columns, std::optional<QList<qint64>> durations)
{
    CustomFlowTemplate t;
    t.name = name;
    t.columns = columns;
    t.durations = durations;
    return t;
}

QList<int> secondsOf(const QList<SpeechSegment> &segments)
{
    QList<int> out;
    for (const auto &s : segments)
        out.append(s.seconds);
    return out;
}

} // namespace

class SidebarSpeechOrderTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        SpeechTimeSettings::resetSharedForTesting();
        m_home.reset();
    }

    void formatAndSummary_data()
    {
        QTest::addColumn<SavedFlow>("flow");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("summary");
        QTest::newRow("PF, Neg, starts first") << flowOf(QStringLiteral("Public Forum"), QStringLiteral("Negative"),
                                                         QStringLiteral("True"))
                                               << "Public Forum - CF" << "Public Forum · CF";
        QTest::newRow("PF, order unknown") << flowOf(QStringLiteral("Public Forum")) << "Public Forum"
                                           << "Public Forum · PF";
        QTest::newRow("Policy, Aff first") << flowOf(QStringLiteral("Policy"), QStringLiteral("Affirmative"),
                                                     QStringLiteral("True"))
                                           << "Policy - PF" << "Policy · PF";
        QTest::newRow("LD") << flowOf(QStringLiteral("Lincoln-Douglas")) << "Lincoln-Douglas"
                            << "Lincoln-Douglas · LD";
        QTest::newRow("other") << flowOf(QStringLiteral("Parli")) << "Parli" << "Parli";
    }
    void formatAndSummary()
    {
        QFETCH(SavedFlow, flow);
        QFETCH(QString, resolved);
        QFETCH(QString, summary);
        QCOMPARE(SpeechOrder::resolvedFormat(flow), resolved);
        QCOMPARE(SpeechOrder::roundSummary(flow), summary);
    }

    // Every duration, the flow's own or a template's, stays within 15...3600 s;
    // a header without one gets 240.
    void speechTimes_data()
    {
        QTest::addColumn<std::optional<QList<qint64>>>("durations");
        QTest::addColumn<QList<CustomFlowTemplate>>("templates");
        QTest::addColumn<QList<int>>("seconds");
        const QStringList cols{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QTest::newRow("own durations") << std::optional<QList<qint64>>(QList<qint64>{10, 5000})
                                       << QList<CustomFlowTemplate>() << QList<int>{15, 3600, 240};
        QTest::newRow("template by name, clamped")
            << std::optional<QList<qint64>>()
            << QList<CustomFlowTemplate>{templ(QStringLiteral("Other"), cols, QList<qint64>{60, 60, 60}),
                                         templ(QStringLiteral("Mine"), {}, QList<qint64>{5, 300})}
            << QList<int>{15, 300, 240};
        QTest::newRow("first template by columns")
            << std::optional<QList<qint64>>(QList<qint64>())
            << QList<CustomFlowTemplate>{templ(QStringLiteral("X"), cols, QList<qint64>{100, 200, 9000}),
                                         templ(QStringLiteral("Y"), cols, QList<qint64>{1, 1, 1})}
            << QList<int>{100, 200, 3600};
        QTest::newRow("no template") << std::optional<QList<qint64>>() << QList<CustomFlowTemplate>()
                                     << QList<int>{240, 240, 240};
    }
    void speechTimes()
    {
        QFETCH(std::optional<QList<qint64>>, durations);
        QFETCH(QList<CustomFlowTemplate>, templates);
        QFETCH(QList<int>, seconds);
        SavedFlow flow = flowOf(QStringLiteral("Mine"));
        flow.customSegments = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        flow.customDurations = durations;
        QCOMPARE(secondsOf(SpeechOrder::segments(flow, templates)), seconds);
    }

    void builtInAndEmptyLists()
    {
        SavedFlow pf = flowOf(QStringLiteral("Public Forum"), QStringLiteral("Pro"), QStringLiteral("True"));
        const QList<SpeechSegment> speeches = SpeechOrder::segments(pf, {});
        QVERIFY(!speeches.isEmpty());
        for (const auto &s : speeches)
            QVERIFY(s.seconds > 0);
        SavedFlow empty = pf;
        empty.customSegments = QStringList();
        QVERIFY(SpeechOrder::segments(empty, {}).isEmpty());
        QVERIFY(SpeechOrder::segments(flowOf(QStringLiteral("Parli")), {}).isEmpty());
    }

    void durationText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("240") << 240 << "4m";
        QTest::newRow("150") << 150 << "2:30";
        QTest::newRow("45") << 45 << "0:45";
        QTest::newRow("0") << 0 << "0m";
        QTest::newRow("3600") << 3600 << "60m";
    }
    void durationText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(SpeechOrder::durationText(seconds), text);
    }

    void selectingSpeeches()
    {
        auto clock = std::make_shared<ManualRoundClock>();
        SavedFlow flow = flowOf(QStringLiteral("Mine"));
        flow.customSegments = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        flow.customDurations = QList<qint64>{60, 120, 180};
        FlowSidebarModel::Services services;
        services.clock = clock;
        services.notify = [](const QString &, const QString &, const QString &) {};
        services.templates = [] { return QList<CustomFlowTemplate>(); };
        FlowSidebarModel model(flow, services);

        model.selectSpeech(3); // outside the list
        model.selectSpeech(-1);
        QCOMPARE(model.activeSpeechIndex(), std::nullopt);
        QVERIFY(!model.isTimerRunning());

        model.selectSpeech(0);
        model.selectSpeech(2);
        QCOMPARE(model.speechState(0), SpeechRowState::completed);
        QCOMPARE(model.speechState(1), SpeechRowState::upcoming);
        QCOMPARE(model.speechState(2), SpeechRowState::active);
        QCOMPARE(model.timeSeconds(), 180);
        QCOMPARE(model.activeTimerContext(), QStringLiteral("C"));

        // Again on the active one: full time again, counted as given, still active.
        clock->advance(30'000);
        model.selectSpeech(2);
        QCOMPARE(model.timeSeconds(), 180);
        QCOMPARE(model.completedSpeeches(), (QSet<int>{0, 2}));
        QCOMPARE(model.speechState(2), SpeechRowState::active);

        // During prep: prep ends, the bank keeps its remainder.
        model.togglePrep();
        clock->advance(40'000);
        model.refresh();
        model.selectSpeech(1);
        QVERIFY(!model.isPrepActive());
        QCOMPARE(model.prepBankSeconds(), 140);
        QCOMPARE(model.timeSeconds(), 120);
        QVERIFY(model.isTimerRunning());

        // Prep had cleared the active speech, so nothing new is completed.
        QCOMPARE(model.completedSpeeches(), (QSet<int>{0, 2}));
        // Hiding the list keeps the round state.
        model.toggleSpeechOrder();
        QVERIFY(!model.isSpeechOrderExpanded());
        QCOMPARE(model.speechState(1), SpeechRowState::active);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(SidebarSpeechOrderTest)
#include "tst_sidebarspeechorder.moc"
