#include "ManualScheduler.h"

#include "flow/FlowWorkAreaModel.h"
#include "support/Wait.h"

#include <qcoro/qcorosignal.h>

#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

// Released by the test to finish a held speech-draft capture.
class Gate : public QObject {
    Q_OBJECT
signals:
    void released();
};

struct Delta {
    QString flowId;
    std::optional<QString> ownerId;
    std::optional<QString> flowPath;
    int row = 0;
    int col = 0;
    QString text;
    std::optional<qint64> rev;
    QList<int> shape;
};

struct Cursor {
    std::optional<int> row;
    std::optional<int> col;
    QString tab;
    QString mode;
    bool typing = false;
};

// The workspace as the work area sees it: it owns the flow and its save
// state and records every call the work area makes.
struct Workspace {
    SavedFlow flow;
    bool applyingRemote = false;
    bool unsaved = false;
    SaveStatus status = SaveStatus::Saved;
    int flowDataWrites = 0;
    int lastModifiedWrites = 0;
    int dirtyWrites = 0;
    int saves = 0;
    int collaborativeEdits = 0;
    int structuralEdits = 0;
    int editorFlushes = 0;
    int caseDocFlushes = 0;
    QList<std::tuple<int, int, QString>> nearbyEdits;
    QList<std::pair<SavedFlow, bool>> flowUpdates;
    QList<Delta> deltas;
    QList<Cursor> typing;
    QList<Cursor> cursors;
    QList<QList<qint64>> durationWrites;
    QList<FlowCloudBinding> storedBindings;
    bool draftPending = false;
    SpeechDraftCaptureOutcome captureOutcome = SpeechDraftCaptureOutcome::Captured;
    Gate captureGate;
    bool captureFinished = false;
    int savesWhenCaptureFinished = -1;
    std::function<void()> saveFinished;

    Workspace()
    {
        flow.id = QUuid::createUuid();
        flow.name = QStringLiteral("Round 1");
        flow.format = QStringLiteral("Policy");
        flow.flowData = {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                         {QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}};
    }

    void share()
    {
        flow.isShared = true;
        flow.ownerId = QStringLiteral("owner-1");
        flow.rev = 7;
    }

    FlowWorkAreaHost host()
    {
        FlowWorkAreaHost h;
        h.flow = [this]() -> const SavedFlow & { return flow; };
        h.isApplyingRemoteUpdate = [this] { return applyingRemote; };
        h.hasUnsavedChanges = [this] { return unsaved; };
        h.saveStatus = [this] { return status; };
        h.setHasUnsavedChanges = [this](bool on) {
            unsaved = on;
            ++dirtyWrites;
        };
        h.setSaveStatus = [this](SaveStatus s) { status = s; };
        h.writeFlowData = [this](const FlowGrid &grid) {
            flow.flowData = grid;
            ++flowDataWrites;
        };
        h.writeLastModified = [this](const QDateTime &at) {
            flow.lastModified = at;
            ++lastModifiedWrites;
        };
        h.writeName = [this](const QString &name) { flow.name = name; };
        h.writeCustomDurations = [this](const QList<qint64> &d) {
            flow.customDurations = d;
            durationWrites.append(d);
        };
        h.writeCustomSegments = [this](const QStringList &s) { flow.customSegments = s; };
        h.onSave = [this](std::function<void()> finished) {
            ++saves;
            unsaved = false;
            status = SaveStatus::Saved;
            if (finished)
                finished();
        };
        h.onCollaborativeEdit = [this] { ++collaborativeEdits; };
        h.onStructuralEdit = [this] { ++structuralEdits; };
        h.onNearbyCellEdit = [this](int r, int c, const QString &t) { nearbyEdits.append({r, c, t}); };
        h.flushPendingEditors = [this] { ++editorFlushes; };
        h.hasUnflushedDraft = [this](const QUuid &) { return draftPending; };
        h.captureLatestDraft = [this](QUuid) -> QCoro::Task<SpeechDraftCaptureOutcome> {
            auto released = qCoro(&captureGate, &Gate::released);
            co_await released;
            captureFinished = true;
            savesWhenCaptureFinished = saves;
            co_return captureOutcome;
        };
        h.flushFrontCaseDocument = [this] {
            ++caseDocFlushes;
            return true;
        };
        h.storeCloudBinding = [this](const FlowCloudBinding &b, const QUuid &) { storedBindings.append(b); };
        h.builtInSegments = [](const SavedFlow &) {
            return QStringList{QStringLiteral("1AC"), QStringLiteral("1NC"), QStringLiteral("2AC")};
        };
        return h;
    }

