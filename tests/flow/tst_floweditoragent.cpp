#include "EditorServiceStandIn.h"
#include "ManualScheduler.h"

#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowEditorModel.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/RtfPlainText.h"
#include "platform/RtfCodec.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow fourColumnFlow(int rows)
{
    SavedFlow flow;
    flow.name = QStringLiteral("Round 2");
    flow.customSegments = QStringList{QStringLiteral("1AC"), QStringLiteral("1NC"), QStringLiteral("2AC"),
                                      QStringLiteral("2NC")};
    for (int i = 0; i < rows; ++i)
        flow.flowData.append(QStringList(4));
    return flow;
}

FlowCellEdit setEdit(const QString &id, int row, int col, const QString &content,
                     std::optional<QString> oldContent = std::nullopt)
{
    return {id, FlowCellEdit::Op::Set, row, col, content, std::move(oldContent)};
}

FlowCellEdit appendEdit(const QString &id, int row, int col, const QString &content)
{
    return {id, FlowCellEdit::Op::Append, row, col, content, std::nullopt};
}

} // namespace

// The AI panel's side of the bridge, played by the test: it reads the flow,
// applies a batch and undoes it through the callbacks the editor installed.
class FlowEditorAgentTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_services = ServiceStandIn{};
        m_scheduler = std::make_shared<ManualScheduler>();
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
    }
    void cleanup()
    {
        m_model.reset();
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_home.reset();
    }

    void contextReadsTheFlowAsShown()
    {
        open(fourColumnFlow(2));
        bool flushed = false;
        m_model->flushGridEdits = [&] { flushed = true; };
        m_model->selectedCells = {CellIndex{1, 2}, CellIndex{0, 0}, CellIndex{9, 0}};
        const std::optional<QSAIFlowContext> context = m_model->agentBridge.readContext();
        QVERIFY(flushed);
        QVERIFY(context);
        QCOMPARE(*context->flowId, m_model->editableFlow().id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(context->segments.size(), 4);
        QCOMPARE(context->selectedCells.size(), 3);
        QCOMPARE(context->selectedCells[0].row, 0); // reading order
        QCOMPARE(context->selectedCells[2].row, 9);
        QCOMPARE(context->selectedCells[2].content, QString()); // a cell beyond the grid reads empty
        QVERIFY(!context->readingScopeRows);
    }

    void applyThenUndoByCellKey()
    {
        open(fourColumnFlow(3));
        FlowEditBatch batch{QStringLiteral("b1"),
                            {setEdit(QStringLiteral("e1"), 0, 1, QStringLiteral("x")),
                             appendEdit(QStringLiteral("e2"), 0, 1, QStringLiteral("y")),
                             setEdit(QStringLiteral("e3"), 2, 3, QStringLiteral("z"))},
                            0,
                            QString()};
        const FlowAgentBridge::ApplyResult applied = m_model->agentBridge.applyBatchImpl(batch);
        QCOMPARE(applied.states.value(QStringLiteral("e2")), FlowEditState::Applied);
        QCOMPARE(m_model->editableFlow().flowData[0][1], QStringLiteral("x\ny"));
        QCOMPARE(applied.toolPayload.value(QStringLiteral("status")).toString(), QStringLiteral("applied"));
        QCOMPARE(applied.toolPayload.value(QStringLiteral("applied")).toInt(), 3);
        QVERIFY(m_model->hasUnsavedChanges());
        QCOMPARE(m_model->saveStatus(), SaveStatus::Unsaved);
        QCOMPARE(m_model->structuralEditEpoch(), 0); // same shape
        QVERIFY(applied.undo);

        // The user rewrites one of the cells; undo leaves it and restores the other.
        m_model->setCell(2, 3, QStringLiteral("user's own"));
        const QHash<QString, FlowEditState> undone = m_model->agentBridge.undoBatchImpl(*applied.undo);
        QCOMPARE(undone.value(QStringLiteral("0:1")), FlowEditState::Undone);
        QCOMPARE(undone.value(QStringLiteral("2:3")), FlowEditState::SkippedConflict);
        QVERIFY(!undone.contains(QStringLiteral("e1"))); // keyed by cell, not by edit
        QCOMPARE(m_model->editableFlow().flowData[0][1], QString()); // back to the empty cell
        QCOMPARE(m_model->editableFlow().flowData[2][3], QStringLiteral("user's own"));
    }

    void editsTheAgentMayNotMake_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QVariant>("oldContent");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("state");
        const QString agent = QStringLiteral("agent");
        QTest::newRow("row 5000") << 5000 << 0 << QVariant() << agent << int(FlowEditState::SkippedConflict);
        QTest::newRow("column 16") << 0 << 16 << QVariant() << agent << int(FlowEditState::SkippedConflict);
        QTest::newRow("beyond the flow's columns")
            << 0 << 4 << QVariant() << agent << int(FlowEditState::SkippedConflict);
        QTest::newRow("negative row") << -1 << 0 << QVariant() << agent << int(FlowEditState::SkippedConflict);
        QTest::newRow("focused cell") << 1 << 1 << QVariant() << agent << int(FlowEditState::SkippedFocused);
        QTest::newRow("cell changed since the agent read it")
            << 0 << 0 << QVariant(QStringLiteral("what it saw")) << agent << int(FlowEditState::SkippedConflict);
        QTest::newRow("over the 1 MiB cell cap")
            << 1 << 0 << QVariant() << QString(1048577, QLatin1Char('x')) << int(FlowEditState::SkippedConflict);
    }
    void editsTheAgentMayNotMake()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QVariant, oldContent);
        QFETCH(QString, content);
        SavedFlow flow = fourColumnFlow(2);
        flow.flowData[0][0] = QStringLiteral("newer text");
        open(flow);
        m_model->focusedCell = CellIndex{1, 1};
        const auto old = oldContent.isValid() ? std::optional<QString>(oldContent.toString()) : std::nullopt;
        const FlowAgentBridge::ApplyResult result = m_model->agentBridge.applyBatchImpl(
            {QStringLiteral("b"), {setEdit(QStringLiteral("e"), row, col, content, old)}, 0, {}});
        QTEST(int(result.states.value(QStringLiteral("e"))), "state");
        QCOMPARE(result.toolPayload.value(QStringLiteral("status")).toString(), QStringLiteral("nothing_applied"));
        QVERIFY(!result.undo);
        QCOMPARE(m_model->editableFlow().flowData, flow.flowData);
        QVERIFY(!m_model->hasUnsavedChanges());
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saved);
    }

    void matchingOldContentIsWritten()
    {
        SavedFlow flow = fourColumnFlow(1);
        flow.flowData[0][0] = QStringLiteral("as read");
        open(flow);
        m_model->focusedCell = CellIndex{0, 3};
        const FlowAgentBridge::ApplyResult result = m_model->agentBridge.applyBatchImpl(
            {QStringLiteral("b"),
             {setEdit(QStringLiteral("e"), 0, 0, QStringLiteral("rewritten"), QStringLiteral("as read")),
              setEdit(QStringLiteral("f"), 0, 3, QStringLiteral("into the focused cell"))},
             0,
             {}});
        QCOMPARE(m_model->editableFlow().flowData[0][0], QStringLiteral("rewritten"));
        QCOMPARE(result.toolPayload.value(QStringLiteral("skipped_focused")).toInt(), 1);
        QVERIFY(result.toolPayload.contains(QStringLiteral("note")));
        QCOMPARE(result.toolPayload.value(QStringLiteral("states")).toMap().value(QStringLiteral("f")).toString(),
                 QStringLiteral("skippedFocused"));
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("nearby");
        QTest::addColumn<QString>("error");
        QTest::newRow("nearby session") << true
                                        << QStringLiteral("AI editing is unavailable during a nearby Bluetooth session");
        QTest::newRow("viewer of a shared flow") << false
                                                 << QStringLiteral("your collaboration role cannot edit this flow");
    }
    void refusals()
    {
        QFETCH(bool, nearby);
        SavedFlow flow = fourColumnFlow(2);
        if (!nearby)
            flow.accessType = QStringLiteral("shared");
        open(flow);
        if (nearby)
            NearbyFlowSessionManager::shared().setStateForTesting(
                NearbyFlowRole::Host, NearbyFlowPhase::Connected, m_model->activeFlowSessionToken, flow.id);
        else
            m_services.canEdit = false;
        const FlowAgentBridge::ApplyResult result = m_model->agentBridge.applyBatchImpl(
            {QStringLiteral("b"), {setEdit(QStringLiteral("e"), 0, 0, QStringLiteral("x"))}, 3, {}});
        QCOMPARE(result.states.value(QStringLiteral("e")), FlowEditState::SkippedConflict);
        QTEST(result.toolPayload.value(QStringLiteral("error")).toString(), "error");
        QCOMPARE(m_model->editableFlow().flowData, flow.flowData);

        FlowEditUndoRecord record{QStringLiteral("b"), 2, 2, {{0, 0, QString(), QStringLiteral("x"), QStringLiteral("e")}}};
        const auto undone = m_model->agentBridge.undoBatchImpl(record);
        QCOMPARE(undone.value(QStringLiteral("0:0")), FlowEditState::SkippedConflict);
        m_model->insertAIContent(0, 0, QStringLiteral("x"));
        QCOMPARE(m_model->editableFlow().flowData, flow.flowData);
        QVERIFY(m_services.sentDeltas.isEmpty());
    }

    void sharedFlowSendsCellsAndKeepsAddedRowsOnUndo()
    {
        SavedFlow flow = fourColumnFlow(2);
        flow.accessType = QStringLiteral("shared");
        open(flow);
        const FlowAgentBridge::ApplyResult applied = m_model->agentBridge.applyBatchImpl(
            {QStringLiteral("b"),
             {setEdit(QStringLiteral("e1"), 3, 0, QStringLiteral("new row")),
              setEdit(QStringLiteral("e2"), 0, 2, QStringLiteral("top"))},
             80, // more than one reply may add
             {}});
        QCOMPARE(m_model->editableFlow().flowData.size(), 52);
        QCOMPARE(m_model->editableFlow().flowData[51].size(), 4);
        QCOMPARE(m_model->structuralEditEpoch(), 1);
        QCOMPARE(m_services.structuralUpdates, 1);
        QCOMPARE(m_services.sentDeltas,
                 (QList<ServiceStandIn::SentDelta>{{3, 0, QStringLiteral("new row")}, {0, 2, QStringLiteral("top")}}));
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saving); // the debounced check is scheduled
        QCOMPARE(applied.undo->priorRowCount, 2);
        QCOMPARE(applied.undo->postApplyRowCount, 52);

        m_services.sentDeltas.clear();
        m_model->agentBridge.undoBatchImpl(*applied.undo);
        QCOMPARE(m_model->editableFlow().flowData.size(), 52); // rows the batch added stay
        QCOMPARE(m_model->editableFlow().flowData[3][0], QString());
        QCOMPARE(m_services.sentDeltas.size(), 2);
        m_services.connectedAndJoined = true;
        m_scheduler->advance(1.0);
        QCOMPARE(m_services.queuedUpdates, 0); // cell deltas carried it; no whole-flow update
        QCOMPARE(m_services.structuralUpdates, 1);
    }

    void insertAIContent()
    {
        SavedFlow flow = fourColumnFlow(10);
        flow.flowData[0][0] = QStringLiteral("existing");
        open(flow);
        m_model->insertAIContent(12, 1, QStringLiteral("inserted"));
        const FlowGrid &grid = m_model->editableFlow().flowData;
        QCOMPARE(grid.size(), 13);
        QCOMPARE(grid[11].size(), 4);
        QCOMPARE(grid[12][1], QStringLiteral("inserted")); // no leading line break
        QCOMPARE(m_model->structuralEditEpoch(), 1);
        QCOMPARE(m_model->saveStatus(), SaveStatus::Unsaved);

        m_model->insertAIContent(0, 0, QStringLiteral("more"));
        QCOMPARE(m_model->editableFlow().flowData[0][0], QStringLiteral("existing\nmore"));
        QCOMPARE(m_model->structuralEditEpoch(), 1);

        const FlowGrid before = m_model->editableFlow().flowData;
        m_model->insertAIContent(5000, 0, QStringLiteral("x"));
        m_model->insertAIContent(0, 4, QStringLiteral("x")); // four columns
        QCOMPARE(m_model->editableFlow().flowData, before);

        // Sixteen columns: column 16 is refused.
        SavedFlow wide = fourColumnFlow(1);
        wide.flowData[0] = QStringList(16);
        open(wide);
        m_model->insertAIContent(0, 16, QStringLiteral("x"));
        m_model->insertAIContent(0, 15, QStringLiteral("edge"));
        QCOMPARE(m_model->editableFlow().flowData[0].size(), 16);
        QCOMPARE(m_model->editableFlow().flowData[0][15], QStringLiteral("edge"));
    }

    void appendingKeepsRichCellsRich()
    {
        AttributedString bold(QStringLiteral("Bold claim"), {{attr::Bold, true}});
        const QString cell = QString::fromLatin1(rtf::write(bold));
        const QString appended = CellContentCodec::appending(QStringLiteral("warrant"), cell);
        QVERIFY(isRichCellString(appended));
        const auto read = rtf::read(appended.toUtf8());
        QVERIFY(read);
        QCOMPARE(read->string(), QStringLiteral("Bold claim\nwarrant"));
        QCOMPARE(read->attribute(attr::Bold, read->length() - 1).toBool(), true);

        // RTF the reader refuses keeps its characters; the new text follows.
        const QString broken = QStringLiteral("{\\rtf1 unclosed {{{ group");
        const QString fallback = CellContentCodec::appending(QStringLiteral("next"), broken);
        QVERIFY(fallback.contains(QStringLiteral("unclosed")));
        QVERIFY(fallback.endsWith(QStringLiteral("\nnext")));
    }

private:
    void open(const SavedFlow &flow)
    {
        m_model = std::make_unique<FlowEditorModel>(flow, [](const SavedFlow &) {}, m_services.services(), m_scheduler,
                                                    UserDefaults::standard());
        m_model->configureAgentBridge();
    }

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ManualScheduler> m_scheduler;
    ServiceStandIn m_services;
    std::unique_ptr<FlowEditorModel> m_model;
};

QTEST_GUILESS_MAIN(FlowEditorAgentTest)
#include "tst_floweditoragent.moc"
