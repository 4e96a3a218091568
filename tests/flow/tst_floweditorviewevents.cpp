// The application's notifications as the flow workspace widget hears them:
// the text view's AI question and the flow list's changes, with each kind
// of object they carry.

#include "ManualScheduler.h"
#include "StubEditorServices.h"

#include "core/Constants.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/views/FlowView.h"
#include "platform/NotificationCenter.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

class FlowEditorViewEventsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        SavedFlow flow;
        flow.name = QStringLiteral("Octas");
        flow.customSegments = QStringList{QStringLiteral("AC"), QStringLiteral("NC")};
        flow.flowData = {{QStringLiteral("a"), QStringLiteral("b")}};
        auto services = stubEditorServices([](const SavedFlow &, std::optional<QString>, bool,
                                              FlowEditorServices::SaveCompletion done) { done(true, std::nullopt); });
        m_view = std::make_unique<FlowView>(flow, [](const SavedFlow &) {}, services,
                                            std::make_shared<ManualScheduler>());
    }
    void cleanup()
    {
        m_view.reset();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_home.reset();
    }

    void selectionQuestionOpensTheAIPanel()
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("QSAIQueryFromSelection"), {},
                                                 {{QStringLiteral("text"), QStringLiteral("  Is the turn new?\n")}});
        QVERIFY(waitUntil([&] { return m_view->model().showAIPanel; }));
        QCOMPARE(m_view->model().aiSelectionQuery->text, QStringLiteral("Is the turn new?"));
    }

    void flowListChangeByIdResetsTheSavedEpoch()
    {
        FlowEditorModel &model = m_view->model();
        model.addRow();
        model.saveCurrentFlow();
        QVERIFY(waitUntil([&] { return model.saveStatus() == SaveStatus::Saved; }));
        QCOMPARE(model.structuralEditEpoch(), 1);
        // Another flow's id changes nothing; this flow's id, saved and not pending, resets the epoch.
        NotificationCenter::defaultCenter().post(Notifications::flowsDidChange, QVariant::fromValue(QUuid::createUuid()));
        QCoreApplication::processEvents();
        QCOMPARE(model.structuralEditEpoch(), 1);
        NotificationCenter::defaultCenter().post(Notifications::flowsDidChange,
                                                 QVariant::fromValue(model.editableFlow().id));
        QVERIFY(waitUntil([&] { return model.structuralEditEpoch() == 0; }));
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FlowView> m_view;
};

QTEST_MAIN(FlowEditorViewEventsTest)
#include "tst_floweditorviewevents.moc"
