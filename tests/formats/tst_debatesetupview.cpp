#include "formats/CustomTemplateEditorState.h"
#include "core/AuthTestFixture.h"
#include "core/VeruRazaraz.h"
#include "formats/CustomTemplateStore.h"
#include "formats/DebateSetupState.h"
#include "formats/SpeechTimeSettings.h"
#include "formats/views/CustomTemplateEditorView.h"
#include "formats/views/DebateSetupView.h"
#include "formats/views/SetupControls.h"
#include "support/TestHome.h"
#include "support/Wait.h"
#include "team/TeamFormatStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace qs;

class DebateSetupViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestHome> m_home;

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        VeruRazaraz::resetSharedForTesting(); // no session: team formats stay empty
        SpeechTimeSettings::resetSharedForTesting();
        CustomTemplateStore::shared().activateUser(QStringLiteral("user-a"), std::nullopt);
        TeamFormatStore::shared().clear();
    }
    void cleanup() { m_home.reset(); }

    void choicesFlowIntoTheConfigurationAndStartHandsItBack()
    {
        QWidget window;
        window.resize(1100, 700);
        window.show();
        std::optional<DebateSetupOutcome> outcome;
        QPointer<DebateSetupView> view =
            openDebateSetup(&window, DebateConfiguration{}, [&](const DebateSetupOutcome &o) { outcome = o; });
        QVERIFY(view);
        QCOMPARE(view->card()->size(), QSize(850, 645));
        QCOMPARE(view->card()->geometry().center(), window.rect().center());
        QVERIFY(view->state().appeared());

        QTest::keyClicks(view->topicField(), QStringLiteral("Resolved: tests"));
        QTest::mouseClick(view->formatCard(1), Qt::LeftButton);
        QCOMPARE(view->state().config().baseFormat, BaseDebateFormat::lincolnDouglas);
        QCOMPARE(view->sideControl()->segment(1)->text(), QStringLiteral("Neg"));
        QTest::mouseClick(view->sideControl()->segment(1), Qt::LeftButton);
        QCOMPARE(view->state().config().side, DebateSide::neg);
        QCOMPARE(view->templateButton()->text(), QStringLiteral("Save as template"));
        QCOMPARE(view->templateRowTitle()->text(), QStringLiteral("Custom template"));
        QVERIFY(!view->templateRowCheck()->isVisibleTo(view));
        QVERIFY(!view->editTemplateButton()->isVisibleTo(view));

        // A click on the card itself does not cancel.
        QTest::mouseClick(view, Qt::LeftButton, {}, view->card()->geometry().topLeft() + QPoint(200, 300));
        QVERIFY(!outcome);

        QTest::mouseClick(view->startButton(), Qt::LeftButton);
        QVERIFY(outcome.has_value());
        QVERIFY(outcome->started);
        QCOMPARE(outcome->config.topic, QStringLiteral("Resolved: tests"));
        QCOMPARE(outcome->config.side, DebateSide::neg);
        QVERIFY(test::waitUntil([&] { return view.isNull(); }));
    }

    void editorOpensAboveAndItsSaveAppliesTheTemplate()
    {
        QWidget window;
        window.resize(1400, 900);
        window.show();
        std::optional<DebateSetupOutcome> outcome;
        QPointer<DebateSetupView> view =
            openDebateSetup(&window, DebateConfiguration{}, [&](const DebateSetupOutcome &o) { outcome = o; });
        QTest::mouseClick(view->templateButton(), Qt::LeftButton);
        QVERIFY(view->editor());
        QCOMPARE(view->editor()->state().columns().size(), 8);
        QVERIFY(!view->editor()->state().canPublish()); // no team

        view->editor()->state().setName(QStringLiteral("My PF"));
        view->editor()->state().save();
        QVERIFY(test::waitUntil([&] { return !view->editor(); }));
        QVERIFY(view->state().isTemplateChosen());
        QCOMPARE(view->templateButton()->text(), QStringLiteral("Edit template"));
        QCOMPARE(view->templateRowTitle()->text(), QStringLiteral("My PF ") + QChar(0x00B7) + QStringLiteral(" 8 columns"));
        QVERIFY(view->templateRowCheck()->isVisibleTo(view));
        QVERIFY(view->editTemplateButton()->isVisibleTo(view));
        QVERIFY(!view->sideControl()->isVisibleTo(view));
        QCOMPARE(CustomTemplateStore::shared().customTemplates().size(), 1);

        // The backdrop cancels and hands back what was chosen.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(outcome.has_value());
        QVERIFY(!outcome->started);
        QCOMPARE(outcome->config.customTemplateName, QStringLiteral("My PF"));
    }

    void menuShowsNamesAsTyped()
    {
        CustomFlowTemplate t;
        t.name = QStringLiteral("Q&A drill");
        t.columns = {QStringLiteral("1AC"), QStringLiteral("1NC")};
        CustomTemplateStore::shared().upsert(t);
        QWidget window;
        window.resize(1100, 700);
        window.show();
        QPointer<DebateSetupView> view = openDebateSetup(&window, DebateConfiguration{}, [](const DebateSetupOutcome &) {});
        QMenu *menu = view->templateMenuButton()->menu();
        QVERIFY(QMetaObject::invokeMethod(menu, "aboutToShow"));
        QStringList shown;
        for (QAction *action : menu->actions())
            shown << action->iconText();
        QVERIFY2(shown.contains(QStringLiteral("Q&A drill ") + QChar(0x00B7) + QStringLiteral(" 2 columns")),
                 qPrintable(shown.join(" | ")));
    }

    // Drawn in the smallest main window: design sizes are pixels, so the
    // setup column stays clear of the footer, names shrink or are cut with
    // an ellipsis instead of spilling, and the preview keeps its row sizes.
    void fitsTheSmallestWindow()
    {
        CustomFlowTemplate t;
        t.name = QStringLiteral("A very long practice template name that cannot fit the row");
        for (int i = 0; i < 9; ++i)
            t.columns << QStringLiteral("Speech %1").arg(i + 1);
        CustomTemplateStore::shared().upsert(t);
        QWidget window;
        window.resize(1100, 650);
        window.show();
        QPointer<DebateSetupView> view = openDebateSetup(&window, DebateConfiguration{}, [](const DebateSetupOutcome &) {});
        QFrame *card = view->card();
        QVERIFY(window.rect().contains(card->geometry()));

        const auto inCard = [card](QWidget *w) { return QRect(w->mapTo(card, QPoint(0, 0)), w->size()); };
        QLabel *title = nullptr;
        for (auto *label : card->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("New Round Setup"))
                title = label;
        QVERIFY(title);
        QCOMPARE(QFontInfo(title->font()).pixelSize(), 23);
        auto *speaker = card->findChildren<SetupSegmentedControl *>().value(1);
        QVERIFY(speaker && speaker != view->sideControl());
        QVERIFY(inCard(speaker).bottom() < inCard(view->templateButton()).top());

        for (auto *cardTitle : card->findChildren<FittedLabel *>(QStringLiteral("cardTitle")))
            QCOMPARE(cardTitle->shownText(), cardTitle->text());
        for (auto *subtitle : card->findChildren<FittedLabel *>(QStringLiteral("cardSubtitle")))
            QCOMPARE(subtitle->shownText(), subtitle->text());

        view->state().selectCustomTemplate(t);
        auto *rowTitle = qobject_cast<FittedLabel *>(view->templateRowTitle());
        QVERIFY(rowTitle);
        QVERIFY(rowTitle->text().endsWith(QStringLiteral("9 columns")));
        QVERIFY(rowTitle->shownText().endsWith(QChar(0x2026)));
        QVERIFY(inCard(rowTitle).right() < inCard(view->templateRowCheck()).left());
        auto *previewTitle = card->findChild<FittedLabel *>(QStringLiteral("previewTitle"));
        QVERIFY(previewTitle && previewTitle->shownText().endsWith(QChar(0x2026)));

        // Six bars of 24, 8 apart: the list runs past the card's fixed
        // height and is cut there rather than squeezed.
        QVERIFY(test::waitUntil([&] {
            return card->findChildren<FittedLabel *>(QStringLiteral("previewColumnBar")).size() == 6;
        }));
        QList<FittedLabel *> bars = card->findChildren<FittedLabel *>(QStringLiteral("previewColumnBar"));
        std::sort(bars.begin(), bars.end(), [&](QWidget *a, QWidget *b) { return inCard(a).top() < inCard(b).top(); });
        QVERIFY(test::waitUntil([&] { return inCard(bars.last()).top() - inCard(bars.first()).top() == 5 * 32; }));
        for (auto *bar : bars)
            QCOMPARE(bar->height(), 24);
    }

    void publishedFormatJoinsTheTeamListEvenAfterTheEditorCloses()
    {
        test::LoopbackHttpServer server;
        QVERIFY(server.start());
        test::useBackend(test::originOf(server));
        test::storeSessionToken(test::tokenFor(QStringLiteral("coach")));
        server.route("GET", "/team/formats", test::jsonReply(R"({"formats":[]})"));
        test::Reply stored = test::jsonReply(
            R"({"format":{"id":"tf-1","name":"Drill","columns":["1AC","1NC"],"durations":[300,300],"rows":12,"prep_seconds":240}})");
        stored.delayMs = 300;
        server.route("POST", "/team/formats", stored);

        QWidget window;
        window.resize(1400, 900);
        window.show();
        QPointer<DebateSetupView> view = openDebateSetup(
            &window, DebateConfiguration{}, [](const DebateSetupOutcome &) {},
            [] { return std::optional<QString>(QStringLiteral("team-1")); });
        QTest::mouseClick(view->templateButton(), Qt::LeftButton);
        QVERIFY(view->editor());
        CustomTemplateEditorState &editor = view->editor()->state();
        QVERIFY(editor.canPublish());
        editor.setName(QStringLiteral("Drill"));
        editor.publishToTeam();
        QVERIFY(editor.publishing());

        // The user closes the editor before the server answers.
        editor.cancel();
        QVERIFY(test::waitUntil([&] { return !view->editor(); }));
        QVERIFY(server.waitForRequests(2));
        QVERIFY(test::waitUntil([&] {
            const auto &formats = TeamFormatStore::shared().formats();
            return !formats.isEmpty() && formats.first().id == QStringLiteral("tf-1");
        }, 5000));
        QVERIFY(CustomTemplateStore::shared().customTemplates().isEmpty()); // publishing is not saving
    }
};

QTEST_MAIN(DebateSetupViewTest)
#include "tst_debatesetupview.moc"
