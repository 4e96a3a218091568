#include "core/VeruRazaraz.h"
#include "formats/CustomTemplateEditorState.h"
#include "formats/CustomTemplateStore.h"
#include "formats/DebateSetupState.h"
#include "formats/SpeechTimeSettings.h"
#include "formats/views/CustomTemplateEditorView.h"
#include "formats/views/DebateSetupView.h"
#include "formats/views/SetupControls.h"
#include "formats/views/TemplateEditorPalette.h"
#include "formats/views/TemplateInsertGap.h"
#include "formats/views/TemplateSpeechColumn.h"
#include "formats/views/TemplateTimerBox.h"
#include "platform/views/Motion.h"
#include "support/TestHome.h"
#include "support/Wait.h"
#include "team/TeamFormatStore.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace qs;
using motion::ControlEffect;

namespace {

void enter(QWidget *w)
{
    QEvent event(QEvent::Enter);
    QCoreApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// The round setup dialog over a window, with motion as the test asks.
struct SetupFixture {
    QWidget window;
    QPointer<DebateSetupView> view;

    explicit SetupFixture(bool motionOn, DebateConfiguration config = {})
    {
        motion::setOverride(motionOn);
        window.resize(1400, 900);
        window.show();
        view = openDebateSetup(&window, config, [](const DebateSetupOutcome &) {});
    }
};

} // namespace

// The round setup's and the template editor's motion: each control reaches
// the state its hover, press or change asks for, drawn as a transform (the
// layout never moves); with motion off the end state comes at once.
class SetupMotionViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestHome> m_home;

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        VeruRazaraz::resetSharedForTesting();
        SpeechTimeSettings::resetSharedForTesting();
        CustomTemplateStore::shared().activateUser(QStringLiteral("user-a"), std::nullopt);
        TeamFormatStore::shared().clear();
    }
    void cleanup()
    {
        motion::setOverride(std::nullopt);
        m_home.reset();
    }

    void startButtonHoverAndPress()
    {
        SetupFixture f(false);
        StartRoundButton *start = f.view->startButton();
        const QRect geometry = start->geometry();
        auto *effect = ControlEffect::of(start);
        QCOMPARE(effect->scale(), 1.0);
        QCOMPARE(start->shadowLayer()->shadow().blurRadius, 10.0);

        enter(start);
        QVERIFY(start->hovering());
        QCOMPARE(effect->scale(), 1.02);
        QCOMPARE(start->arrowOffset(), 5.0);
        const motion::Shadow deep = start->shadowLayer()->shadow();
        QCOMPARE(deep.blurRadius, 16.0);
        QCOMPARE(deep.offset, QPointF(0, 8));
        QVERIFY(qAbs(deep.color.alphaF() - 0.42) < 0.01);

        QTest::mousePress(start, Qt::LeftButton);
        QVERIFY(qFuzzyCompare(effect->scale(), 1.02 * 0.975));
        QTest::mouseRelease(start, Qt::LeftButton);
        QCOMPARE(effect->scale(), 1.02);

        leave(start);
        QCOMPARE(effect->scale(), 1.0);
        QCOMPARE(start->arrowOffset(), 0.0);
        QCOMPARE(start->shadowLayer()->shadow().blurRadius, 10.0);
        QCOMPARE(start->geometry(), geometry);
    }

    void buttonsPressAndLift_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<qreal>("pressed");
        QTest::addColumn<qreal>("hovered");
        QTest::newRow("close") << QStringLiteral("close") << 0.88 << 1.12;
        QTest::newRow("template button") << QStringLiteral("template") << 0.97 << 1.015;
        QTest::newRow("format card") << QStringLiteral("card") << 0.965 << 1.03;
        QTest::newRow("edit button") << QStringLiteral("edit") << 0.94 << 1.05;
    }
    void buttonsPressAndLift()
    {
        QFETCH(QString, control);
        QFETCH(qreal, pressed);
        QFETCH(qreal, hovered);
        DebateConfiguration config;
        config.customColumns = QStringList{QStringLiteral("1AC")}; // shows the edit button
        config.customTemplateName = QStringLiteral("Drill");
        SetupFixture f(false, config);
        QAbstractButton *button = control == QLatin1String("close")      ? f.view->closeButton()
                                  : control == QLatin1String("template") ? f.view->templateButton()
                                  : control == QLatin1String("card")     ? f.view->formatCard(1)
                                                                         : f.view->editTemplateButton();
        QVERIFY(button->isVisible());
        const QRect geometry = button->geometry();
        auto *effect = ControlEffect::of(button);

        enter(button);
        QCOMPARE(effect->factor(ControlEffect::Hover), hovered);
        QTest::mousePress(button, Qt::LeftButton);
        QCOMPARE(effect->factor(ControlEffect::Press), pressed);
        QVERIFY(qFuzzyCompare(effect->scale(), hovered * pressed));
        QVERIFY(effect->isEnabled());
        QCOMPARE(button->geometry(), geometry); // drawn, not laid out

        // Released outside, so nothing is triggered.
        QTest::mouseMove(button, button->rect().bottomRight() + QPoint(40, 40));
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().bottomRight() + QPoint(40, 40));
        QCOMPARE(effect->factor(ControlEffect::Press), 1.0);
        leave(button);
        QCOMPARE(effect->scale(), 1.0);
        QVERIFY(!effect->isEnabled()); // at rest the control draws directly
    }

    void segmentedHighlightSlides()
    {
        SetupFixture f(true);
        SetupSegmentedControl *side = f.view->sideControl();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QRectF first = side->highlightRect();
        QCOMPARE(first.left(), qreal(side->segment(0)->geometry().left()));

        // A segment press shrinks it to 0.94.
        QTest::mousePress(side->segment(1), Qt::LeftButton);
        motion::Tween *press = side->segment(1)->findChild<motion::Tween *>();
        QVERIFY(press);
        press->finish();
        QCOMPARE(ControlEffect::of(side->segment(1))->factor(ControlEffect::Press), 0.94);
        QTest::mouseRelease(side->segment(1), Qt::LeftButton);
        QCOMPARE(f.view->state().config().side, DebateSide::neg);

        // The caller passed the new selection back: the highlight slides.
        QCOMPARE(side->selection(), 1);
        QVERIFY(side->slide()->running());
        QCOMPARE(side->slide()->target(), 1.0);
        side->slide()->finish();
        QCOMPARE(side->highlightRect().left(), qreal(side->segment(1)->geometry().left()));
        QCOMPARE(side->selectedness(1), 1.0);
        QCOMPARE(side->selectedness(0), 0.0);

        // No valid selection: no highlight, every label unselected; a click
        // still reports its index.
        int clicked = -1;
        SetupSegmentedControl loose({QStringLiteral("A"), QStringLiteral("B")}, 5, [&](int i) { clicked = i; });
        loose.resize(200, 33);
        loose.show();
        QVERIFY(loose.highlightRect().isEmpty());
        QCOMPARE(loose.selectedness(0), 0.0);
        QTest::mouseClick(loose.segment(0), Qt::LeftButton);
        QCOMPARE(clicked, 0);
    }

    void cardEntrance()
    {
        {
            SetupFixture f(true);
            QVERIFY(f.view->entrance()->running());
            QVERIFY(ControlEffect::of(f.view->card())->scale() < 1.0);
            f.view->entrance()->finish();
            QCOMPARE(f.view->backdrop(), 1.0);
            QCOMPARE(ControlEffect::of(f.view->card())->scale(), 1.0);
            QCOMPARE(ControlEffect::of(f.view->card())->opacity(), 1.0);
        }
        {
            SetupFixture f(false); // reduced motion: shown at once
            QVERIFY(!f.view->entrance()->running());
            QCOMPARE(f.view->backdrop(), 1.0);
            QCOMPARE(f.view->card()->size(), QSize(850, 645));
            QVERIFY(!ControlEffect::of(f.view->card())->isEnabled());
        }
    }

    void editorLayerFadesInAndOut()
    {
        SetupFixture f(true);
        f.view->entrance()->finish();
        QTest::mouseClick(f.view->templateButton(), Qt::LeftButton);
        QPointer<CustomTemplateEditorView> editor = f.view->editor();
        QVERIFY(editor);
        QVERIFY(ControlEffect::of(editor)->opacity() < 1.0);
        QVERIFY(test::waitUntil([&] { return ControlEffect::of(editor)->opacity() == 1.0; }));

        editor->state().cancel();
        // Closed at once for the dialog; the layer fades and takes no clicks.
        QVERIFY(!f.view->editor());
        QVERIFY(editor);
        QVERIFY(editor->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(test::waitUntil([&] { return editor.isNull(); }));

        motion::setOverride(false);
        QTest::mouseClick(f.view->templateButton(), Qt::LeftButton);
        editor = f.view->editor();
        QCOMPARE(ControlEffect::of(editor)->opacity(), 1.0);
        editor->state().cancel();
        QVERIFY(test::waitUntil([&] { return editor.isNull(); }));
    }

    void editorMotion()
    {
        motion::setOverride(true);
        QWidget window;
        window.resize(1400, 900);
        CustomTemplateEditorState::Inputs in;
        in.suggestedColumns = {QStringLiteral("Pro Constructive"), QStringLiteral("Con Constructive"),
                               QStringLiteral("Pro Rebuttal")};
        in.suggestedDurations = {240, 180, 120};
        in.onSave = [](const CustomFlowTemplate &) {};
        in.onCancel = [] {};
        auto *view = new CustomTemplateEditorView(std::make_unique<CustomTemplateEditorState>(std::move(in)), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CustomTemplateEditorState &state = view->state();
        const QUuid first = state.columns()[0].id;
        const QUuid second = state.columns()[1].id;
        TemplateSpeechColumn *column = view->columnWidget(first);

        // The header fill fades to the side a typed title names.
        QCOMPARE(column->headerFill(), editorpalette::blueHeader.fill);
        state.setTitle(first, QStringLiteral("1NC"));
        QVERIFY(column->fillTween()->running());
        column->fillTween()->finish();
        QCOMPARE(column->headerFill(), editorpalette::redHeader.fill);

        // The cells' border follows the selection.
        state.select(second);
        QCOMPARE(view->columnWidget(second)->selectionTween()->target(), 1.0);
        view->columnWidget(second)->selectionTween()->finish();
        column->selectionTween()->finish();
        QCOMPARE(view->columnWidget(second)->selectedBorder(), 1.0);
        QCOMPARE(column->selectedBorder(), 0.0);

        // Gap hover: the marker widens to 18 and back to 4.
        TemplateInsertGap *gap = view->insertGaps().value(1);
        enter(gap);
        gap->shownTween()->finish();
        QCOMPARE(gap->width(), 18);
        leave(gap);
        gap->shownTween()->finish();
        QCOMPARE(gap->width(), 4);

        // Set all times: every box changes in one eased change.
        auto *setAll = view->findChild<QToolButton *>(QStringLiteral("setAllTimes"));
        setAll->menu()->actions().at(1)->trigger(); // 1m
        for (const auto &c : state.columns()) {
            TemplateTimerBox *box = view->timerBox(c.id);
            QVERIFY(box->timeTween()->running());
            box->timeTween()->finish();
            QCOMPARE(box->shownSeconds(), 60);
        }

        // The row stepper: from 9 visible rows to 8 on a spring.
        QCOMPARE(state.visibleRows(), 9);
        while (state.rows() > 9)
            state.stepRows(-1);
        view->rowsTween()->finish();
        state.stepRows(-1);
        QVERIFY(view->rowsTween()->running());
        view->rowsTween()->finish();
        QCOMPARE(column->height(), TemplateSpeechColumn::heightFor(8));

        // An inserted speech opens from no width to a full column.
        state.insert(state.columns().size());
        TemplateSpeechColumn *added = view->columnWidget(state.columns().last().id);
        QVERIFY(added->revealTween()->running());
        QVERIFY(added->width() < TemplateSpeechColumn::kColumnWidth);
        added->revealTween()->finish();
        QCOMPARE(added->width(), TemplateSpeechColumn::kColumnWidth);
        QCOMPARE(ControlEffect::of(added)->opacity(), 1.0);
    }
};

QTEST_MAIN(SetupMotionViewTest)
#include "tst_setupmotionview.moc"