    FlowWorkAreaCollaboration collaboration()
    {
        FlowWorkAreaCollaboration c;
        c.queueLocalFlowUpdate = [this](const SavedFlow &f, bool speech) { flowUpdates.append({f, speech}); };
        c.queueDelta = [this](const QString &id, const std::optional<QString> &owner,
                              const std::optional<QString> &path, int row, int col, const QString &text,
                              std::optional<qint64> rev, QList<int> shape) {
            deltas.append({id, owner, path, row, col, text, rev, shape});
        };
        c.noteLocalTyping = [this](int row, int col, const QString &tab, const QString &mode) {
            typing.append({row, col, tab, mode, true});
        };
        c.sendCursor = [this](std::optional<int> row, std::optional<int> col, const QString &tab,
                              const QString &mode, bool t) { cursors.append({row, col, tab, mode, t}); };
        return c;
    }
};

struct Fixture {
    Workspace ws;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<FlowWorkAreaModel> model;

    explicit Fixture(bool shared = false)
    {
        if (shared)
            ws.share();
        model = std::make_unique<FlowWorkAreaModel>(ws.host(), ws.collaboration(), clock, 0.55);
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<qs::CellIndex>)

class TestWorkArea : public QObject {
    Q_OBJECT
private slots:
    // Typing reaches the flow once the grid has been quiet for 0.25 s, never
    // per keystroke, and an unchanged grid writes nothing.
    void gridEditsReachTheFlowOnceAfterAPause()
    {
        Fixture f;
        f.ws.flow.lastModified = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
        const QDateTime before = f.ws.flow.lastModified;
        f.model->editCell(0, 0, QStringLiteral("x"));
        QVERIFY(f.ws.unsaved);
        QCOMPARE(f.ws.status, SaveStatus::Unsaved);
        f.clock->advance(0.1);
        f.model->editCell(0, 0, QStringLiteral("xy"));
        f.clock->advance(0.24);
        QCOMPARE(f.ws.flowDataWrites, 0);
        f.clock->advance(0.01);
        QCOMPARE(f.ws.flowDataWrites, 1);
        QCOMPARE(f.ws.lastModifiedWrites, 1);
        QCOMPARE(f.ws.flow.flowData[0][0], QStringLiteral("xy"));
        QVERIFY(f.ws.flow.lastModified != before);
        QCOMPARE(f.ws.dirtyWrites, 1); // marked once, not per edit

        // The flow's own write coming back changes nothing.
        f.model->flowDataChanged();
        f.model->syncGridToFlow();
        f.clock->advance(1);
        QCOMPARE(f.ws.flowDataWrites, 1);
        QCOMPARE(f.ws.lastModifiedWrites, 1);

        // Leaving the screen with a pending copy writes it at once.
        f.model->editCell(1, 1, QStringLiteral("late"));
        QVERIFY(f.model->hasPendingGridSync());
        f.model->flushGridToFlowForSave();
        QVERIFY(!f.model->hasPendingGridSync());
        QCOMPARE(f.ws.flow.flowData[1][1], QStringLiteral("late"));
        QCOMPARE(f.ws.flowDataWrites, 2);
    }

    // Another user's write reaches the grid without being marked as ours or
    // sent back, whichever way it arrives.
    void remoteWritesAreNotEchoed_data()
    {
        QTest::addColumn<bool>("underFlag");
        QTest::newRow("workspace applying a remote update") << true;
        QTest::newRow("flow data changed from outside") << false;
    }
    void remoteWritesAreNotEchoed()
    {
        QFETCH(bool, underFlag);
        Fixture f(true);
        f.ws.applyingRemote = underFlag;
        f.ws.flow.flowData[0][1] = QStringLiteral("remote");
        f.ws.flow.flowData.append({QStringLiteral("new row")});
        f.model->flowDataChanged();
        // A cell change reported while the workspace applies a remote update
        // is that update showing, not the user typing.
        if (underFlag)
            f.model->onCellChanged(0, 1, QStringLiteral("remote"));
        f.ws.applyingRemote = false;
        f.clock->advance(1);

        QCOMPARE(f.model->grid(), f.ws.flow.flowData);
        QCOMPARE(f.ws.dirtyWrites, 0);
        QVERIFY(!f.ws.unsaved);
        QCOMPARE(f.ws.structuralEdits, 0);
        QCOMPARE(f.ws.collaborativeEdits, 0);
        QCOMPARE(f.ws.flowUpdates.size(), 0);
        QCOMPARE(f.ws.deltas.size(), 0);
        QCOMPARE(f.ws.nearbyEdits.size(), 0);
        QCOMPARE(f.ws.flowDataWrites, 0);
    }

