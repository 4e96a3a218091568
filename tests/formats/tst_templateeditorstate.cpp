#include "formats/CustomTemplateEditorState.h"
#include "formats/TimeSelectorState.h"

#include "support/Wait.h"

#include <QTest>
#include <QThread>

#include <memory>

using namespace qs;
using Field = TimeSelectorState::Field;

namespace {

struct Host {
    QList<CustomFlowTemplate> saved;
    QList<QUuid> deleted;
    int cancelled = 0;

    CustomTemplateEditorState::Inputs inputs(std::optional<CustomFlowTemplate> initial = std::nullopt)
    {
        CustomTemplateEditorState::Inputs in;
        in.initial = std::move(initial);
        in.onSave = [this](const CustomFlowTemplate &t) { saved << t; };
        in.onDelete = [this](const QUuid &id) { deleted << id; };
        in.onCancel = [this] { ++cancelled; };
        return in;
    }
};

QStringList titles(const CustomTemplateEditorState &s)
{
    QStringList out;
    for (const auto &c : s.columns())
        out << c.title;
    return out;
}

// A selector over a plain integer, the way the editor binds it.
struct BoundSelector {
    qint64 value;
    TimeSelectorState selector;
    BoundSelector(qint64 initial, qint64 lower, qint64 upper, std::optional<QString> zero = std::nullopt)
        : value(initial),
          selector(QStringLiteral("T"), [this] { return value; }, [this](qint64 v) { value = v; }, lower, upper,
                   CustomTemplateEditorState::speechPresets(), std::move(zero))
    {
        selector.syncText();
    }
};

} // namespace

class TestTemplateEditorState : public QObject {
    Q_OBJECT
private slots:
    // Time selector
    void selectorSteps_data();
    void selectorSteps();
    void selectorTypedEntry_data();
    void selectorTypedEntry();
    void selectorFocusAndChips();
    // Editor
    void seedingNewFormat();
    void seedingFromTemplateAndSuggestions();
    void derivedSizesAndTexts();
    void insertion();
    void insertionFocusFollowsNextTurn();
    void reorderingByDrop_data();
    void reorderingByDrop();
    void removal();
    void popoversAndHover();
    void tones();
    void titlesAndTimes();
    void savingProduces();
    void footerActions();
    void publishing();
    void publishReplyAfterCloseStillStoresTheFormat();
    void publishingNeedsATeamWhenAsked();
    void railHintAfterAppear();
};

void TestTemplateEditorState::selectorSteps_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("steps");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");
    QTest::newRow("seconds down at floor") << qint64(15) << 1 << -1 << qint64(15) << "0" << "15";
    QTest::newRow("minutes down at floor") << qint64(15) << 0 << -1 << qint64(15) << "0" << "15";
    QTest::newRow("up at ceiling") << qint64(3600) << 0 << 1 << qint64(3600) << "60" << "00";
    QTest::newRow("seconds up") << qint64(55) << 1 << 1 << qint64(60) << "1" << "00";
    QTest::newRow("minutes down") << qint64(200) << 0 << -1 << qint64(140) << "2" << "20";
    QTest::newRow("no overflow") << qint64(200) << 0 << std::numeric_limits<int>::max() << qint64(3600) << "60" << "00";
}

void TestTemplateEditorState::selectorSteps()
{
    QFETCH(qint64, start);
    QFETCH(int, field);
    QFETCH(int, steps);
    QFETCH(qint64, expected);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    BoundSelector b(start, 15, 3600);
    QCOMPARE(b.selector.minutesText(), QString::number(start / 60));
    b.selector.setText(Field::minutes, "42"); // uncommitted text is replaced by a step
    b.selector.step(field == 0 ? Field::minutes : Field::seconds, steps);
    QCOMPARE(b.value, expected);
    QCOMPARE(b.selector.minutesText(), minutes);
    QCOMPARE(b.selector.secondsText(), seconds);
}

