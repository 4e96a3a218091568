#include "flow/FlowTempFolderStore.h"
#include "flow/views/FlowTempFolderRow.h"
#include "flow/views/FlowTempFolderTray.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace qs;

// The tray widget draws its state: the empty state, one row per parked file,
// the footer's summary and the notice.
class FlowTempFolderTrayViewTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_home->isValid());
        FlowTempFolderStore::shared().activateUser(QStringLiteral("alice"));
    }
    void cleanup()
    {
        FlowTempFolderStore::shared().waitForPendingWork();
        FlowTempFolderStore::shared().deactivate();
        m_home.reset();
    }

    void drawsTheStoreList()
    {
        auto &store = FlowTempFolderStore::shared();
        const QUuid flow = QUuid::createUuid();
        FlowTempFolderTray tray(flow, store, nullptr, QColor(0x4F46E5));
        tray.show();
        auto *body = tray.findChild<QStackedWidget *>();
        QVERIFY(body);
        QTRY_VERIFY(store.isLoaded(flow));
        QCOMPARE(body->currentIndex(), 0);
        QVERIFY(tray.findChildren<FlowTempFolderRow *>().isEmpty());

        QVERIFY(std::holds_alternative<FlowTempFile>(store.add("one", "one.pdf", flow, FlowTempFileOrigin::Imported)));
        QVERIFY(std::holds_alternative<FlowTempFile>(store.add("two", "two.docx", flow, FlowTempFileOrigin::OnlineChat)));
        QTRY_COMPARE(tray.findChildren<FlowTempFolderRow *>().size(), 2);
        QCOMPARE(body->currentIndex(), 1);
        QStringList labels;
        for (QLabel *label : tray.findChildren<QLabel *>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("2 files · 1 KB")));
        QVERIFY(labels.contains(QStringLiteral("1 KB · From chat")));

        // Quick actions show only under the pointer.
        FlowTempFolderRow *row = tray.findChildren<FlowTempFolderRow *>().first();
        QCOMPARE(row->item().filename, QStringLiteral("two.docx"));
        for (QToolButton *button : row->findChildren<QToolButton *>())
            QVERIFY(!button->isVisible());

        tray.state().remove(row->item());
        QTRY_COMPARE(tray.findChildren<FlowTempFolderRow *>().size(), 1);
        tray.state().confirmClear();
        QTRY_COMPARE(body->currentIndex(), 0);
    }

private:
    std::unique_ptr<test::TestHome> m_home;
};

QTEST_MAIN(FlowTempFolderTrayViewTest)
#include "tst_flowtempfoldertrayview.moc"