    // A workspace that takes the grid cell by cell and reports each write:
    // the copy lands whole, never cut short by its own reports.
    void cellByCellWorkspaceGetsTheWholeGrid()
    {
        Fixture f;
        FlowWorkAreaModel *model = f.model.get();
        FlowWorkAreaHost host = f.ws.host();
        host.writeFlowData = [&f, &model](const FlowGrid &grid) {
            for (int r = 0; r < grid.size(); ++r) {
                for (int c = 0; c < grid[r].size(); ++c) {
                    while (f.ws.flow.flowData.size() <= r)
                        f.ws.flow.flowData.append(QStringList());
                    QStringList &cells = f.ws.flow.flowData[r];
                    while (cells.size() <= c)
                        cells.append(QString());
                    if (cells[c] == grid[r][c])
                        continue;
                    cells[c] = grid[r][c];
                    model->flowDataChanged();
                }
            }
        };
        f.model = std::make_unique<FlowWorkAreaModel>(host, f.ws.collaboration(), f.clock, 0.55);
        model = f.model.get();
        model->editCell(0, 0, QStringLiteral("one"));
        model->editCell(1, 2, QStringLiteral("two"));
        model->editCell(2, 1, QStringLiteral("three"));
        f.clock->advance(0.25);
        QCOMPARE(f.ws.flow.flowData, model->grid());
        QCOMPARE(model->grid()[1][2], QStringLiteral("two"));
        QCOMPARE(model->grid()[2][1], QStringLiteral("three"));
    }

    // A write of the flow's cells from outside keeps a local edit that was
    // still waiting for its delayed copy.
    void outsideWriteKeepsPendingLocalEdits()
    {
        Fixture f(true);
        f.model->editCell(0, 0, QStringLiteral("mine"));
        f.model->editCell(2, 0, QStringLiteral("my new row"));
        f.model->editCell(1, 2, QStringLiteral("typed"));
        QVERIFY(f.model->hasPendingGridSync());
        f.ws.applyingRemote = true;
        f.ws.flow.flowData[1][0] = QStringLiteral("theirs");
        f.ws.flow.flowData[0][1] = QStringLiteral("theirs too");
        f.model->flowDataChanged();
        f.ws.applyingRemote = false;

        const FlowGrid &g = f.model->grid();
        QCOMPARE(g[0][0], QStringLiteral("mine"));
        QCOMPARE(g[0][1], QStringLiteral("theirs too"));
        QCOMPARE(g[1][0], QStringLiteral("theirs"));
        QCOMPARE(g[1][2], QStringLiteral("typed"));
        QCOMPARE(g.size(), 3);
        f.clock->advance(0.25);
        QCOMPARE(f.ws.flow.flowData, g);
    }

    // The grid inserts a column into the working grid and writes the whole
    // result into the flow: an edit still waiting for its copy moves with
    // its column instead of being written back at its old position.
    void columnChangeFromTheGridIsTakenWhole()
    {
        Fixture f;
        f.model->editCell(0, 2, QStringLiteral("X"));
        FlowGrid inserted = f.model->grid();
        for (QStringList &row : inserted)
            row.insert(1, QString());
        f.ws.flow.flowData = inserted;
        f.model->flowDataChanged();
        QCOMPARE(f.model->grid(), inserted);
        QCOMPARE(f.model->grid()[0], (QStringList{"a", "", "b", "X"}));
    }