void TestTemplateEditorState::selectorTypedEntry_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("7 min and 90 s") << qint64(240) << "7" << "90" << qint64(510);
    QTest::newRow("colon dropped") << qint64(240) << "1:30" << "00" << qint64(3600);
    QTest::newRow("cleared minutes keep old") << qint64(300) << "" << "20" << qint64(320);
    QTest::newRow("letters ignored") << qint64(240) << "a2b" << "x5" << qint64(125);
    QTest::newRow("other script digits keep part") << qint64(330) << "٣" << "10" << qint64(310);
    // Minutes that do not fit 64 bits fall back to the value's own (4 for
    // 250 s) and the typed 0 seconds apply.
    QTest::newRow("huge minutes") << qint64(250) << QString(40, u'9') << "0" << qint64(240);
    QTest::newRow("64-bit minutes overflow total") << qint64(240) << "153722867280912931" << "0" << qint64(3600);
    QTest::newRow("below range") << qint64(240) << "0" << "2" << qint64(15);
    QTest::newRow("sign ignored") << qint64(240) << "-3" << "0" << qint64(180);
}

void TestTemplateEditorState::selectorTypedEntry()
{
    QFETCH(qint64, start);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    QFETCH(qint64, expected);
    BoundSelector b(start, 15, 3600);
    b.selector.setText(Field::minutes, minutes);
    b.selector.setText(Field::seconds, seconds);
    QCOMPARE(b.value, start); // typing alone changes nothing
    b.selector.commitText();
    QCOMPARE(b.value, expected);
    QCOMPARE(b.selector.minutesText(), QString::number(b.value / 60));
    QCOMPARE(b.selector.secondsText(), QString::asprintf("%02lld", b.value % 60));
}

void TestTemplateEditorState::selectorFocusAndChips()
{
    BoundSelector b(240, 15, 3600);
    b.selector.setFocusedField(Field::minutes);
    b.selector.setText(Field::minutes, "7");
    b.selector.setText(Field::seconds, "90");
    b.selector.setFocusedField(Field::seconds); // leaving minutes commits both
    QCOMPARE(b.value, 510);
    QCOMPARE(b.selector.minutesText(), "8");
    QCOMPARE(b.selector.secondsText(), "30");

    QStringList chips;
    for (qint64 p : b.selector.presets())
        chips << b.selector.chipText(p);
    QCOMPARE(chips, QStringList({"0:30", "1:00", "1:30", "2:00", "3:00", "4:00", "5:00", "6:00", "7:00", "8:00",
                                 "9:00", "10:00"}));
    b.selector.commit(600);
    QVERIFY(b.selector.isChipSelected(600));
    QVERIFY(!b.selector.showsZeroHint());
    b.selector.commit(5000);
    QCOMPARE(b.value, 3600);

    qint64 prep = 0;
    TimeSelectorState p("PREP FOR EACH SIDE", [&] { return prep; }, [&](qint64 v) { prep = v; }, 0, 1800,
                        CustomTemplateEditorState::prepPresets(), QStringLiteral("No prep"));
    p.syncText();
    QCOMPARE(p.minutesText(), "0");
    QCOMPARE(p.secondsText(), "00");
    QVERIFY(p.showsZeroHint());
    QCOMPARE(p.chipText(0), "No prep");
    QCOMPARE(p.chipToolTip(0), "No time");
    QCOMPARE(p.chipToolTip(90), "1:30");
    QVERIFY(p.isChipSelected(0));
    QCOMPARE(b.selector.chipText(0), "None");
    QCOMPARE(TimeSelectorState::clock(45), "0:45");
}

void TestTemplateEditorState::seedingNewFormat()
{
    Host host;
    CustomTemplateEditorState s(host.inputs());
    QCOMPARE(titles(s), QStringList({"1AC", "1NC", "2AC", "2NC", "1AR"}));
    for (const auto &c : s.columns())
        QCOMPARE(c.seconds, 240);
    QCOMPARE(s.rows(), 17);
    QCOMPARE(s.prepSeconds(), 180);
    QVERIFY(s.name().isEmpty());
    QVERIFY(!s.selected());
    s.appear();
    QVERIFY(s.appeared());
    QCOMPARE(s.selected(), s.columns().first().id);
    QVERIFY(s.saveDisabled());
    s.setName("Parli");
    QVERIFY(!s.saveDisabled());
    QCOMPARE(s.saveButtonTitle(), "Save Format");
    QVERIFY(!s.showsDeleteButton());
}

