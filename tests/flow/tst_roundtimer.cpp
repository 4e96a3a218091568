#include "flow/FlowSidebarModel.h"
#include "support/TestHome.h"

#include "ManualRoundClock.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

struct Posted {
    QString id;
    QString title;
    QString body;
};

// A sidebar model on a hand-driven clock that records its notifications.
struct Fixture {
    std::shared_ptr<ManualRoundClock> clock = std::make_shared<ManualRoundClock>();
    QList<Posted> posted;
    int defaultPrep = 180;
    std::unique_ptr<FlowSidebarModel> model;

    explicit Fixture(SavedFlow flow = defaultFlow())
    {
        FlowSidebarModel::Services services;
        services.clock = clock;
        services.notify = [this](const QString &id, const QString &title, const QString &body) {
            posted.append({id, title, body});
        };
        services.templates = [] { return QList<CustomFlowTemplate>(); };
        services.defaultPrepSeconds = [this] { return defaultPrep; };
        model = std::make_unique<FlowSidebarModel>(flow, services);
    }

    static SavedFlow defaultFlow()
    {
        SavedFlow flow;
        flow.format = QStringLiteral("Custom round"); // default presets: 5:00, Prep 3:00, 1:00
        flow.customSegments = QStringList{QStringLiteral("AC"), QStringLiteral("NC"), QStringLiteral("1AR")};
        flow.customDurations = QList<qint64>{360, 420, 240};
        return flow;
    }

    // Seconds of view ticks, one refresh each.
    void tick(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            clock->advance(1000);
            model->refresh();
        }
    }

    int presetIndex(const QString &label) const
    {
        for (const auto &preset : model->quickStartPresets()) {
            if (preset.label == label)
                return preset.index;
        }
        return -1;
    }
};

} // namespace

class RoundTimerTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // A countdown at 0:03 posts exactly one time's-up notification however
    // the view's ticks arrive: on time, often, late, or not at all.
    void countdownPostsOneNotification_data()
    {
        QTest::addColumn<int>("tickMs");
        QTest::addColumn<bool>("viewTicks");
        QTest::newRow("a tick each second") << 1000 << true;
        QTest::newRow("ticks every 250 ms") << 250 << true;
        QTest::newRow("late ticks every 1.7 s") << 1700 << true;
        QTest::newRow("no view (collapsed or hidden)") << 1000 << false;
    }
    void countdownPostsOneNotification()
    {
        QFETCH(int, tickMs);
        QFETCH(bool, viewTicks);
        Fixture f;
        f.model->startPreset(f.presetIndex(QStringLiteral("1 min")));
        QCOMPARE(f.model->timeSeconds(), 60);
        f.clock->advance(57'000);
        f.model->refresh();
        QCOMPARE(f.model->timeSeconds(), 3);
        QVERIFY(f.posted.isEmpty());

        QList<int> shown;
        for (int passed = 0; passed < 6000; passed += tickMs) {
            f.clock->advance(tickMs);
            if (viewTicks)
                f.model->refresh();
            if (shown.isEmpty() || shown.last() != f.model->timeSeconds())
                shown.append(f.model->timeSeconds());
        }
        if (tickMs == 1000 && viewTicks)
            QCOMPARE(shown, (QList<int>{2, 1, 0}));
        QCOMPARE(f.model->timeSeconds(), 0);
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.posted[0].title, QStringLiteral("Time's up"));
        QCOMPARE(f.posted[0].body, QStringLiteral("Your Quillstone round timer reached zero."));
        QVERIFY(QRegularExpression(QStringLiteral("^flowtimer-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(f.posted[0].id)
                    .hasMatch());
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("TIME'S UP"));
        QVERIFY(f.model->isPulsing());
        QVERIFY(!f.model->isTimerRunning());
        QVERIFY(f.model->isTimerDanger());
        f.tick(5);
        QCOMPARE(f.posted.size(), 1);
    }

    // The event loop stalls past zero: the zero crossing is still seen once.
    void stalledLoopStillEndsOnce()
    {
        Fixture f;
        f.model->startPreset(f.presetIndex(QStringLiteral("5 min")));
        f.clock->jump(400'000);
        f.model->refresh();
        f.model->refresh();
        QCOMPARE(f.model->timeSeconds(), 0);
        QCOMPARE(f.posted.size(), 1);
        QVERIFY(!f.model->isTimerRunning());
    }

    // Time is measured, not counted: dropped ticks and pauses lose nothing,
    // and a second is shown only once it is whole.
    void stopwatchFollowsTheClock()
    {
        Fixture f;
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("READY"));
        f.model->toggleRunning();
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("LIVE"));
        f.clock->advance(999);
        f.model->refresh();
        QCOMPARE(f.model->timeSeconds(), 0);
        QCOMPARE(f.model->msUntilNextChange(), 1);
        f.clock->advance(1501); // ticks dropped
        f.model->refresh();
        QCOMPARE(f.model->timeSeconds(), 2);
        f.model->toggleRunning(); // pause at 2.5 s
        f.clock->advance(60'000);
        f.model->refresh();
        QCOMPARE(f.model->timeSeconds(), 2);
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("PAUSED"));
        f.model->toggleRunning();
        f.clock->advance(500);
        f.model->refresh();
        QCOMPARE(f.model->timeSeconds(), 3);
        f.clock->advance(3722'000);
        f.model->refresh();
        QCOMPARE(FlowSidebarModel::timeText(f.model->timeSeconds()), QStringLiteral("62:05"));
        QVERIFY(!f.model->isTimerDanger());
        QVERIFY(f.posted.isEmpty());
    }

    void dangerStartsAtThirtySeconds()
    {
        Fixture f;
        f.model->startPreset(f.presetIndex(QStringLiteral("1 min")));
        f.tick(29);
        QCOMPARE(f.model->timeSeconds(), 31);
        QVERIFY(!f.model->isTimerDanger());
        f.tick(1);
        QVERIFY(f.model->isTimerDanger());
    }

    // Start on a countdown at 0:00 ends the pulsing; the countdown stops again
    // at once without a second notification.
    void startAtZeroEndsPulsing()
    {
        Fixture f;
        f.model->startPreset(f.presetIndex(QStringLiteral("1 min")));
        f.tick(61);
        QVERIFY(f.model->isPulsing());
        f.model->toggleRunning();
        QVERIFY(!f.model->isPulsing());
        QVERIFY(f.model->isTimerRunning());
        f.clock->advance(0);
        QVERIFY(!f.model->isTimerRunning());
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("TIME'S UP"));
        QCOMPARE(f.posted.size(), 1);
    }

    void modesAndReset()
    {
        Fixture f;
        // Countdown before anything was armed.
        f.model->selectCountdown();
        QCOMPARE(f.model->timeSeconds(), 0);
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("READY"));
        QCOMPARE(f.model->activeTimerContext(), QStringLiteral("Choose a speech or quick start"));
        QCOMPARE(f.model->countdownProgress(), 0.0);

        f.model->selectSpeech(1);
        QCOMPARE(f.model->timeSeconds(), 420);
        QCOMPARE(f.model->countdownProgress(), 1.0);
        f.tick(210);
        QCOMPARE(f.model->countdownProgress(), 0.5);
        // Stopwatch keeps the speech as the context line.
        f.model->selectStopwatch();
        QCOMPARE(f.model->timeSeconds(), 0);
        QVERIFY(!f.model->isTimerRunning());
        QCOMPARE(f.model->activeTimerContext(), QStringLiteral("NC"));
        QCOMPARE(f.model->countdownProgress(), 0.0);
        // Back to countdown: the last armed length.
        f.model->selectCountdown();
        QCOMPARE(f.model->timeSeconds(), 420);
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("PAUSED"));

        f.model->toggleRunning();
        f.tick(10);
        f.model->resetTimer();
        QCOMPARE(f.model->timeSeconds(), 420);
        QVERIFY(!f.model->isTimerRunning());
        QCOMPARE(f.model->activeSpeechIndex(), std::nullopt);
        QCOMPARE(f.model->activePresetIndex(), std::nullopt);

        f.model->selectStopwatch();
        f.model->toggleRunning();
        f.tick(7);
        f.model->resetTimer();
        QCOMPARE(f.model->timeSeconds(), 0);
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("READY"));
    }

    // A pill restarts whatever runs at its own length and marks only itself.
    void presetPillsSkipPrep()
    {
        Fixture f;
        const auto presets = f.model->quickStartPresets();
        QCOMPARE(presets.size(), 2);
        for (const auto &p : presets)
            QVERIFY(p.label != QLatin1String("Prep"));
        f.model->startPreset(presets[0].index);
        f.tick(3);
        f.model->startPreset(presets[1].index);
        QCOMPARE(f.model->timeSeconds(), 60);
        QCOMPARE(f.model->activePresetIndex(), presets[1].index);
        QCOMPARE(f.model->activeTimerContext(), QStringLiteral("1 min quick start"));
        QVERIFY(f.model->isTimerRunning());
    }

    // ---- prep bank

    void prepSpendsAndKeepsTheBank()
    {
        Fixture f;
        QCOMPARE(f.model->totalPrepSeconds(), 180);
        f.model->togglePrep();
        QVERIFY(f.model->isPrepActive());
        QCOMPARE(f.model->timeSeconds(), 180);
        QCOMPARE(f.model->activeTimerContext(), QStringLiteral("Prep time remaining"));
        f.tick(50);
        f.model->togglePrep(); // pause
        QVERIFY(!f.model->isTimerRunning());
        QCOMPARE(f.model->prepBankSeconds(), 130);
        f.clock->advance(20'000);
        f.model->refresh();
        QCOMPARE(f.model->prepBankSeconds(), 130);

        f.model->startPreset(f.presetIndex(QStringLiteral("1 min")));
        QVERIFY(!f.model->isPrepActive());
        QCOMPARE(f.model->prepBankSeconds(), 130);
        f.tick(5);
        QCOMPARE(f.model->prepBankSeconds(), 130);

        f.model->togglePrep();
        QCOMPARE(f.model->timeSeconds(), 130);
        QCOMPARE(f.model->countdownProgress(), 130.0 / 180.0);
        // The timer's Reset during prep keeps the remainder and ends prep.
        f.tick(10);
        f.model->resetTimer();
        QCOMPARE(f.model->timeSeconds(), 120);
        QCOMPARE(f.model->prepBankSeconds(), 120);
        QVERIFY(!f.model->isPrepActive());
    }

    void prepRunsOut()
    {
        Fixture f;
        f.defaultPrep = 3;
        f.model->resetRoundForImportedFlow(f.model->flow());
        f.model->togglePrep();
        f.clock->advance(10'000); // no view ticks at all
        QCOMPARE(f.model->prepBankSeconds(), 0);
        QCOMPARE(f.posted.size(), 1);
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("TIME'S UP"));
        QVERIFY(f.model->isPrepActive());
        f.model->togglePrep(); // still prep mode: starts the empty countdown, which stops at once
        f.clock->advance(0);
        f.model->activatePrep(*f.model->prepPresetIndex());
        QVERIFY(!f.model->isTimerRunning());
        QCOMPARE(f.posted.size(), 1);
    }

    void refillingTheBank()
    {
        Fixture f;
        f.model->togglePrep();
        f.tick(100);
        f.model->resetPrepBank();
        QCOMPARE(f.model->timeSeconds(), 180);
        QCOMPARE(f.model->prepBankSeconds(), 180);
        QVERIFY(f.model->isTimerRunning());
        f.tick(1);
        QCOMPARE(f.model->prepBankSeconds(), 179);

        f.model->resetTimer(); // idle again, bank at 179
        f.model->selectStopwatch();
        f.model->resetPrepBank();
        QCOMPARE(f.model->prepBankSeconds(), 180);
        QCOMPARE(f.model->timeSeconds(), 0);
    }

    // The flow's own prep time resizes the bank: a full bank stays full, a
    // spent one keeps what is left within the new size.
    void adoptingTheAuthoredSize_data()
    {
        QTest::addColumn<int>("spent");
        QTest::addColumn<int>("bank");
        QTest::newRow("full 4:00") << 0 << 180;
        QTest::newRow("at 3:20") << 40 << 180;
        QTest::newRow("at 1:40") << 140 << 100;
    }
    void adoptingTheAuthoredSize()
    {
        QFETCH(int, spent);
        QFETCH(int, bank);
        SavedFlow flow = Fixture::defaultFlow();
        flow.customPrepSeconds = 240;
        Fixture f(flow);
        f.model->adoptAuthoredPrep();
        QCOMPARE(f.model->totalPrepSeconds(), 240);
        if (spent > 0) {
            f.model->togglePrep();
            f.tick(spent);
            f.model->resetTimer(); // prep off, bank keeps its remainder
        }
        flow.customPrepSeconds = 180;
        f.model->setFlow(flow);
        QCOMPARE(f.model->totalPrepSeconds(), 180);
        QCOMPARE(f.model->prepBankSeconds(), bank);
    }

    // Shrinking the bank while prep runs cuts the running countdown too, so
    // the bank never holds more than its size.
    void shrinkingDuringPrepClampsTheCountdown()
    {
        SavedFlow flow = Fixture::defaultFlow();
        flow.customPrepSeconds = 240;
        Fixture f(flow);
        f.model->adoptAuthoredPrep();
        f.model->togglePrep();
        f.tick(20); // 3:40 left
        flow.customPrepSeconds = 180;
        f.model->setFlow(flow);
        QCOMPARE(f.model->timeSeconds(), 180);
        QCOMPARE(f.model->prepBankSeconds(), 180);
        QVERIFY(f.model->isTimerRunning());
        f.tick(1);
        QCOMPARE(f.model->prepBankSeconds(), 179);
        QVERIFY(f.model->countdownProgress() <= 1.0);
        QVERIFY(f.model->prepProgress() < 1.0);
        QVERIFY(f.posted.isEmpty());
    }

    void authoredPrepIsBounded_data()
    {
        QTest::addColumn<std::optional<qint64>>("authored");
        QTest::addColumn<int>("bank");
        QTest::newRow("user default") << std::optional<qint64>() << 180;
        QTest::newRow("40 minutes") << std::optional<qint64>(2400) << 1800;
        QTest::newRow("negative") << std::optional<qint64>(-5) << 0;
    }
    void authoredPrepIsBounded()
    {
        QFETCH(std::optional<qint64>, authored);
        QFETCH(int, bank);
        SavedFlow flow = Fixture::defaultFlow();
        flow.customPrepSeconds = authored;
        Fixture f(flow);
        f.model->adoptAuthoredPrep();
        QCOMPARE(f.model->prepBankSeconds(), bank);
        f.model->togglePrep();
        QCOMPARE(f.model->isPrepActive(), bank > 0);
    }

    void importResetsTheRound()
    {
        Fixture f;
        f.model->selectSpeech(0);
        f.model->selectSpeech(2);
        f.model->selectCountdown();
        f.tick(4);
        SavedFlow imported = Fixture::defaultFlow();
        imported.customPrepSeconds = 300;
        f.model->resetRoundForImportedFlow(imported);
        QCOMPARE(f.model->timeSeconds(), 0);
        QVERIFY(!f.model->isTimerRunning());
        QVERIFY(f.model->isCountdown()); // the mode is kept
        QCOMPARE(f.model->countdownStartSeconds(), 0);
        QCOMPARE(f.model->activeSpeechIndex(), std::nullopt);
        QCOMPARE(f.model->activePresetIndex(), std::nullopt);
        QVERIFY(f.model->completedSpeeches().isEmpty());
        QCOMPARE(f.model->totalPrepSeconds(), 300);
        QCOMPARE(f.model->prepBankSeconds(), 300);
        QCOMPARE(f.model->timerStatusLabel(), QStringLiteral("READY"));
        f.clock->advance(5000);
        QVERIFY(f.posted.isEmpty());
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(RoundTimerTest)
#include "tst_roundtimer.moc"