    void sharedFlowStructureAndText()
    {
        Fixture f(true);
        // A new row: structural, collaborative, in the flow at once, one
        // whole-flow update without the speech document.
        f.model->editCell(2, 0, QStringLiteral("new"));
        QCOMPARE(f.ws.structuralEdits, 1);
        QCOMPARE(f.ws.collaborativeEdits, 1);
        QCOMPARE(f.ws.flowDataWrites, 1);
        QCOMPARE(f.ws.flowUpdates.size(), 1);
        QCOMPARE(f.ws.flowUpdates[0].first.flowData.size(), 3);
        QCOMPARE(f.ws.flowUpdates[0].second, false);
        f.clock->advance(1);
        QCOMPARE(f.ws.flowUpdates.size(), 1);

        // Text alone: a collaborative edit and a delta, no whole-flow update.
        f.model->editCell(0, 0, QStringLiteral("text"));
        QCOMPARE(f.ws.collaborativeEdits, 2);
        QCOMPARE(f.ws.structuralEdits, 1);
        QCOMPARE(f.ws.flowUpdates.size(), 1);

        // Every row one cell wider: structural, still no whole-flow update.
        FlowGrid wider = f.model->grid();
        for (QStringList &row : wider)
            row.append(QString());
        f.model->setGrid(wider);
        QCOMPARE(f.ws.structuralEdits, 2);
        QCOMPARE(f.ws.flowUpdates.size(), 1);
    }