void TestTemplateEditorState::seedingFromTemplateAndSuggestions()
{
    Host host;
    auto in = host.inputs();
    in.suggestedColumns = {"  2AC  ", "Rebuttal\n", "\t"};
    in.suggestedDurations = {5, 7200};
    in.suggestedName = "From PF";
    CustomTemplateEditorState suggested(in);
    QCOMPARE(titles(suggested), QStringList({"2AC", "Rebuttal\n", ""}));
    QCOMPARE(suggested.columns()[0].seconds, 15);
    QCOMPARE(suggested.columns()[1].seconds, 3600);
    QCOMPARE(suggested.columns()[2].seconds, 240);
    QCOMPARE(suggested.name(), "From PF");

    CustomFlowTemplate t;
    t.name = "Stored";
    t.columns = {"A", "B", "C"};
    t.rows = 3;
    t.prepSeconds = 2000;
    auto in2 = host.inputs(t);
    in2.suggestedDurations = {100}; // used by position when the template has none
    in2.suggestedColumns = {"ignored"};
    CustomTemplateEditorState fromTemplate(in2);
    QCOMPARE(titles(fromTemplate), QStringList({"A", "B", "C"}));
    QCOMPARE(fromTemplate.columns()[0].seconds, 100);
    QCOMPARE(fromTemplate.columns()[1].seconds, 240);
    QCOMPARE(fromTemplate.rows(), 5);
    QCOMPARE(fromTemplate.prepSeconds(), 1800);
    QCOMPARE(fromTemplate.saveButtonTitle(), "Save Changes");
    QVERIFY(fromTemplate.showsDeleteButton());

    t.rows = 80;
    t.prepSeconds = -4;
    t.durations = QList<qint64>{7200, 5};
    CustomTemplateEditorState again(host.inputs(t));
    QCOMPARE(again.rows(), 50);
    QCOMPARE(again.prepSeconds(), 0);
    QCOMPARE(again.columns()[0].seconds, 3600);
    QCOMPARE(again.columns()[1].seconds, 15);
    QVERIFY(again.columns()[0].id != fromTemplate.columns()[0].id); // fresh ids per opening

    t.columns.clear();
    CustomTemplateEditorState empty(host.inputs(t));
    empty.appear();
    QVERIFY(!empty.selected());
    QVERIFY(empty.saveDisabled());
}

void TestTemplateEditorState::derivedSizesAndTexts()
{
    Host host;
    CustomFlowTemplate t;
    t.name = "x";
    t.columns = {"a", "b", "c", "d", "e", "f"};
    t.durations = QList<qint64>{480, 180, 480, 180, 360, 360};
    for (qint64 rows : {9, 20, 50}) {
        t.rows = rows;
        QCOMPARE(CustomTemplateEditorState(host.inputs(t)).bodyHeight(), 613);
    }
    t.rows = 5;
    CustomTemplateEditorState s(host.inputs(t));
    QCOMPARE(s.bodyHeight(), 417);
    QCOMPARE(s.visibleRows(), 5);
    QCOMPARE(s.roundTotalText(), "34m");
    s.insert(6);
    s.setSeconds(s.columns().last().id, 30);
    QCOMPARE(s.roundTotalText(), "34:30");
    QCOMPARE(s.speechCountUnit(), "speeches");

    QCOMPARE(CustomTemplateEditorState::shortClock(600), "10m");
    QCOMPARE(CustomTemplateEditorState::shortClock(630), "10:30");
    QCOMPARE(CustomTemplateEditorState::shortClock(15), "0:15");
    QCOMPARE(CustomTemplateEditorState::shortClock(3600), "60m");
    QCOMPARE(CustomTemplateEditorState::shortClock(4470), "74:30");
    QCOMPARE(CustomTemplateEditorState::shortClock(0), "0m");
    QCOMPARE(CustomTemplateEditorState::formatClock(480), "8:00");
    QCOMPARE(CustomTemplateEditorState::formatClock(1800), "30:00");

    // Counts in the summary pill follow the speech list, down to none.
    CustomFlowTemplate one;
    one.columns = {"Solo"};
    one.durations = QList<qint64>{90};
    CustomTemplateEditorState single(host.inputs(one));
    QCOMPARE(single.speechCountUnit(), "speech");
    QCOMPARE(single.roundTotalText(), "1:30");
    single.insert(1);
    QCOMPARE(single.speechCountUnit(), "speeches");
    CustomTemplateEditorState none(host.inputs(CustomFlowTemplate{}));
    QCOMPARE(none.columns().size(), 0);
    QCOMPARE(none.speechCountUnit(), "speeches");
    QCOMPARE(none.roundTotalText(), "0m");

    s.setName("   ");
    QVERIFY(s.nameLooksBlank());
    s.setName(" \n ");
    QVERIFY(!s.nameLooksBlank()); // the outline ignores line breaks...
    QVERIFY(s.saveDisabled());    // ...saving does not
}

