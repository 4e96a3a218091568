// The flow editor's AI edits and remote cells over the real collaboration
// session and a flow room on 127.0.0.1.

#include "ManualScheduler.h"

#include "core/FlowServiceHooks.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowEditorModel.h"
#include "flow/NearbyFlowSessionManager.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "support/CollabRoomServer.h"
#include "support/RunTask.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

const QString kAccount = QStringLiteral("Debater");

SavedFlow roomFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Finals");
    flow.customSegments = QStringList{QStringLiteral("1AC"), QStringLiteral("1NC")};
    flow.flowData = {{QStringLiteral("plan"), QString()}, {QString(), QString()}};
    flow.isShared = true;
    flow.owner = kAccount;
    flow.ownerId = kAccount;
    flow.rev = 1;
    return flow;
}

QJsonObject toJson(const SavedFlow &flow)
{
    return QJsonDocument::fromJson(json::writeCompact(flow.encode())).object();
}

} // namespace

class FlowEditorRoomTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        setFlowServiceHooks(makeFlowServiceHooks());
        sharedCollaborationManager().setAccountProvider([] { return std::optional<QString>(kAccount); });
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_scheduler = std::make_shared<ManualScheduler>();
    }
    void cleanup()
    {
        if (m_model)
            sharedCollaborationManager().endSession(m_model->editableFlow().id.toString(QUuid::WithoutBraces));
        m_model.reset();
        // Runs after the journal writes queued before it, so none lands
        // once the home is gone.
        QVERIFY(runTask(FlowCollaborationManager::wipeRealtimeJournals(kAccount)));
        m_room.reset();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        setFlowServiceHooks(nullptr);
        m_home.reset();
    }

    void agentEditsReachTheRoomCellByCell()
    {
        // GIVEN an editor joined to the flow's room as its owner
        const SavedFlow flow = roomFlow();
        QVERIFY(join(flow, QStringLiteral("owner")));

        // WHEN the agent writes a cell and appends to another
        const FlowAgentBridge::ApplyResult applied = m_model->agentBridge.applyBatchImpl(
            {QStringLiteral("b"),
             {{QStringLiteral("e1"), FlowCellEdit::Op::Set, 1, 1, QStringLiteral("turn"), QString()},
              {QStringLiteral("e2"), FlowCellEdit::Op::Append, 0, 0, QStringLiteral("solvency"), std::nullopt}},
             0,
             {}});
        QCOMPARE(applied.states.value(QStringLiteral("e1")), FlowEditState::Applied);

        // THEN the room holds both cells, carried as deltas
        auto cell = [&](int row, int col) {
            return m_room->flow().value(QStringLiteral("flowData")).toArray().at(row).toArray().at(col).toString();
        };
        QVERIFY(waitUntil([&] { return cell(1, 1) == QStringLiteral("turn"); }, 5000));
        QVERIFY(waitUntil([&] { return cell(0, 0) == QStringLiteral("plan\nsolvency"); }, 5000));
        QVERIFY(m_room->received(QStringLiteral("flow_update")).isEmpty());

        // AND an undo sends the old texts back the same way
        m_model->agentBridge.undoBatchImpl(*applied.undo);
        QVERIFY(waitUntil([&] { return cell(1, 1).isEmpty() && cell(0, 0) == QStringLiteral("plan"); }, 5000));
    }

    void viewerOfTheRoomCannotLetTheAgentWrite()
    {
        const SavedFlow flow = roomFlow();
        QVERIFY(join(flow, QStringLiteral("viewer")));
        const FlowAgentBridge::ApplyResult result = m_model->agentBridge.applyBatchImpl(
            {QStringLiteral("b"), {{QStringLiteral("e"), FlowCellEdit::Op::Set, 0, 1, QStringLiteral("x"), {}}}, 0, {}});
        QCOMPARE(result.toolPayload.value(QStringLiteral("error")).toString(),
                 QStringLiteral("your collaboration role cannot edit this flow"));
        QCOMPARE(m_model->editableFlow().flowData, flow.flowData);
    }

private:
    bool join(const SavedFlow &flow, const QString &role)
    {
        m_room = std::make_unique<CollabRoomServer>(toJson(flow));
        m_room->setRole(role);
        if (!m_room->start())
            return false;
        FlowEditorServices services = FlowEditorServices::live();
        const QString baseURL = m_room->baseURL();
        services.connect = [baseURL] {
            auto &manager = sharedCollaborationManager();
            manager.configure(baseURL, QString(), [] { return std::optional<QString>(QStringLiteral("token")); });
            manager.connect();
        };
        services.currentUserDisplayName = [] { return kAccount; };
        m_model = std::make_unique<FlowEditorModel>(flow, [](const SavedFlow &) {}, std::move(services), m_scheduler,
                                                    UserDefaults::standard());
        m_model->handleFlowViewAppear();
        return waitUntil(
            [] {
                auto &manager = sharedCollaborationManager();
                return manager.isJoined() && manager.liveFlow().has_value();
            },
            5000);
    }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<CollabRoomServer> m_room;
    std::shared_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<FlowEditorModel> m_model;
};

QTEST_GUILESS_MAIN(FlowEditorRoomTest)
#include "tst_floweditorroom.moc"
