#include "flow/FlowResponsiveLayout.h"
#include "flow/FlowWorkspaceLayout.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QTest>

#include <limits>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// The editor's layout by window width and the split's geometry: pure maths
// and the three workspace settings.
class FlowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void responsiveLayout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("ai");
        QTest::addColumn<bool>("comments");
        QTest::addColumn<bool>("split");
        QTest::addColumn<double>("workspace");
        QTest::addColumn<int>("density");
        QTest::addColumn<bool>("inlineAI");
        QTest::addColumn<bool>("inlineComments");
        QTest::addColumn<double>("aiLimit");
        QTest::addColumn<bool>("collapse");
        QTest::addColumn<bool>("splitSupported");
        QTest::addColumn<bool>("closeAI");
        const int regular = int(FlowToolbarDensity::Regular), compact = int(FlowToolbarDensity::Compact),
                  minimal = int(FlowToolbarDensity::Minimal);
        QTest::newRow("smallest window") << 1100.0 << false << false << false << false << 852.0 << compact << false
                                         << false << 374.0 << true << true << false;
        QTest::newRow("AI inline at 1440") << 1440.0 << false << true << false << false << 852.0 << compact << true
                                           << false << 340.0 << false << true << false;
        QTest::newRow("both panels float at 1440") << 1440.0 << false << true << true << false << 1192.0 << regular
                                                   << false << false << 380.0 << false << true << true;
        QTest::newRow("both inline at 1920") << 1920.0 << false << true << true << false << 1012.0 << compact << true
                                             << true << 340.0 << false << true << false;
        QTest::newRow("narrower than the sidebar") << 200.0 << false << true << true << false << 0.0 << minimal
                                                   << false << false << 300.0 << true << false << true;
        QTest::newRow("1239 collapses") << 1239.0 << false << false << false << false << 991.0 << compact << false
                                        << false << 380.0 << true << true << false;
        QTest::newRow("1240 stays open") << 1240.0 << false << false << false << false << 992.0 << compact << false
                                         << false << 380.0 << false << true << false;
        QTest::newRow("AI floats in split at 1448") << 1448.0 << false << true << false << true << 1200.0 << regular
                                                    << false << false << 380.0 << true << true << false;
        QTest::newRow("AI inline outside split at 1448") << 1448.0 << false << true << false << false << 860.0
                                                         << compact << true << false << 340.0 << false << true
                                                         << false;
        QTest::newRow("collapsed sidebar takes 48") << 1100.0 << true << false << false << false << 1052.0 << compact
                                                    << false << false << 374.0 << false << true << false;
        QTest::newRow("infinite sidebar width reads 248") << 1100.0 << false << false << false << false << 852.0
                                                          << compact << false << false << 374.0 << true << true
                                                          << false;
    }
    void responsiveLayout()
    {
        QFETCH(double, width);
        QFETCH(bool, collapsed);
        QFETCH(bool, ai);
        QFETCH(bool, comments);
        QFETCH(bool, split);
        const double sidebar = QByteArray(QTest::currentDataTag()).startsWith("infinite") ? kInf : 248;
        const auto layout = FlowResponsiveLayout::compute(width, sidebar, collapsed, ai, comments, split);
        QTEST(layout.workspaceWidth, "workspace");
        QTEST(int(layout.toolbarDensity), "density");
        QTEST(layout.inlineAI, "inlineAI");
        QTEST(layout.inlineComments, "inlineComments");
        QTEST(layout.aiPanelWidthLimit, "aiLimit");
        QTEST(layout.shouldCollapseSidebar, "collapse");
        QTEST(layout.splitSupported, "splitSupported");
        QTEST(layout.shouldCloseAIForCommentsOverlay, "closeAI");
        QCOMPARE(layout.commentsPanelWidth, 320.0);
    }

    void floatingSlot()
    {
        const auto both = FlowResponsiveLayout::compute(1440, 248, false, true, true, false);
        QVERIFY(both.showsCommentsOverlay(true));
        QVERIFY(!both.showsAIOverlay(true, true)); // the chat panel wins the one slot
        const auto aiOnly = FlowResponsiveLayout::compute(1100, 248, false, true, false, false);
        QVERIFY(aiOnly.showsAIOverlay(true, false));
    }

    void flowPaneWidth_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("container");
        QTest::addColumn<double>("expected");
        QTest::newRow("1011 at 0.55") << 0.55 << 1011.0 << 550.0;
        QTest::newRow("652 keeps 340 min") << 0.55 << 652.0 << 341.0;
        QTest::newRow("651 halves") << 0.9 << 651.0 << 320.0;
        QTest::newRow("1200 at 0.9 leaves docs 300") << 0.9 << 1200.0 << 889.0;
        QTest::newRow("zero container") << 0.55 << 0.0 << 340.0;
        QTest::newRow("infinite container") << 0.55 << kInf << 340.0;
        QTest::newRow("NaN fraction is 0.55") << kNaN << 1011.0 << 550.0;
        QTest::newRow("tiny fraction floors at 0.15 then 340") << 0.01 << 2011.0 << 340.0;
        QTest::newRow("container under the divider") << 0.55 << 5.0 << 0.0;
    }
    void flowPaneWidth()
    {
        QFETCH(double, fraction);
        QFETCH(double, container);
        QTEST(FlowWorkspaceLayout::flowPaneWidth(fraction, container), "expected");
    }

    void storedSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("sidebar");
        QTest::newRow("absent") << QVariant() << 0.55 << 248.0;
        QTest::newRow("zero") << QVariant(0.0) << 0.55 << 248.0;
        QTest::newRow("negative") << QVariant(-3.0) << 0.55 << 248.0;
        QTest::newRow("infinite") << QVariant(kInf) << 0.55 << 248.0;
        QTest::newRow("small") << QVariant(0.05) << 0.15 << 212.0;
        QTest::newRow("large") << QVariant(0.95) << 0.85 << 212.0;
        QTest::newRow("sidebar 500") << QVariant(500.0) << 0.85 << 340.0;
        QTest::newRow("sidebar 100") << QVariant(100.0) << 0.85 << 212.0;
    }
    void storedSettings()
    {
        QFETCH(QVariant, stored);
        auto &defaults = UserDefaults::standard();
        defaults.set(QString::fromLatin1(FlowWorkspaceLayout::kSplitFractionKey), stored);
        defaults.set(QString::fromLatin1(FlowWorkspaceLayout::kSidebarWidthKey), stored);
        QTEST(FlowWorkspaceLayout::storedSplitFraction(defaults), "fraction");
        QTEST(FlowWorkspaceLayout::storedSidebarWidth(defaults), "sidebar");
    }

    void persistingClampsAndSkipsNonFinite()
    {
        auto &defaults = UserDefaults::standard();
        FlowWorkspaceLayout::persistFraction(0.97, defaults);
        QCOMPARE(defaults.real(QString::fromLatin1(FlowWorkspaceLayout::kSplitFractionKey)), 0.85);
        FlowWorkspaceLayout::persistFraction(kNaN, defaults);
        QCOMPARE(defaults.real(QString::fromLatin1(FlowWorkspaceLayout::kSplitFractionKey)), 0.85);
    }

    void dividerDrag()
    {
        // Container 1011: pane area 1000, pane at 0.55 is 550.
        auto drag = FlowWorkspaceLayout::dragFraction(0.55, 1011, 550, 100);
        QVERIFY(drag.changed);
        QCOMPARE(drag.fraction, 0.65);
        // Past the right limit the documents pane keeps 300: the fraction may exceed 0.85 until saved.
        drag = FlowWorkspaceLayout::dragFraction(0.55, 1011, 550, 1000);
        QCOMPARE(drag.fraction, 0.7);
        drag = FlowWorkspaceLayout::dragFraction(0.55, 1011, 550, -1000);
        QCOMPARE(drag.fraction, 0.34);
        // Less than a point of change writes nothing.
        QVERIFY(!FlowWorkspaceLayout::dragFraction(0.55, 1011, 550, 0.4).changed);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(FlowLayoutTest)
#include "tst_flowlayout.moc"