void TestTemplateEditorState::insertion()
{
    Host host;
    CustomFlowTemplate t;
    t.columns = {"A", "B"};
    t.durations = QList<qint64>{300, 180};
    CustomTemplateEditorState s(host.inputs(t));
    s.insert(0);
    QCOMPARE(s.columns()[0].seconds, 300);
    QCOMPARE(s.columns()[0].title, "");
    QCOMPARE(s.selected(), s.columns()[0].id);
    s.insert(3);
    QCOMPARE(s.columns()[3].seconds, 180);
    s.insert(99); // clamped to the end
    QCOMPARE(s.columns().size(), 5);
    QCOMPARE(CustomTemplateEditorState::displayTitle(s.columns()[2], 2), "B");
    QCOMPARE(CustomTemplateEditorState::displayTitle(s.columns()[3], 3), "Speech 4");

    while (s.columns().size() < 15)
        s.insert(s.columns().size());
    s.gapHoverEntered(2);
    QVERIFY(s.isGapActive(2));
    s.insert(2);
    QCOMPARE(s.columns().size(), 16);
    QVERIFY(!s.isGapActive(2));
    s.insert(0);
    QCOMPARE(s.columns().size(), 16);

    CustomFlowTemplate none;
    CustomTemplateEditorState empty(host.inputs(none));
    empty.insert(0);
    QCOMPARE(empty.columns().size(), 1);
    QCOMPARE(empty.columns()[0].seconds, 240);
}

void TestTemplateEditorState::insertionFocusFollowsNextTurn()
{
    Host host;
    CustomTemplateEditorState s(host.inputs());
    s.insert(2);
    const QUuid id = s.columns()[2].id;
    QVERIFY(!s.focused());
    QVERIFY(test::waitUntil([&] { return s.focused() == id; }, 1000));
}

void TestTemplateEditorState::reorderingByDrop_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("moved");
    QTest::newRow("A on C") << 0 << 2 << "BCAD" << true;
    QTest::newRow("D on B") << 3 << 1 << "ADBC" << true;
    QTest::newRow("A on A") << 0 << 0 << "ABCD" << false;
    QTest::newRow("negative") << 1 << -1 << "ABCD" << false;
    QTest::newRow("past end") << 1 << 4 << "ABCD" << false;
    QTest::newRow("onto last") << 0 << 3 << "BCDA" << true;
}

void TestTemplateEditorState::reorderingByDrop()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    QFETCH(bool, moved);
    Host host;
    CustomFlowTemplate t;
    t.columns = {"A", "B", "C", "D"};
    CustomTemplateEditorState s(host.inputs(t));
    s.appear();
    const auto selectedBefore = s.selected();
    QCOMPARE(s.drop({s.columns()[from].id.toString(QUuid::WithoutBraces)}, to), moved);
    QCOMPARE(titles(s).join(QString()), expected);
    QCOMPARE(s.selected(), selectedBefore); // ids, not indices
    QVERIFY(!s.drop({}, 1));
    QVERIFY(!s.drop({"not a uuid"}, 1));
    QVERIFY(!s.drop({QUuid::createUuid().toString()}, 1));
}

