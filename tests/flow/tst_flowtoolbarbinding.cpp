#include "ManualScheduler.h"
#include "StubEditorServices.h"

#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowCloudServices.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/OfflineRovozEradLaunchCoordinator.h"
#include "flow/views/FlowShareDialog.h"
#include "flow/views/FlowCloudDocSheet.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowToolbar.h"
#include "flow/views/FlowView.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow roundFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Semis: Aff");
    flow.format = QStringLiteral("PF");
    flow.customSegments = QStringList{QStringLiteral("Pro Constructive"), QStringLiteral("Con Constructive")};
    flow.flowData = {{QStringLiteral("C1"), QString()}, {QString(), QString()}};
    flow.speechDocContent = QStringLiteral("Speech text");
    return flow;
}

class GoogleOnly : public FlowCloudServices {
public:
    bool googleConnected() const override { return true; }
    std::optional<QString> googleEmail() const override { return QStringLiteral("debater@example.com"); }
    QString lastText;
    QCoro::Task<Result<CreatedGoogleDoc>> createGoogleDocument(QString, std::optional<QString>,
                                                               AttributedString content) override
    {
        lastText = content.string();
        co_return CreatedGoogleDoc{QStringLiteral("DOC"), QStringLiteral("https://docs.google.com/document/d/DOC/edit")};
    }
};

} // namespace

// The toolbar on the open flow's screen: the name it edits, the flow it
// downloads, and the cloud document it creates and remembers.
class FlowToolbarBindingTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        OfflineRovozEradLaunchCoordinator::shared().resetForTesting();
    }
    void cleanup()
    {
        m_view.reset();
        FlowCloudServices::install(nullptr);
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_home.reset();
    }

    void nameAndDownloadFollowTheOpenFlow()
    {
        open(QSize(1100, 650));
        shoot("flow-1100");
        FlowToolbar *toolbar = m_view->mainContent()->toolbar();
        auto *field = toolbar->findChild<QLineEdit *>();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Semis: Aff"));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Finals"));
        QCOMPARE(m_view->editableFlow().name, QStringLiteral("Finals"));

        FlowGridCell *cell = m_view->mainContent()->grid()->cell(1, 1);
        QVERIFY(cell);
        cell->setFocus();
        QTest::keyClicks(cell, QStringLiteral("Turn it"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.flow"));
        QString suggested;
        toolbar->setSavePathChooser([&](const QString &, const QString &name, const QString &,
                                        std::function<void(QString)> reply) {
            suggested = name;
            reply(path);
        });
        toolbar->downloadFlow();
        QCOMPARE(suggested, QStringLiteral("Finals.flow"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("Turn it"));
        QVERIFY(bytes.contains("Finals"));
    }

    void createdCloudDocumentIsRememberedAndOffered()
    {
        auto services = std::make_unique<GoogleOnly>();
        GoogleOnly *cloud = services.get();
        FlowCloudServices::install(std::move(services));
        open(QSize(1800, 1100));
        FlowToolbar *toolbar = m_view->mainContent()->toolbar();
        QVERIFY(!toolbar->inputs().cloudBinding);
        toolbar->pressCloudButton();
        FlowCloudDocSheet *sheet = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<FlowCloudDocSheet *>(w))
                sheet = s;
        QVERIFY(sheet);
        QCOMPARE(sheet->model().provider(), FlowCloudProvider::GoogleDocs);
        sheet->model().createDocument();
        QVERIFY(waitUntil([&] { return toolbar->inputs().cloudBinding.has_value(); }));
        QCOMPARE(cloud->lastText, QStringLiteral("Speech text"));
        QCOMPARE(toolbar->inputs().cloudBinding->remoteID, QStringLiteral("DOC"));
        const auto stored = FlowCloudPreferenceStore::binding(m_view->editableFlow().id);
        QVERIFY(stored);
        QCOMPARE(stored->webURL, QStringLiteral("https://docs.google.com/document/d/DOC/edit"));
        toolbar->setActiveTab(QStringLiteral("Docs"));
        const auto controls = flowToolbarControls(toolbar->inputs());
        QCOMPARE(findControl(controls, QStringLiteral("cloud"))->tooltip, QStringLiteral("Open in Google Docs"));
        shoot("flow-1800");
    }

    void pendingOfflineShareOpensTheDialogOnce()
    {
        const SavedFlow flow = roundFlow();
        OfflineRovozEradLaunchCoordinator::shared().schedule(OfflineRovozEradLaunchCoordinator::Action::share(), flow.id);
        open(QSize(1100, 650), flow);
        FlowShareDialog *dialog = nullptr;
        QVERIFY(waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<FlowShareDialog *>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }));
        QCOMPARE(dialog->mode(), FlowShareConnectionMode::Offline);
        QVERIFY(!OfflineRovozEradLaunchCoordinator::shared().consume(flow.id));
        dialog->close();
    }

private:
    void open(QSize size, std::optional<SavedFlow> flow = std::nullopt)
    {
        const FlowEditorServices services = stubEditorServices(
            [](const SavedFlow &, std::optional<QString>, bool, FlowEditorServices::SaveCompletion completion) {
                completion(true, std::nullopt);
            });
        m_view = std::make_unique<FlowView>(flow.value_or(roundFlow()), [](const SavedFlow &) {}, services,
                                            std::make_shared<ManualScheduler>());
        m_view->resize(size);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void shoot(const char *name)
    {
        const QString folder = qEnvironmentVariable("QS_RENDER_DIR");
        if (folder.isEmpty())
            return;
        QCoreApplication::processEvents();
        m_view->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FlowView> m_view;
};

QTEST_MAIN(FlowToolbarBindingTest)
#include "tst_flowtoolbarbinding.moc"
