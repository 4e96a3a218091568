#include "core/FlowDocument.h"
#include "flow/FlowFileTransfer.h"
#include "flow/views/FlowSidebar.h"
#include "flow/views/SidebarButton.h"
#include "flow/views/SidebarQuickActions.h"
#include "flow/views/SpeechOrderView.h"
#include "platform/UserDefaults.h"
#include "platform/views/Motion.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include "ManualRoundClock.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow roundFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Semis");
    flow.format = QStringLiteral("Lincoln-Douglas");
    flow.customSegments = QStringList{QStringLiteral("AC"), QStringLiteral("CX"), QStringLiteral("NC")};
    flow.customDurations = QList<qint64>{360, 180, 420};
    flow.customPrepSeconds = 240;
    return flow;
}

void enter(QWidget *w)
{
    QEnterEvent event(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

// The sidebar widget: its two forms, the resize handle and the quick
// actions, driven as the workspace and the user drive them.
class SidebarViewTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_clock = std::make_shared<ManualRoundClock>();
        m_posted = 0;
        FlowSidebarModel::Services services;
        services.clock = m_clock;
        services.notify = [this](const QString &, const QString &, const QString &) { ++m_posted; };
        services.templates = [] { return QList<CustomFlowTemplate>(); };
        services.defaultPrepSeconds = [] { return 180; };
        // Hosted in a row like the workspace's editor.
        m_host = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(m_host.get());
        row->setContentsMargins(0, 0, 0, 0);
        m_sidebar = new FlowSidebar(roundFlow(), services, m_host.get());
        row->addWidget(m_sidebar);
        row->addStretch(1);
        m_sidebar->setSignedInUserProvider([] { return std::optional<QString>(QStringLiteral("me")); });
        m_host->resize(1100, 650);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void cleanup()
    {
        motion::setOverride(std::nullopt);
        m_host.reset();
        m_home.reset();
    }

    // Collapsing and expanding while a countdown runs keeps the round going
    // on the clock, posts its notification on time, and brings the panel
    // back at its width.
    void collapseAndExpandWhileCountingDown()
    {
        FlowSidebar &s = *m_sidebar;
        s.setPanelWidth(300);
        QCOMPARE(s.width(), 300);
        s.model().selectSpeech(0); // AC, 6:00
        QVERIFY(s.model().isTimerRunning());

        QSignalSpy collapsed(&s, &FlowSidebar::collapsedChanged);
        s.setCollapsed(true);
        QCOMPARE(s.width(), 48);
        m_clock->jump(100'000); // no ticks arrive while collapsed
        s.setCollapsed(false);
        QCOMPARE(collapsed.size(), 0); // the workspace's own change is not echoed
        QCOMPARE(s.width(), 300);
        QCOMPARE(s.model().timeSeconds(), 260);
        QVERIFY(s.model().isTimerRunning());
        QCOMPARE(s.model().activeSpeechIndex(), 0);
        QCOMPARE(s.model().prepBankSeconds(), 240);

        s.setCollapsed(true);
        s.hide();
        m_clock->advance(260'000); // hidden: the model's own wake-up ends it
        QCOMPARE(m_posted, 1);
        s.show();
        s.setCollapsed(false);
        QCOMPARE(s.model().timeSeconds(), 0);
        QVERIFY(!s.model().isTimerRunning());
        QCOMPARE(m_posted, 1);
    }

    // The one-second tick exists while the timer runs and the sidebar is on
    // screen (rail or panel); it only refreshes, so stopping it costs no time.
    void tickFollowsRunningAndVisibility()
    {
        FlowSidebar &s = *m_sidebar;
        auto *tick = s.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(tick);
        QVERIFY(!tick->isActive());
        s.model().toggleRunning();
        QVERIFY(tick->isActive());
        s.setCollapsed(true);
        QVERIFY(tick->isActive());
        s.hide();
        QVERIFY(!tick->isActive());
        QVERIFY(s.model().isTimerRunning());
        m_clock->jump(5000);
        s.show();
        QVERIFY(tick->isActive());
        QCOMPARE(s.model().timeSeconds(), 5);
        s.model().toggleRunning();
        QVERIFY(!tick->isActive());
    }

    void collapseButtonsReportToTheWorkspace()
    {
        FlowSidebar &s = *m_sidebar;
        QSignalSpy collapsed(&s, &FlowSidebar::collapsedChanged);
        auto *collapse = findButton(QStringLiteral("Collapse Sidebar (Cmd+B)"));
        QVERIFY(collapse);
        collapse->click();
        QCOMPARE(collapsed.size(), 1);
        QCOMPARE(collapsed.takeFirst().at(0).toBool(), true);
        QVERIFY(s.isCollapsed());
        auto *expand = findButton(QStringLiteral("Expand Sidebar (Cmd+B)"));
        QVERIFY(expand);
        auto *tile = findButton(QStringLiteral("Start Timer"));
        QVERIFY(tile);
        tile->click();
        QVERIFY(s.model().isTimerRunning());
        QCOMPARE(tile->toolTip(), QStringLiteral("Pause Timer"));
        expand->click();
        QCOMPARE(collapsed.takeFirst().at(0).toBool(), false);
        QVERIFY(s.model().isTimerRunning());
    }

    void dragWidths_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("width");
        QTest::newRow("in range") << 248.0 << 30.0 << 278.0;
        QTest::newRow("past the minimum") << 248.0 << -100.0 << 212.0;
        QTest::newRow("past the maximum") << 300.0 << 200.0 << 340.0;
        QTest::newRow("not finite") << 248.0 << qQNaN() << 248.0;
    }
    void dragWidths()
    {
        QFETCH(double, start);
        QFETCH(double, translation);
        QFETCH(double, width);
        QCOMPARE(FlowSidebar::draggedWidth(start, translation), width);
    }

    // A drag stores its final width once; a press that does not move stores
    // nothing; a double click resets to 248 and stores it.
    void resizeHandleStoresTheWidth()
    {
        FlowSidebar &s = *m_sidebar;
        QWidget *handle = nullptr;
        for (QWidget *w : s.findChildren<QWidget *>()) {
            if (w->toolTip() == QStringLiteral("Drag to resize · Double-click to reset"))
                handle = w;
        }
        QVERIFY(handle);
        const QPoint at(4, 100);
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        QVERIFY(!UserDefaults::standard().contains(FlowSidebar::kWidthKey));

        QSignalSpy widths(&s, &FlowSidebar::panelWidthChanged);
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, 0)), handle->mapToGlobal(QPointF(at + QPoint(40, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QCOMPARE(s.panelWidth(), 288.0);
        QVERIFY(!UserDefaults::standard().contains(FlowSidebar::kWidthKey));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(40, 0));
        QCOMPARE(UserDefaults::standard().real(FlowSidebar::kWidthKey), 288.0);
        QVERIFY(!widths.isEmpty());

        QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
        QCOMPARE(s.panelWidth(), 248.0);
        QCOMPARE(UserDefaults::standard().real(FlowSidebar::kWidthKey), 248.0);
    }

    void nearbySessionDisablesImport()
    {
        FlowSidebar &s = *m_sidebar;
        auto *actions = s.findChild<SidebarQuickActions *>();
        QVERIFY(actions);
        s.setNearbySessionActive(true);
        QVERIFY(!actions->importButton()->isEnabled());
        QCOMPARE(actions->importButton()->toolTip(), QStringLiteral("Unavailable during a nearby Bluetooth session"));
        QVERIFY(actions->exportButton()->isEnabled());
        QVERIFY(actions->printButton()->isEnabled());
        const QString path = writeFlowFile(roundFlow());
        QVERIFY(!s.importFrom(path));
        QCOMPARE(s.pendingImportedFlow(), std::nullopt);
        s.setNearbySessionActive(false);
        QCOMPARE(actions->importButton()->toolTip(), QStringLiteral("Import"));
    }

    // GIVEN a running round and a .flow file holding the open flow itself
    // WHEN the user imports it and confirms
    // THEN the open flow is saved, replaced by a copy under a new id, the
    //      round starts afresh, and the copy is saved.
    void importReplacesTheFlowUnderANewId()
    {
        FlowSidebar &s = *m_sidebar;
        s.model().selectSpeech(0);
        s.model().selectSpeech(1);
        const SavedFlow open = s.flow();
        const QString path = writeFlowFile(open);

        QSignalSpy saves(&s, &FlowSidebar::saveRequested);
        QSignalSpy replaced(&s, &FlowSidebar::flowReplaced);
        QVERIFY(s.importFrom(path));
        QVERIFY(s.pendingImportedFlow());
        QCOMPARE(saves.size(), 0);

        s.applyPendingImport();
        QCOMPARE(saves.size(), 1);
        QCOMPARE(replaced.size(), 1);
        const SavedFlow imported = replaced.at(0).at(0).value<SavedFlow>();
        QVERIFY(imported.id != open.id);
        QCOMPARE(imported.owner, QStringLiteral("me"));
        QCOMPARE(s.flow().id, imported.id);
        QCOMPARE(s.pendingImportedFlow(), std::nullopt);
        QCOMPARE(s.model().timeSeconds(), 0);
        QVERIFY(!s.model().isTimerRunning());
        QVERIFY(s.model().completedSpeeches().isEmpty());
        QCOMPARE(s.model().activeSpeechIndex(), std::nullopt);
        QVERIFY(saves.wait(1000) || saves.size() == 2);
        QCOMPARE(saves.size(), 2);
    }

    void cancelledOrFailedImportChangesNothing()
    {
        FlowSidebar &s = *m_sidebar;
        s.model().selectSpeech(2);
        const SavedFlow open = s.flow();
        QSignalSpy replaced(&s, &FlowSidebar::flowReplaced);
        QVERIFY(s.importFrom(writeFlowFile(roundFlow())));
        s.cancelPendingImport();
        s.applyPendingImport();
        QCOMPARE(replaced.size(), 0);
        QCOMPARE(s.flow().id, open.id);
        QCOMPARE(s.model().activeSpeechIndex(), 2);
        QVERIFY(s.model().isTimerRunning());

        const QString bad = QDir(m_home->home()).filePath(QStringLiteral("bad.flow"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not json");
        file.close();
        QVERIFY(!s.importFrom(bad));
        QCOMPARE(s.importErrorMessage(), QStringLiteral("Failed to decode flow file"));
        QCOMPARE(s.pendingImportedFlow(), std::nullopt);
        QCOMPARE(s.flow().id, open.id);
    }

    void exportFailureIsShown()
    {
        FlowSidebar &s = *m_sidebar;
        SavedFlow summary = roundFlow();
        summary.contentOmitted = true;
        s.setFlow(summary);
        const QString path = QDir(m_home->home()).filePath(QStringLiteral("out.flow"));
        QVERIFY(!s.exportTo(path).ok());
        QCOMPARE(s.exportErrorMessage(), QStringLiteral("Invalid flow data"));
        QVERIFY(!QFile::exists(path));
    }

    void speechRowsStartCountdowns()
    {
        auto *order = m_sidebar->findChild<SpeechOrderView *>();
        QVERIFY(order);
        QCOMPARE(order->rowCount(), 3);
        order->row(2)->click();
        QCOMPARE(m_sidebar->model().activeSpeechIndex(), 2);
        QCOMPARE(m_sidebar->model().timeSeconds(), 420);
        SavedFlow none = roundFlow();
        none.customSegments = QStringList();
        m_sidebar->setFlow(none);
        QVERIFY(!order->isVisible());
    }

    void buttonsHoverAndPress_data()
    {
        QTest::addColumn<bool>("motionOn");
        QTest::newRow("motion off") << false;
        QTest::newRow("motion on") << true;
    }

    // Hover fades the hovered look in and out; a press shrinks the drawing
    // to the button's scale (the layout stays) and springs back; at rest
    // nothing goes through an effect.
    void buttonsHoverAndPress()
    {
        QFETCH(bool, motionOn);
        motion::setOverride(motionOn);
        auto *order = m_sidebar->findChild<SpeechOrderView *>();
        struct Case {
            SidebarButton *button;
            qreal scale;
        };
        const QList<Case> cases{{findButton(QStringLiteral("Reset Timer")), 0.92}, {order->row(1), 0.985}};
        for (const Case &c : cases) {
            QVERIFY(c.button);
            const QRect geometry = c.button->geometry();
            auto *effect = motion::ControlEffect::of(c.button);
            enter(c.button);
            if (motionOn) {
                QVERIFY(c.button->hoverProgress() < 1.0);
                QVERIFY(waitUntil([&] { return c.button->hoverProgress() > 0.4; }));
                if (const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR"); !dir.isEmpty())
                    m_host->grab().save(QDir(dir).filePath(QStringLiteral("sidebar-mid-hover-%1.png").arg(c.scale)));
            }
            QVERIFY(waitUntil([&] { return c.button->hoverProgress() == 1.0; }));
            QTest::mousePress(c.button, Qt::LeftButton);
            if (motionOn)
                c.button->pressScaling()->tween()->finish();
            QCOMPARE(effect->scale(), c.scale);
            QCOMPARE(c.button->geometry(), geometry);
            QTest::mouseRelease(c.button, Qt::LeftButton);
            if (motionOn)
                c.button->pressScaling()->tween()->finish();
            QCOMPARE(effect->scale(), 1.0);
            QVERIFY(!effect->isEnabled());
            leave(c.button);
            QVERIFY(waitUntil([&] { return c.button->hoverProgress() == 0.0; }));
        }

        // The select-cells capsule lifts to 1.03 while hovered, drawn only.
        SelectCellsToggleButton toggle(m_host.get());
        toggle.move(700, 20);
        toggle.resize(toggle.sizeHint());
        toggle.show();
        enter(&toggle);
        if (motionOn)
            toggle.hoverScale()->tween()->finish();
        QCOMPARE(motion::ControlEffect::of(&toggle)->scale(), 1.03);
        QCOMPARE(toggle.hoverProgress(), 1.0);
        QCOMPARE(toggle.size(), toggle.sizeHint());
        leave(&toggle);
        if (motionOn)
            toggle.hoverScale()->tween()->finish();
        QCOMPARE(motion::ControlEffect::of(&toggle)->scale(), 1.0);
        QVERIFY(!motion::ControlEffect::of(&toggle)->isEnabled());
    }

    // The header turns its chevron and the list fades and moves out and
    // back; the active speech's dot breathes only with motion on.
    void speechOrderTogglesAndBreathes_data() { buttonsHoverAndPress_data(); }
    void speechOrderTogglesAndBreathes()
    {
        QFETCH(bool, motionOn);
        motion::setOverride(motionOn);
        auto *order = m_sidebar->findChild<SpeechOrderView *>();
        SidebarButton *header = findButton(QStringLiteral("Hide Speech Order"));
        QVERIFY(header);
        header->click();
        QVERIFY(!m_sidebar->model().isSpeechOrderExpanded());
        QVERIFY(waitUntil([&] { return order->listReveal() == 0.0 && order->chevronTurn() == 0.0; }));
        QVERIFY(!order->list()->isVisible());
        header->click();
        QVERIFY(order->list()->isVisible()); // shown from the start of its entrance
        if (motionOn) {
            QVERIFY(waitUntil([&] { return order->listReveal() > 0.5; }));
            if (const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR"); !dir.isEmpty())
                m_host->grab().save(QDir(dir).filePath(QStringLiteral("sidebar-speech-order-entering.png")));
        }
        QVERIFY(waitUntil([&] { return order->listReveal() == 1.0 && order->chevronTurn() == 1.0; }));
        QVERIFY(!motion::ControlEffect::of(order->list())->isEnabled());
        QCOMPARE(order->row(0)->mapTo(order->list(), QPoint(0, 0)).y() >= 0, true);

        order->row(1)->click();
        if (motionOn)
            QVERIFY(waitUntil([&] { return order->dotScale() > 1.2; }));
        else
            QCOMPARE(order->dotScale(), 1.0);
    }

private:
    SidebarButton *findButton(const QString &tooltip) const
    {
        for (SidebarButton *b : m_sidebar->findChildren<SidebarButton *>()) {
            if (b->toolTip() == tooltip)
                return b;
        }
        return nullptr;
    }

    QString writeFlowFile(const SavedFlow &flow)
    {
        QDir().mkpath(m_home->home());
        const QString path = QDir(m_home->home()).filePath(QStringLiteral("in.flow"));
        if (!FlowFileTransfer::exportFlow(flow, path).ok())
            return {};
        return path;
    }

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ManualRoundClock> m_clock;
    std::unique_ptr<QWidget> m_host;
    FlowSidebar *m_sidebar = nullptr;
    int m_posted = 0;
};

QTEST_MAIN(SidebarViewTest)
#include "tst_sidebarview.moc"