void TestTemplateEditorState::removal()
{
    Host host;
    CustomTemplateEditorState s(host.inputs());
    s.appear();
    const QUuid first = s.columns()[0].id;
    const QUuid third = s.columns()[2].id;
    s.openTimeMenu(first);
    s.hoverEntered(first);
    s.remove(first);
    QCOMPARE(titles(s), QStringList({"1NC", "2AC", "2NC", "1AR"}));
    QVERIFY(!s.timeMenu());
    QCOMPARE(s.selected(), s.columns()[0].id);
    QCOMPARE(s.hovered(), first); // hover is the pointer's business
    s.focusGained(third);
    s.remove(third);
    QVERIFY(!s.focused());
    while (s.columns().size() > 1)
        s.remove(s.columns().last().id);
    s.remove(s.columns()[0].id);
    QCOMPARE(s.columns().size(), 1);
}

void TestTemplateEditorState::popoversAndHover()
{
    Host host;
    CustomTemplateEditorState s(host.inputs());
    const QUuid two = s.columns()[1].id;
    const QUuid three = s.columns()[2].id;
    s.openPrepMenu();
    QCOMPARE(s.timeMenu(), CustomTemplateEditorState::prepMenuID());
    s.openTimeMenu(two); // one popover at a time
    QCOMPARE(s.timeMenu(), two);
    s.dismissTimeMenu(CustomTemplateEditorState::prepMenuID()); // stale dismissal
    QCOMPARE(s.timeMenu(), two);
    s.openTimeMenu(three);
    QCOMPARE(s.timeMenu(), three);
    QCOMPARE(s.selected(), three);
    s.dismissTimeMenu(three);
    QVERIFY(!s.timeMenu());

    s.hoverEntered(two);
    s.hoverEntered(three);
    s.hoverLeft(two); // a newer hover stays
    QCOMPARE(s.hovered(), three);
    s.hoverLeft(three);
    QVERIFY(!s.hovered());
    s.gapHoverEntered(1);
    s.gapHoverEntered(2);
    s.gapHoverLeft(1);
    QCOMPARE(s.hoveredGap(), 2);

    s.focusGained(two);
    QCOMPARE(s.selected(), two);
    s.focusGained(three);
    s.focusLost(two);
    QCOMPARE(s.focused(), three);
    s.submitTitle();
    QVERIFY(!s.focused());
    QCOMPARE(s.selected(), three);
}

void TestTemplateEditorState::tones()
{
    Host host;
    CustomFlowTemplate t;
    t.columns = {"CX", "CX", "CX", "CX", "CX", "Rebuttal", "2NR"};
    CustomTemplateEditorState s(host.inputs(t));
    QCOMPARE(s.tone(6), FlowSpeechSide::neg);  // by name, whatever the position
    QCOMPARE(s.tone(5), FlowSpeechSide::neg);  // by position
    QCOMPARE(s.tone(4), FlowSpeechSide::aff);  // "Custom" alternates
    QCOMPARE(s.tone(-1), FlowSpeechSide::aff); // outside the list: blue
    QCOMPARE(s.tone(7), FlowSpeechSide::aff);
    s.setName(" Policy ");
    QCOMPARE(s.tone(4), FlowSpeechSide::neg); // the policy position rule
    QCOMPARE(s.tone(5), FlowSpeechSide::aff);
    s.move(s.columns()[6].id, 0);
    QCOMPARE(s.tone(0), FlowSpeechSide::neg);
}

