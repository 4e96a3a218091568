// The work area of a shared flow against a flow room on 127.0.0.1: a cell
// typed into the grid goes out as a cell delta with the typing cursor, and
// switching tabs reports where the user is.
#include "ManualScheduler.h"
#include "StubEditorServices.h"

#include "core/SavedFlow.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowWorkAreaModel.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/views/CellTextEditor.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowView.h"
#include "platform/Json.h"
#include "platform/views/Motion.h"
#include "support/CollabRoomServer.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow sharedFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Finals");
    flow.format = QStringLiteral("Policy");
    flow.customSegments = QStringList{QStringLiteral("1AC"), QStringLiteral("1NC")};
    flow.flowData = {{QStringLiteral("plan"), QStringLiteral("T")}, {QString(), QString()}};
    flow.isShared = true;
    flow.owner = QStringLiteral("user-a");
    flow.ownerId = QStringLiteral("user-a");
    flow.rev = 1;
    return flow;
}

bool hasCursor(const CollabRoomServer &room, const QString &tab, std::optional<bool> typing)
{
    for (const auto &r : room.received(QStringLiteral("cursor"))) {
        if (r.data.value(QStringLiteral("tab")).toString() != tab)
            continue;
        if (!typing || r.data.value(QStringLiteral("typing")).toBool() == *typing)
            return true;
    }
    return false;
}

// Joins `room` as its owner and opens the flow's editor on screen.
void openInRoom(CollabRoomServer &room, const SavedFlow &flow, std::unique_ptr<FlowView> &view)
{
    NearbyFlowSessionManager::shared().resetForTesting();
    ActiveFlowSessionCoordinator::shared().resetForTesting();
    QVERIFY(room.start());
    FlowCollaborationManager &manager = sharedCollaborationManager();
    manager.setAccountProvider([] { return std::optional<QString>(QStringLiteral("user-a")); });
    manager.configure(room.baseURL(), QString(), [] { return std::optional<QString>(QStringLiteral("token")); });
    manager.connect();
    manager.join(flow, QStringLiteral("user-a"));
    QVERIFY(QTest::qWaitFor([&] { return manager.isJoined() && manager.liveFlow().has_value(); }, 5000));
    const FlowEditorServices services = stubEditorServices(
        [](const SavedFlow &, std::optional<QString>, bool, FlowEditorServices::SaveCompletion completion) {
            completion(true, std::nullopt);
        });
    view = std::make_unique<FlowView>(flow, [](const SavedFlow &) {}, services, std::make_shared<ManualScheduler>());
    view->resize(1400, 900);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

} // namespace

class TestWorkAreaLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { motion::setOverride(false); }

    void typedCellGoesOutAsADelta()
    {
        TestHome home;
        const SavedFlow flow = sharedFlow();
        CollabRoomServer room(QJsonDocument::fromJson(json::writeCompact(flow.encode())).object());
        std::unique_ptr<FlowView> view;
        openInRoom(room, flow, view);
        if (QTest::currentTestFailed())
            return;
        FlowCollaborationManager &manager = sharedCollaborationManager();

        FlowGridCell *cell = view->mainContent()->grid()->cell(1, 1);
        QVERIFY(cell);
        cell->setFocus();
        QTest::keyClicks(cell, QStringLiteral("K"));
        QTRY_VERIFY_WITH_TIMEOUT(!room.received(QStringLiteral("flow_delta")).isEmpty(), 5000);
        const QJsonArray deltas =
            room.received(QStringLiteral("flow_delta")).last().data.value(QStringLiteral("deltas")).toArray();
        QCOMPARE(deltas.size(), 1);
        QCOMPARE(deltas[0].toObject().value(QStringLiteral("r")).toInt(), 1);
        QCOMPARE(deltas[0].toObject().value(QStringLiteral("c")).toInt(), 1);
        QCOMPARE(deltas[0].toObject().value(QStringLiteral("t")).toString(), QStringLiteral("K"));
        QTRY_VERIFY_WITH_TIMEOUT(hasCursor(room, QStringLiteral("flow"), true), 5000);

        // The documents tab puts the user in the speech document.
        view->mainContent()->workArea().setActiveTab(QStringLiteral("Docs"));
        QTRY_VERIFY_WITH_TIMEOUT(hasCursor(room, QStringLiteral("speech"), false), 5000);

        view.reset();
        manager.disconnect();
    }

    // A protected recovery copy shows the workspace's banner; reviewing it
    // brings up the notice, and keeping the copy protected brings the
    // banner back.
    void protectedRecoveryCopyIsReviewed()
    {
        TestHome home;
        const SavedFlow flow = sharedFlow();
        CollabRoomServer room(QJsonDocument::fromJson(json::writeCompact(flow.encode())).object());
        std::unique_ptr<FlowView> view;
        openInRoom(room, flow, view);
        if (QTest::currentTestFailed())
            return;
        FlowCollaborationManager &manager = sharedCollaborationManager();
        const auto banner = [&] { return view->findChild<QPushButton *>(QStringLiteral("FlowView.recoveryBanner")); };
        QVERIFY(!banner() || banner()->isHidden());

        manager.protectLocalRecoverySnapshot(*manager.liveFlow(), QStringLiteral("snapshot_base_revision_changed"));
        const auto notice = [&] { return view->findChild<QMessageBox *>(); };
        for (int round = 0; round < 2; ++round) {
            // The notice comes first (recorded, then reviewed from the banner).
            QTRY_VERIFY(notice() && notice()->isVisible());
            QCOMPARE(notice()->windowTitle(), QStringLiteral("Collaboration recovery needs attention"));
            QVERIFY(!banner() || banner()->isHidden());
            QStringList titles;
            for (QAbstractButton *button : notice()->buttons())
                titles << button->text();
            QCOMPARE(titles,
                     (QStringList{QStringLiteral("Export & Use Server Version"), QStringLiteral("Keep Protected")}));
            notice()->buttons().last()->click();
            QTRY_VERIFY(!manager.recoveryConflictMessage());
            QVERIFY(manager.hasProtectedRecovery());
            QTRY_VERIFY(banner() && banner()->isVisible());
            QCOMPARE(banner()->accessibleName(), QStringLiteral("Review protected collaboration recovery copy"));
            if (round == 0)
                banner()->click();
        }

        view.reset();
        manager.discardConflictedRecovery();
        manager.disconnect();
    }
};

QTEST_MAIN(TestWorkAreaLive)
#include "tst_workarealive.moc"