    // A cell delta carries the routing of the flow and the shape of the grid
    // the user typed into, which the flow's delayed copy does not have yet.
    void cellDeltaCarriesWorkingGridShape()
    {
        Fixture f(true);
        f.model->myRole = CollabRole::Editor;
        f.model->editCell(0, 4, QStringLiteral("wide"));
        QCOMPARE(f.ws.flow.flowData[0].size(), 3); // not copied yet
        QCOMPARE(f.ws.deltas.size(), 1);
        const Delta &d = f.ws.deltas[0];
        QCOMPARE(d.flowId, f.ws.flow.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(d.ownerId, std::optional<QString>(QStringLiteral("owner-1")));
        QVERIFY(d.flowPath && d.flowPath->startsWith(QStringLiteral("flow_users/owner-1/flows/")));
        QCOMPARE(d.row, 0);
        QCOMPARE(d.col, 4);
        QCOMPARE(d.text, QStringLiteral("wide"));
        QCOMPARE(d.rev, std::optional<qint64>(7));
        QCOMPARE(d.shape, (QList<int>{5, 3}));
        QCOMPARE(f.ws.typing.size(), 1);
        QCOMPARE(f.ws.typing[0].tab, QStringLiteral("flow"));
        QCOMPARE(f.ws.typing[0].mode, QStringLiteral("editing"));
        QCOMPARE(f.ws.nearbyEdits.size(), 1);

        // A private flow sends nothing but still reaches the nearby hook.
        Fixture solo;
        solo.model->editCell(1, 1, QStringLiteral("solo"));
        QCOMPARE(solo.ws.deltas.size(), 0);
        QCOMPARE(solo.ws.typing.size(), 0);
        QCOMPARE(solo.ws.nearbyEdits, (QList<std::tuple<int, int, QString>>{{1, 1, QStringLiteral("solo")}}));
    }

    void nearbyGuestEditsAndRenames()
    {
        Fixture f;
        f.model->setNearbyGuestMode(true);
        f.ws.status = SaveStatus::Saved;
        f.model->editCell(0, 0, QStringLiteral("guest"));
        QVERIFY(!f.ws.unsaved);
        QCOMPARE(f.ws.status, SaveStatus::Nearby);
        f.model->setSegments({QStringLiteral("X"), QStringLiteral("Y")});
        QCOMPARE(f.ws.structuralEdits, 0);
        QCOMPARE(f.ws.status, SaveStatus::Nearby);
        f.model->renameFlow(QStringLiteral("Renamed"));
        QVERIFY(f.ws.unsaved);
        QCOMPARE(f.ws.status, SaveStatus::Unsaved);

        // Renaming a shared flow sends the flow with the grid it shows.
        Fixture s(true);
        s.model->editCell(0, 0, QStringLiteral("pending"));
        s.model->renameFlow(QStringLiteral("New name"));
        QCOMPARE(s.ws.flowUpdates.size(), 1);
        QCOMPARE(s.ws.flowUpdates[0].first.name, QStringLiteral("New name"));
        QCOMPARE(s.ws.flowUpdates[0].first.flowData[0][0], QStringLiteral("pending"));
        QCOMPARE(s.ws.structuralEdits, 0);
    }

    void segmentsCarryDurationsByName_data()
    {
        QTest::addColumn<QStringList>("oldNames");
        QTest::addColumn<QList<qint64>>("oldDurations");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<QList<qint64>>("expectedDurations");
        const QStringList abc{"A", "B", "C"};
        QTest::newRow("renamed column gets 240") << abc << QList<qint64>{300, 180, 240} << QStringList{"A", "X", "C"}
                                                 << QStringList{"A", "X", "C"} << QList<qint64>{300, 240, 240};
        QTest::newRow("swap keeps times") << abc << QList<qint64>{300, 180, 240} << QStringList{"B", "A", "C"}
                                          << QStringList{"B", "A", "C"} << QList<qint64>{180, 300, 240};
        QTest::newRow("clamped") << QStringList{"A", "B"} << QList<qint64>{10, 5000} << QStringList{"A", "B", "C"}
                                 << QStringList{"A", "B", "C"} << QList<qint64>{15, 3600, 240};
        QTest::newRow("first duplicate wins") << QStringList{"A", "A"} << QList<qint64>{100, 200}
                                              << QStringList{"A", "A", "B"} << QStringList{"A", "A", "B"}
                                              << QList<qint64>{100, 100, 240};
        QStringList twenty;
        for (int i = 0; i < 20; ++i)
            twenty.append(QString::number(i));
        QTest::newRow("at most 16") << abc << QList<qint64>{} << twenty << twenty.mid(0, 16) << QList<qint64>{};
        QTest::newRow("empty list ignored") << abc << QList<qint64>{1, 2, 3} << QStringList{} << abc
                                            << QList<qint64>{1, 2, 3};
    }
    void segmentsCarryDurationsByName()
    {
        QFETCH(QStringList, oldNames);
        QFETCH(QList<qint64>, oldDurations);
        QFETCH(QStringList, written);
        QFETCH(QStringList, expectedNames);
        QFETCH(QList<qint64>, expectedDurations);
        Fixture f;
        f.ws.flow.customSegments = oldNames;
        if (!oldDurations.isEmpty())
            f.ws.flow.customDurations = oldDurations;
        f.model->setSegments(written);
        QCOMPARE(f.model->segments(), expectedNames);
        QCOMPARE(f.ws.flow.customDurations.value_or(QList<qint64>{}), expectedDurations);
    }

    void segmentsFallBackToTheFormat()
    {
        Fixture f;
        QCOMPARE(f.model->segments(), (QStringList{"1AC", "1NC", "2AC"}));
        f.ws.flow.customSegments = QStringList{};
        QCOMPARE(f.model->segments(), (QStringList{"1AC", "1NC", "2AC"}));
        // Built-in names are the old names when durations are carried over.
        f.ws.flow.customDurations = QList<qint64>{60, 120, 180};
        f.model->setSegments({"2AC", "1AC"});
        QCOMPARE(*f.ws.flow.customDurations, (QList<qint64>{180, 60}));
        QCOMPARE(f.ws.structuralEdits, 1);
    }

    void saveFlushesThenSaves()
    {
        Fixture f;
        f.model->editCell(0, 0, QStringLiteral("unsynced"));
        f.model->handleSave();
        QCOMPARE(f.ws.editorFlushes, 1);
        QCOMPARE(f.ws.flow.flowData[0][0], QStringLiteral("unsynced"));
        QCOMPARE(f.ws.saves, 1);
        QVERIFY(!f.model->hasPendingGridSync());
    }

    // The flow is saved only after the speech draft was captured; a failed
    // capture still saves the rest but leaves the flow unsaved with a warning.
    void saveWaitsForTheSpeechDraft_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("staysUnsaved");
        QTest::newRow("captured") << int(SpeechDraftCaptureOutcome::Captured) << false;
        QTest::newRow("failed") << int(SpeechDraftCaptureOutcome::Failed) << true;
    }
    void saveWaitsForTheSpeechDraft()
    {
        QFETCH(int, outcome);
        QFETCH(bool, staysUnsaved);
        Fixture f;
        f.ws.draftPending = true;
        f.ws.captureOutcome = SpeechDraftCaptureOutcome(outcome);
        f.ws.unsaved = true;
        f.ws.status = SaveStatus::Unsaved;
        f.model->handleSave();
        QCOMPARE(f.ws.saves, 0);
        emit f.ws.captureGate.released();
        QVERIFY(waitUntil([&] { return f.ws.saves == 1; }));
        QCOMPARE(f.ws.savesWhenCaptureFinished, 0);
        QCOMPARE(f.ws.unsaved, staysUnsaved);
        QCOMPARE(f.ws.status, staysUnsaved ? SaveStatus::Unsaved : SaveStatus::Saved);
        QCOMPARE(f.model->saveWarning().has_value(), staysUnsaved);
    }