void TestTemplateEditorState::titlesAndTimes()
{
    Host host;
    CustomTemplateEditorState s(host.inputs());
    const QUuid id = s.columns()[3].id;
    s.setTitle(id, QString(60, u'x'));
    QCOMPARE(s.title(id).size(), 48);
    s.setTitle(id, "  2NR  ");
    QCOMPARE(s.title(id), "  2NR  "); // not trimmed while typing
    s.setTitle(QUuid::createUuid(), "lost");
    QCOMPARE(s.title(QUuid::createUuid()), "");

    s.setSeconds(id, 2);
    QCOMPARE(s.seconds(id), 15);
    s.setSeconds(id, 4000);
    QCOMPARE(s.seconds(id), 3600);
    s.setSeconds(QUuid::createUuid(), 60);
    QCOMPARE(s.seconds(QUuid::createUuid()), 240);

    s.setAllSeconds(90);
    for (const auto &c : s.columns())
        QCOMPARE(c.seconds, 90);

    for (int i = 0; i < 60; ++i)
        s.stepRows(1);
    QCOMPARE(s.rows(), 50);
    for (int i = 0; i < 60; ++i)
        s.stepRows(-1);
    QCOMPARE(s.rows(), 5);
    s.setPrepSeconds(5000);
    QCOMPARE(s.prepSeconds(), 1800);

    // The speech time popover writes through the selector into the column.
    TimeSelectorState picker("SPEECH TIME", [&] { return s.seconds(id); }, [&](qint64 v) { s.setSeconds(id, v); },
                             15, 3600, CustomTemplateEditorState::speechPresets());
    picker.setText(Field::minutes, "7");
    picker.setText(Field::seconds, "90");
    picker.commitText();
    QCOMPARE(s.seconds(id), 510);
    QCOMPARE(s.roundTotalText(), "14:30"); // 4 × 1:30 + 8:30
}

void TestTemplateEditorState::savingProduces()
{
    Host host;
    CustomFlowTemplate t;
    t.name = "Old";
    t.columns = {"A", "B", "C"};
    t.dateCreated = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    t.lastModified = t.dateCreated;
    auto in = host.inputs(t);
    CustomTemplateEditorState s(in);
    s.setName(QStringLiteral("  ") + QString(90, u'n') + QStringLiteral("\n"));
    s.setTitle(s.columns()[1].id, "   ");
    s.setTitle(s.columns()[2].id, " 2AC ");
    s.setSeconds(s.columns()[0].id, 300);
    s.setPrepSeconds(0);

    const CustomFlowTemplate out = s.sanitizedTemplate();
    QCOMPARE(out.id, t.id);
    QCOMPARE(out.dateCreated, t.dateCreated);
    QCOMPARE(out.lastModified, t.lastModified); // the store stamps it on upsert
    QCOMPARE(out.name, QString(80, u'n'));
    QCOMPARE(out.columns, QStringList({"A", "Speech 2", "2AC"}));
    QCOMPARE(out.durations, (QList<qint64>{300, 240, 240}));
    QCOMPARE(out.rows, 17);
    QCOMPARE(out.prepSeconds, 0);
    QCOMPARE(s.title(s.columns()[1].id), "   "); // building it changed nothing

    s.save();
    QCOMPARE(host.saved.size(), 1);
    QCOMPARE(host.saved.first(), out);

    CustomTemplateEditorState fresh(host.inputs());
    const CustomFlowTemplate made = fresh.sanitizedTemplate();
    QVERIFY(made.id != CustomFlowTemplate().id);
    QVERIFY(fresh.sanitizedTemplate().id != made.id); // a new format has no id of its own yet
    QVERIFY(made.name.isEmpty());
    fresh.save(); // disabled without a name
    QCOMPARE(host.saved.size(), 1);
}

void TestTemplateEditorState::footerActions()
{
    Host host;
    CustomFlowTemplate t;
    t.columns = {"A"};
    CustomTemplateEditorState s(host.inputs(t));
    s.deleteTemplate();
    QCOMPARE(host.deleted, QList<QUuid>{t.id});
    s.cancel();
    QCOMPARE(host.cancelled, 1);

    auto in = host.inputs(t);
    in.onDelete = nullptr;
    CustomTemplateEditorState noDelete(in);
    QVERIFY(!noDelete.showsDeleteButton());
    noDelete.deleteTemplate();
    QCOMPARE(host.deleted.size(), 1);
    CustomTemplateEditorState newFormat(host.inputs());
    QVERIFY(!newFormat.showsDeleteButton());
}

