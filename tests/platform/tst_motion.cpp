#include "platform/views/ApplicationStyle.h"
#include "platform/views/Motion.h"
#include "platform/views/Popover.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

using namespace qs;
using namespace qs::motion;

namespace {

// A plain filled square, so painted transforms show in its pixels.
class Swatch : public QWidget {
public:
    explicit Swatch(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
};

} // namespace

// The kit's motion: springs as Qt curves, animated values, the painted
// scale and opacity of controls, hover and press, reduced motion; and the
// application style every screen inherits.
class MotionTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setOverride(std::nullopt); }

    void springsBecomeMatchingCurves_data()
    {
        QTest::addColumn<qreal>("response");
        QTest::addColumn<qreal>("damping");
        QTest::newRow("press, bouncy") << 0.28 << 0.58;
        QTest::newRow("entrance") << 0.42 << 0.82;
        QTest::newRow("critically damped") << 0.3 << 1.0;
        QTest::newRow("overdamped") << 0.3 << 1.4;
    }
    void springsBecomeMatchingCurves()
    {
        QFETCH(qreal, response);
        QFETCH(qreal, damping);
        const Curve curve = Curve::spring(response, damping);
        const qreal seconds = curve.durationMs / 1000.0;
        QVERIFY(curve.durationMs > 0);
        QCOMPARE(curve.easing.valueForProgress(0), 0.0);
        QCOMPARE(curve.easing.valueForProgress(1), 1.0);
        qreal peak = 0;
        for (int i = 1; i < 100; ++i) {
            const qreal p = i / 100.0;
            const qreal expected = springValue(response, damping, p * seconds);
            const qreal drawn = curve.easing.valueForProgress(p);
            QVERIFY2(std::abs(drawn - expected) < 0.01,
                     qPrintable(QStringLiteral("at %1: %2 against %3").arg(p).arg(drawn).arg(expected)));
            peak = qMax(peak, drawn);
        }
        // An underdamped spring overshoots; a damped one never does.
        QCOMPARE(peak > 1.0 + 1e-4, damping < 1.0);
        // After the curve ends the spring stays put.
        QVERIFY(std::abs(1 - springValue(response, damping, seconds)) <= 0.0011);
        QVERIFY(std::abs(1 - springValue(response, damping, seconds * 1.5)) <= 0.0011);
    }

    void tweensJumpWithMotionOffAndFinishWhereTheyAim()
    {
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QList<qreal> applied;
        Tween tween(&owner, Curve::easeOut(0.2), 0, [&](qreal v) { applied.append(v); });

        setOverride(false);
        QVERIFY(!enabled());
        tween.animateTo(1);
        QVERIFY(!tween.running());
        QCOMPARE(applied, QList<qreal>{1.0});

        setOverride(true);
        applied.clear();
        tween.animateTo(0.25);
        QVERIFY(tween.running());
        QCOMPARE(tween.target(), 0.25);
        // Aiming again at the same target keeps the running animation.
        tween.animateTo(0.25);
        QVERIFY(tween.running());
        tween.finish();
        QVERIFY(!tween.running());
        QCOMPARE(tween.value(), 0.25);
        QCOMPARE(applied.last(), 0.25);

        // Started again after it finished, it moves on from where it is:
        // the new target is never reported before the way there.
        applied.clear();
        tween.animateTo(1);
        QVERIFY(!applied.isEmpty());
        QCOMPARE(applied.first(), 0.25);
        tween.finish();
        QCOMPARE(applied.last(), 1.0);

        // A hidden owner gets its end state at once.
        owner.hide();
        tween.animateTo(0.75);
        QVERIFY(!tween.running());
        QCOMPARE(tween.value(), 0.75);
    }

    // A rising page is covered by its moving picture until it lands; the
    // page itself is never moved or given an effect.
    void riseInCoversThePageUntilItLands()
    {
        QWidget host;
        host.resize(400, 300);
        auto *page = new Swatch(&host);
        page->setGeometry(0, 0, 400, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const auto covers = [&] { return host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() - 1; };

        setOverride(false);
        riseIn(page, 14, Curve::easeOut(0.32), Qt::white);
        QCOMPARE(covers(), 0);

        setOverride(true);
        riseIn(page, 14, Curve::easeOut(0.32), Qt::white);
        QCOMPARE(covers(), 1);
        const QImage start = host.grab().toImage();
        QCOMPARE(start.pixelColor(200, 5), QColor(Qt::white)); // covered, not yet risen
        QTRY_COMPARE(covers(), 0);
        QCOMPARE(page->geometry(), QRect(0, 0, 400, 300));
        QVERIFY(!page->graphicsEffect());
    }

    void hoverProgressFollowsThePointer()
    {
        setOverride(false);
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        auto *hover = new HoverProgress(&owner, Curve::easeInOut(0.12));
        QCOMPARE(hover->value(), 0.0);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&owner, &enter);
        QCOMPARE(hover->value(), 1.0);
        owner.hide(); // hidden, it rests
        QCOMPARE(hover->value(), 0.0);
        owner.show();
        QCoreApplication::sendEvent(&owner, &enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&owner, &leave);
        QCOMPARE(hover->value(), 0.0);
    }

    void turningMotionOffIsAnnounced()
    {
        QSignalSpy spy(&Switch::instance(), &Switch::changed);
        setOverride(false);
        setOverride(false);
        setOverride(true);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
    }

    void scaleIsPaintedNotLaidOut()
    {
        QWidget parent;
        parent.resize(200, 200);
        parent.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        parent.setPalette(palette);
        auto *swatch = new Swatch(&parent);
        swatch->setGeometry(50, 50, 100, 100);
        auto *effect = ControlEffect::of(swatch);
        QCOMPARE(ControlEffect::of(swatch), effect); // one per widget
        effect->setFactor(ControlEffect::Hover, 0.5);
        effect->setFactor(ControlEffect::Press, 0.8);
        QCOMPARE(effect->scale(), 0.4);
        QCOMPARE(swatch->geometry(), QRect(50, 50, 100, 100));

        const QImage shrunk = parent.grab().toImage();
        QCOMPARE(shrunk.pixelColor(100, 100), QColor(Qt::red));  // the centre stays
        QCOMPARE(shrunk.pixelColor(55, 55), QColor(Qt::white));  // the corners went in
        QCOMPARE(shrunk.pixelColor(145, 145), QColor(Qt::white));

        effect->setFactor(ControlEffect::Press, 1.0);
        effect->setFactor(ControlEffect::Hover, 1.2);
        const QImage grown = parent.grab().toImage();
        QCOMPARE(grown.pixelColor(45, 100), QColor(Qt::red)); // beyond its own rectangle
        QCOMPARE(grown.pixelColor(30, 100), QColor(Qt::white));

        effect->setFactor(ControlEffect::Hover, 1.0);
        effect->setOpacity(0);
        QCOMPARE(parent.grab().toImage().pixelColor(100, 100), QColor(Qt::white));
    }

    void nestedScale()
    {
        QWidget parent;
        parent.resize(300, 300);
        parent.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        parent.setPalette(palette);
        auto *card = new QWidget(&parent);
        card->setGeometry(20, 20, 260, 260);
        new ShadowLayer(card, {QColor(0, 0, 0, 40), 10, QPointF(0, 4), 8});
        auto *swatch = new Swatch(card);
        swatch->setGeometry(30, 30, 100, 100);
        ControlEffect::of(swatch)->setFactor(ControlEffect::Hover, 1.1);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const QImage img = parent.grab().toImage();
        img.save("/tmp/shots/nested.png");
        QCOMPARE(img.pixelColor(100, 100), QColor(Qt::red));
    }

    void hoverAndPressReachTheirEndStates()
    {
        setOverride(false);
        QWidget window;
        window.resize(300, 200);
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        button->setGeometry(100, 80, 100, 40);
        auto *hover = new HoverScale(button, 1.1, Curve::spring(0.3, 0.7));
        auto *press = new PressScale(button, 0.9, Curve::spring(0.28, 0.58));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *effect = ControlEffect::of(button);

        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(hover->hovering());
        QCOMPARE(effect->scale(), 1.1);

        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(press->pressed());
        QCOMPARE(effect->factor(ControlEffect::Press), 0.9);
        QVERIFY(qFuzzyCompare(effect->scale(), 1.1 * 0.9));
        // Sliding off while held releases the button; coming back presses it.
        QTest::mouseMove(button, QPoint(250, 20));
        QVERIFY(!press->pressed());
        QTest::mouseMove(button, QPoint(50, 20));
        QVERIFY(press->pressed());
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(!press->pressed());
        QCOMPARE(effect->factor(ControlEffect::Press), 1.0);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        QVERIFY(!hover->hovering());
        QCOMPARE(effect->scale(), 1.0);
        QCOMPARE(button->geometry(), QRect(100, 80, 100, 40));
    }

    void hoverWithMotionOnSettlesAtItsTarget()
    {
        setOverride(true);
        QWidget window;
        window.resize(300, 200);
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        button->setGeometry(100, 80, 100, 40);
        auto *hover = new HoverScale(button, 1.12, Curve::spring(0.3, 0.7));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(hover->tween()->running());
        hover->tween()->finish();
        QCOMPARE(ControlEffect::of(button)->scale(), 1.12);
    }

    void fadeEndsAndReports()
    {
        setOverride(false);
        QWidget layer;
        layer.show();
        bool done = false;
        fade(&layer, 0, 1, Curve::easeInOut(0.16), [&] { done = true; });
        QVERIFY(done);
        QCOMPARE(ControlEffect::of(&layer)->opacity(), 1.0);
    }

    void applicationStyleDressesMenusTooltipsAndScrollBars()
    {
        setOverride(false);
        appstyle::install(*qApp);
        QMenu menu;
        menu.addAction(QStringLiteral("New Custom Template…"));
        menu.ensurePolished();
        QCOMPARE(menu.font().pixelSize(), 13);
        QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
        // Padding around the entries: wider and taller than the bare text.
        const QFontMetrics metrics(menu.font());
        QVERIFY(menu.sizeHint().height() >= metrics.height() + 2 * 6 + 2 * 6);

        // Thin bars that take their own strip: content is never under them.
        QScrollBar bar(Qt::Vertical);
        bar.ensurePolished();
        QCOMPARE(bar.sizeHint().width(), 8);
        QScrollArea area;
        area.setFrameShape(QFrame::NoFrame);
        area.resize(200, 100);
        auto *content = new QWidget;
        content->setFixedSize(180, 400);
        area.setWidget(content);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QVERIFY(area.verticalScrollBar()->isVisible());
        QCOMPARE(area.viewport()->width(), 200 - 8);
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ScrollBar_Transient), 0);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("QToolTip")));
    }

    void popoverPointsAtItsAnchor()
    {
        QWidget window;
        window.resize(400, 300);
        auto *anchor = new QWidget(&window);
        anchor->setGeometry(150, 20, 100, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Popover popover(&window);
        auto *content = new QLabel(QStringLiteral("Time"));
        content->setFixedSize(160, 80);
        popover.layout()->addWidget(content);
        popover.openAt(anchor, anchor->rect());
        QVERIFY(popover.isVisible());
        const QPoint tip = popover.mapToGlobal(popover.arrowTip());
        const QPoint anchorCentre = anchor->mapToGlobal(anchor->rect().center());
        QVERIFY(std::abs(tip.x() - anchorCentre.x()) <= 1);
        if (!popover.opensAbove())
            QVERIFY(tip.y() >= anchor->mapToGlobal(anchor->rect().bottomLeft()).y());
        // The content sits inside the panel, clear of the arrow.
        QVERIFY(content->geometry().top() > Popover::kArrowHeight || popover.opensAbove());
        popover.hide();

        // With no room below on the screen it opens above.
        const QRect screen = window.screen()->availableGeometry();
        window.move(screen.left(), screen.bottom() - 120);
        anchor->move(150, 60);
        QVERIFY(QTest::qWaitFor([&] { return window.geometry().bottom() > screen.bottom() - 130; }));
        popover.openAt(anchor, anchor->rect());
        QVERIFY(popover.opensAbove());
        QVERIFY(popover.mapToGlobal(popover.arrowTip()).y() <= anchor->mapToGlobal(QPoint(0, 0)).y());
    }
};

QTEST_MAIN(MotionTest)
#include "tst_motion.moc"