    void saveShortcut()
    {
        Fixture f;
        f.model->handleSaveShortcut();
        QCOMPARE(f.ws.caseDocFlushes, 1);
        QCOMPARE(f.ws.saves, 1);
        f.model->setNearbyGuestMode(true);
        f.model->handleSaveShortcut();
        QCOMPARE(f.ws.caseDocFlushes, 1); // a guest never touches the documents
        QCOMPARE(f.ws.saves, 2);
    }

    void docPaneMounted_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("mounted");
        QTest::newRow("flow tab") << false << true << "Ziri" << false;
        QTest::newRow("docs tab") << false << true << "Docs" << true;
        QTest::newRow("split") << true << true << "Ziri" << true;
        QTest::newRow("split unsupported, flow tab") << true << false << "Ziri" << false;
        QTest::newRow("split unsupported, docs tab") << true << false << "Docs" << true;
    }
    void docPaneMounted()
    {
        QFETCH(bool, split);
        QFETCH(bool, supported);
        QFETCH(QString, tab);
        QFETCH(bool, mounted);
        Fixture f;
        f.model->responsiveLayout.splitSupported = supported;
        f.model->setSplitView(split);
        f.model->setActiveTab(tab);
        QCOMPARE(f.model->docPaneIsMounted(), mounted);
        QCOMPARE(f.model->showsFormatBarRow(), (split && supported) || tab == "Ziri");
    }

    void findMatchesVisibleTextInReadingOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<CellIndex>>("matches");
        QTest::newRow("case ignored") << "aff" << QList<CellIndex>{{0, 0}, {0, 2}, {1, 0}};
        QTest::newRow("trimmed") << "  aff\n" << QList<CellIndex>{{0, 0}, {0, 2}, {1, 0}};
        QTest::newRow("accents count") << "resume" << QList<CellIndex>{{1, 2}};
        QTest::newRow("canonical equivalence") << QString::fromUtf8("re\u0301sume\u0301") << QList<CellIndex>{{1, 1}};
        QTest::newRow("rtf by visible text") << "card" << QList<CellIndex>{{0, 1}};
        QTest::newRow("not by control words") << "fonttbl" << QList<CellIndex>{};
        QTest::newRow("blank") << "  \n" << QList<CellIndex>{};
    }
    void findMatchesVisibleTextInReadingOrder()
    {
        QFETCH(QString, query);
        QFETCH(QList<CellIndex>, matches);
        Fixture f;
        f.ws.flow.flowData = {
            {QStringLiteral("AFF aff"), QStringLiteral("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Card 1}"),
             QStringLiteral("Aff")},
            {QStringLiteral("aff"), QString::fromUtf8("r\u00e9sum\u00e9"), QStringLiteral("resume")}};
        f.model->flowDataChanged();
        f.model->handleFindShortcut();
        f.model->setGridFindQuery(query);
        QCOMPARE(f.model->gridFindMatches(), matches);
        QVERIFY(f.model->showGridFind());
        QCOMPARE(f.model->gridFindIndex(), 0);
    }

    void findSteppingAndFollowingTheGrid()
    {
        Fixture f;
        FlowGrid grid;
        for (int r = 0; r < 6; ++r)
            grid.append({QStringLiteral("x")});
        f.model->setGrid(grid);
        f.model->handleFindShortcut();
        f.model->setGridFindQuery(QStringLiteral("x"));
        QCOMPARE(f.model->gridFindMatches().size(), 6);
        f.model->stepGridFind(-1);
        QCOMPARE(f.model->gridFindIndex(), 5);
        f.model->stepGridFind(+1);
        QCOMPARE(f.model->gridFindIndex(), 0);
        f.model->stepGridFind(-1);

        // Edits coalesce into one recompute 0.25 s after the last; the
        // position is kept within the new matches.
        int recomputes = 0;
        connect(f.model.get(), &FlowWorkAreaModel::findChanged, this, [&] { ++recomputes; });
        for (int r = 3; r < 6; ++r) {
            f.model->editCell(r, 0, QStringLiteral("y"));
            f.clock->advance(0.1);
        }
        QCOMPARE(recomputes, 0);
        f.clock->advance(0.15);
        QCOMPARE(recomputes, 1);
        QCOMPARE(f.model->gridFindMatches().size(), 3);
        QCOMPARE(f.model->gridFindIndex(), 2);
        QCOMPARE(f.model->currentGridFindMatch(), std::optional<CellIndex>(CellIndex{2, 0}));

        // Closed: no recompute, and reopening starts empty.
        f.model->closeGridFind();
        recomputes = 0;
        f.model->editCell(0, 0, QStringLiteral("z"));
        f.clock->advance(1);
        QCOMPARE(recomputes, 0);
        f.model->handleFindShortcut();
        QVERIFY(f.model->gridFindQuery().isEmpty());
        QVERIFY(f.model->gridFindMatches().isEmpty());
        QCOMPARE(f.model->currentGridFindMatch(), std::nullopt);
    }

    void findShortcutChoosesTheSide_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("textView");
        QTest::addColumn<bool>("documentFind");
        using K = FlowWorkAreaModel::TextViewKind;
        QTest::newRow("docs tab") << false << true << "Docs" << int(K::None) << true;
        QTest::newRow("flow tab") << false << true << "Ziri" << int(K::SpeechDocument) << false;
        QTest::newRow("split, speech focused") << true << true << "Ziri" << int(K::SpeechDocument) << true;
        QTest::newRow("split, cell focused") << true << true << "Docs" << int(K::Cell) << false;
        QTest::newRow("split, nothing focused") << true << true << "Docs" << int(K::None) << false;
        QTest::newRow("split unsupported") << true << false << "Docs" << int(K::Cell) << true;
    }
    void findShortcutChoosesTheSide()
    {
        QFETCH(bool, split);
        QFETCH(bool, supported);
        QFETCH(QString, tab);
        QFETCH(int, textView);
        QFETCH(bool, documentFind);
        Fixture f;
        f.model->responsiveLayout.splitSupported = supported;
        f.model->setActiveTab(tab);
        f.model->setSplitView(split);
        f.model->setActiveTextView(FlowWorkAreaModel::TextViewKind(textView));
        f.model->handleFindShortcut();
        QCOMPARE(f.model->docFindRequest(), documentFind ? 1 : 0);
        QCOMPARE(f.model->showGridFind(), !documentFind);
    }

    void tabAndSplitShortcutsReportTheCursor()
    {
        Fixture f(true);
        f.model->myRole = CollabRole::Viewer;
        f.model->responsiveLayout.splitSupported = true;
        f.model->setSplitView(true);
        f.model->toggleTabShortcut(); // leaves split and goes to Docs in one step
        QVERIFY(!f.model->isSplitView());
        QCOMPARE(f.model->activeTab(), QStringLiteral("Docs"));
        f.model->toggleSplitShortcut(); // split on from Docs reports "flow"
        f.model->toggleSplitShortcut(); // off again on Docs reports "speech"
        f.model->setActiveTab(QStringLiteral("Ziri"));
        QStringList tabs;
        for (const Cursor &c : f.ws.cursors) {
            QVERIFY(!c.row && !c.col && !c.typing);
            QCOMPARE(c.mode, QStringLiteral("viewing"));
            tabs.append(c.tab);
        }
        QCOMPARE(tabs, (QStringList{"flow", "flow", "speech", "flow", "speech", "flow"}));

        // Split off forgets a speech-document target; a cell target stays.
        f.model->setSplitView(true);
        f.model->setActiveTextView(FlowWorkAreaModel::TextViewKind::SpeechDocument);
        f.model->setSplitView(false);
        QCOMPARE(f.model->activeTextView(), FlowWorkAreaModel::TextViewKind::None);
        f.model->setSplitView(true);
        f.model->setActiveTextView(FlowWorkAreaModel::TextViewKind::Cell);
        f.model->setSplitView(false);
        QCOMPARE(f.model->activeTextView(), FlowWorkAreaModel::TextViewKind::Cell);
    }

    void formattingAllowed_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("guest");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("textView");
        QTest::addColumn<bool>("allowed");
        using K = FlowWorkAreaModel::TextViewKind;
        QTest::newRow("private, any role") << false << int(CollabRole::Viewer) << false << false << int(K::None) << true;
        QTest::newRow("shared viewer") << true << int(CollabRole::Viewer) << false << false << int(K::Cell) << false;
        QTest::newRow("shared commenter") << true << int(CollabRole::Commenter) << false << false << int(K::Cell)
                                          << false;
        QTest::newRow("shared editor") << true << int(CollabRole::Editor) << false << false << int(K::None) << true;
        QTest::newRow("guest not ready") << false << int(CollabRole::Owner) << true << false << int(K::Cell) << false;
        QTest::newRow("guest in a cell") << false << int(CollabRole::Owner) << true << true << int(K::Cell) << true;
        QTest::newRow("guest in the speech") << false << int(CollabRole::Owner) << true << true
                                             << int(K::SpeechDocument) << false;
    }
    void formattingAllowed()
    {
        QFETCH(bool, shared);
        QFETCH(int, role);
        QFETCH(bool, guest);
        QFETCH(bool, ready);
        QFETCH(int, textView);
        QFETCH(bool, allowed);
        Fixture f(shared);
        f.model->myRole = CollabRole(role);
        f.model->setNearbyGuestMode(guest);
        f.model->nearbyGuestReady = ready;
        f.model->setActiveTextView(FlowWorkAreaModel::TextViewKind(textView));
        QCOMPARE(f.model->formattingAllowed(), allowed);
    }

    void nearbyStateChanges()
    {
        Fixture f;
        f.model->toggleSelectionMode();
        f.model->selectedCells = {{0, 0}};
        f.model->toggleSelectionMode();
        QVERIFY(f.model->selectedCells.isEmpty());

        // A cloud document is recorded and saved with the workspace's own
        // save (the editors are not flushed again)...
        FlowCloudBinding binding;
        binding.remoteID = QStringLiteral("doc-1");
        f.model->cloudDocumentCreated(binding);
        QCOMPARE(f.ws.storedBindings.size(), 1);
        QCOMPARE(f.ws.saves, 1);
        QCOMPARE(f.ws.editorFlushes, 0);
        QCOMPARE(f.model->cloudDocumentBinding, std::optional<FlowCloudBinding>(binding));

        // ...but not while a nearby session runs, which also closes the sheet.
        f.model->setShowCloudDocumentSheet(true);
        f.model->setNearbySessionActive(true);
        QVERIFY(!f.model->showCloudDocumentSheet);
        binding.remoteID = QStringLiteral("doc-2");
        f.model->cloudDocumentCreated(binding);
        QCOMPARE(f.ws.storedBindings.size(), 1);
        QCOMPARE(f.ws.saves, 1);

        f.model->setActiveTextView(FlowWorkAreaModel::TextViewKind::Cell);
        int resigns = 0;
        connect(f.model.get(), &FlowWorkAreaModel::resignTextFocusRequested, this, [&] { ++resigns; });
        f.model->setNearbyGuestMode(true);
        QCOMPARE(resigns, 1);
        QCOMPARE(f.model->activeTextView(), FlowWorkAreaModel::TextViewKind::None);
        QVERIFY(!f.model->canModifyStructure());
        QVERIFY(!f.model->canEditCells());
        f.model->nearbyGuestReady = true;
        QVERIFY(f.model->canEditCells());

        f.model->openOfflineShare(true, QStringLiteral("ABC123"));
        QVERIFY(f.model->showShareModal);
        QCOMPARE(f.model->shareModalOfflineAction, FlowWorkAreaModel::OfflineShareAction::Join);
        QCOMPARE(f.model->shareModalOfflineCode, QStringLiteral("ABC123"));
        f.model->openOfflineShare(false, std::nullopt);
        QCOMPARE(f.model->shareModalOfflineAction, FlowWorkAreaModel::OfflineShareAction::Share);
        QVERIFY(f.model->shareModalOfflineCode.isEmpty());
        QCOMPARE(f.model->shareModalInitialMode, FlowWorkAreaModel::ShareConnectionMode::Offline);
    }
};

QTEST_MAIN(TestWorkArea)
#include "tst_workarea.moc"