void TestTemplateEditorState::publishing()
{
    Host host;
    CustomTemplateEditorState s(host.inputs());
    QList<CustomFlowTemplate> sent;
    QList<TeamFlowFormat> stored;
    std::function<void(Result<TeamFlowFormat>)> reply;
    s.setTeamPublishing(
        [&](const CustomFlowTemplate &t, std::function<void(Result<TeamFlowFormat>)> done) {
            sent << t;
            reply = std::move(done);
        },
        [&](const TeamFlowFormat &f) { stored << f; });

    s.publishToTeam(); // no name yet
    QVERIFY(sent.isEmpty());
    s.setName("Drill");
    s.publishToTeam();
    QVERIFY(s.publishing());
    s.publishToTeam(); // already running
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().name, "Drill");

    // The reply comes from another thread.
    std::unique_ptr<QThread> worker(QThread::create([&] { reply(TeamFlowFormat{"f1", "Drill", {"1AC"}, {}, 17, 180}); }));
    worker->start();
    QVERIFY(test::waitUntil([&] { return !s.publishing(); }, 2000));
    worker->wait();
    QCOMPARE(s.publishNote(), QStringLiteral("Shared with your team."));
    QVERIFY(!s.publishFailed());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().id, "f1");

    s.publishToTeam();
    QVERIFY(!s.publishNote());
    reply(Error("qs", 1, QStringLiteral("Only coaches can share formats.")));
    QVERIFY(test::waitUntil([&] { return !s.publishing(); }, 2000));
    QVERIFY(s.publishFailed());
    QCOMPARE(s.publishNote(), QStringLiteral("Only coaches can share formats."));

    s.publishToTeam();
    reply(Error("qs", 2));
    QVERIFY(test::waitUntil([&] { return !s.publishing(); }, 2000));
    QCOMPARE(s.publishNote(), QStringLiteral("Couldn't publish this format."));
    QCOMPARE(stored.size(), 1);
}

void TestTemplateEditorState::publishReplyAfterCloseStillStoresTheFormat()
{
    Host host;
    std::function<void(Result<TeamFlowFormat>)> reply;
    QList<TeamFlowFormat> stored;
    const auto publisher = [&](const CustomFlowTemplate &, std::function<void(Result<TeamFlowFormat>)> done) {
        reply = std::move(done);
    };
    const auto sink = [&](const TeamFlowFormat &f) { stored << f; };

    // The host closed the editor while the request was out: nothing is shown,
    // but the format the server stored still joins the team's list.
    auto s = std::make_unique<CustomTemplateEditorState>(host.inputs());
    s->setName("Drill");
    s->setTeamPublishing(publisher, sink);
    s->publishToTeam();
    s.reset();
    reply(TeamFlowFormat{"f1", "Drill", {}, {}, 17, 180});
    QVERIFY(test::waitUntil([&] { return stored.size() == 1; }, 2000));
    QCOMPARE(stored.first().id, "f1");

    // A refusal that comes back to a closed editor stores nothing.
    s = std::make_unique<CustomTemplateEditorState>(host.inputs());
    s->setName("Drill");
    s->setTeamPublishing(publisher, sink);
    s->publishToTeam();
    s.reset();
    reply(Error("qs", 1, QStringLiteral("nope")));
    QTest::qWait(50);
    QCOMPARE(stored.size(), 1);
}

void TestTemplateEditorState::publishingNeedsATeamWhenAsked()
{
    Host host;
    CustomTemplateEditorState s(host.inputs());
    s.setName("Drill");
    int sent = 0;
    bool hasTeam = false;
    s.setTeamPublishing([&](const CustomFlowTemplate &, std::function<void(Result<TeamFlowFormat>)>) { ++sent; },
                        [](const TeamFlowFormat &) {}, [&] { return hasTeam; });
    QVERIFY(!s.canPublish());
    s.publishToTeam();
    QCOMPARE(sent, 0);
    QVERIFY(!s.publishing());

    // The team is asked for again each time, not once when the editor opens.
    hasTeam = true;
    QVERIFY(s.canPublish());
    s.publishToTeam();
    QCOMPARE(sent, 1);
    QVERIFY(s.publishing());
}

void TestTemplateEditorState::railHintAfterAppear()
{
    Host host;
    CustomTemplateEditorState s(host.inputs());
    QVERIFY(!s.railHinted());
    s.appear();
    QTest::qWait(200);
    QVERIFY(!s.railHinted());
    QVERIFY(test::waitUntil([&] { return s.railHinted(); }, 2000));
}

QTEST_MAIN(TestTemplateEditorState)
#include "tst_templateeditorstate.moc"
