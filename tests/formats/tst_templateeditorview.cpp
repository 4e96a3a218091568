#include "formats/CustomTemplateEditorState.h"
#include "formats/views/CustomTemplateEditorView.h"
#include "formats/views/TemplateSpeechColumn.h"
#include "formats/views/TemplateTimerBox.h"
#include "formats/views/TimeSelector.h"

#include "support/Wait.h"

#include <QApplication>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>

using namespace qs;

namespace {

QString labelText(QWidget *root, const char *name)
{
    auto *l = root->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

struct Fixture {
    QWidget window;
    QList<CustomFlowTemplate> saved;
    int cancelled = 0;
    CustomTemplateEditorView *view = nullptr;
    CustomTemplateEditorState *state = nullptr;

    explicit Fixture(std::optional<CustomFlowTemplate> initial = std::nullopt)
    {
        window.resize(1400, 900);
        CustomTemplateEditorState::Inputs in;
        in.initial = std::move(initial);
        in.onSave = [this](const CustomFlowTemplate &t) { saved << t; };
        in.onDelete = [](const QUuid &) {};
        in.onCancel = [this] { ++cancelled; };
        view = new CustomTemplateEditorView(std::make_unique<CustomTemplateEditorState>(std::move(in)), &window);
        state = &view->state();
        window.show();
        view->show();
    }
};

} // namespace

class TestTemplateEditorView : public QObject {
    Q_OBJECT
private slots:
    void showsStateAndFollowsChanges();
    void typingAndSaving();
    void timePopovers();
    void dropReordersAndRemoveButton();
    void backdropCancels();
    void footerPublishFollowsTeamAndReply();
    void fitsTheSmallestWindow();
    void toolbarLimits();
};

void TestTemplateEditorView::showsStateAndFollowsChanges()
{
    Fixture f;
    QVERIFY(f.state->appeared());
    QCOMPARE(f.view->geometry(), f.window.rect());
    QCOMPARE(f.view->card()->width(), CustomTemplateEditorView::kCardWidth);
    QCOMPARE(labelText(f.view, "speechCount"), "5");
    QCOMPARE(labelText(f.view, "rowCount"), "17");
    QCOMPARE(labelText(f.view, "roundTotal"), "20m");
    QCOMPARE(labelText(f.view, "timerCount"), "5");
    QCOMPARE(labelText(f.view, "prepValue"), "3:00");
    QCOMPARE(labelText(f.view, "railPrep"), "3:00");
    QCOMPARE(labelText(f.view, "legendNote"), "Showing 9 of 17 rows");
    QCOMPARE(f.view->findChildren<QLineEdit *>("speechTitle").size(), 5);
    QCOMPARE(f.view->columnWidget(f.state->columns()[0].id)->visibleCells(), 9);

    f.view->findChild<QPushButton *>("addSpeech")->click();
    QCOMPARE(labelText(f.view, "speechCount"), "6");
    QCOMPARE(labelText(f.view, "roundTotal"), "24m");
    const QUuid added = f.state->columns().last().id;
    QVERIFY(f.view->columnWidget(added));
    QVERIFY(f.view->timerBox(added));
    // The new heading takes the keyboard focus on the next turn.
    QVERIFY(test::waitUntil([&] { return f.view->columnWidget(added)->titleField()->hasFocus(); }, 1000));
    QCOMPARE(f.view->columnWidget(added)->titleField()->placeholderText(), "SPEECH 6");

    f.state->setPrepSeconds(0);
    QCOMPARE(labelText(f.view, "prepValue"), "None");
    QCOMPARE(labelText(f.view, "railPrep"), "none");
    for (int i = 0; i < 7; ++i)
        f.state->stepRows(-1);
    QCOMPARE(labelText(f.view, "legendNote"), "Showing 9 of 10 rows");
    QVERIFY(!f.view->findChild<QLabel *>("legendNote")->isHidden());
    f.state->stepRows(-1); // nine rows all fit: no note
    QVERIFY(f.view->findChild<QLabel *>("legendNote")->isHidden());
    for (int i = 0; i < 4; ++i)
        f.state->stepRows(-1);
    QCOMPARE(labelText(f.view, "rowCount"), "5");
    QCOMPARE(f.view->columnWidget(added)->visibleCells(), 5);
    QVERIFY(f.view->findChild<QLabel *>("legendNote")->isHidden());
}

void TestTemplateEditorView::typingAndSaving()
{
    Fixture f;
    auto *save = f.view->findChild<QPushButton *>("saveButton");
    QCOMPARE(save->text(), "Save Format");
    QVERIFY(!save->isEnabled());
    auto *name = f.view->findChild<QLineEdit *>("formatName");
    QTest::keyClicks(name, "Parli");
    QCOMPARE(f.state->name(), "Parli");
    QVERIFY(save->isEnabled());

    const QUuid second = f.state->columns()[1].id;
    QLineEdit *title = f.view->columnWidget(second)->titleField();
    title->setFocus();
    QVERIFY(test::waitUntil([&] { return f.state->focused() == second; }, 1000));
    QCOMPARE(f.state->selected(), second);
    title->selectAll();
    QTest::keyClicks(title, "PM");
    QCOMPARE(f.state->title(second), "PM");
    QTest::keyClick(title, Qt::Key_Return);
    QVERIFY(!f.state->focused());

    save->click();
    QCOMPARE(f.saved.size(), 1);
    QCOMPARE(f.saved.first().name, "Parli");
    QCOMPARE(f.saved.first().columns.at(1), "PM");
}

void TestTemplateEditorView::timePopovers()
{
    Fixture f;
    const QUuid third = f.state->columns()[2].id;
    TemplateTimerBox *box = f.view->timerBox(third);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->boxRect().center());
    QCOMPARE(f.state->timeMenu(), third);
    QCOMPARE(f.state->selected(), third);
    TimeSelector *selector = f.view->openTimeSelector();
    QVERIFY(selector);
    QVERIFY(selector->isVisible());
    QCOMPARE(selector->field(TimeSelectorState::Field::minutes)->text(), "4");

    QLineEdit *minutes = selector->field(TimeSelectorState::Field::minutes);
    QLineEdit *seconds = selector->field(TimeSelectorState::Field::seconds);
    minutes->selectAll();
    QTest::keyClicks(minutes, "7");
    seconds->selectAll();
    QTest::keyClicks(seconds, "90");
    QTest::keyClick(seconds, Qt::Key_Return);
    QCOMPARE(f.state->seconds(third), 510);
    QCOMPARE(minutes->text(), "8");
    QCOMPARE(seconds->text(), "30");
    QCOMPARE(labelText(f.view, "roundTotal"), "24:30");

    // The prep box takes over the one popover.
    f.view->findChild<QPushButton *>("prepBox")->click();
    QCOMPARE(f.state->timeMenu(), CustomTemplateEditorState::prepMenuID());
    QVERIFY(test::waitUntil([&] { return f.view->openTimeSelector() && f.view->openTimeSelector()->isVisible(); }, 1000));
    QCOMPARE(f.view->openTimeSelector()->state().title(), "PREP FOR EACH SIDE");
    f.view->openTimeSelector()->state().commit(480);
    QCOMPARE(f.state->prepSeconds(), 480);
    QCOMPARE(labelText(f.view, "prepValue"), "8:00");

    // Dismissal by the platform (here: hiding the popup) clears the menu.
    f.view->openTimeSelector()->window()->hide();
    QVERIFY(!f.state->timeMenu());
}

void TestTemplateEditorView::dropReordersAndRemoveButton()
{
    CustomFlowTemplate t;
    t.columns = {"A", "B", "C", "D"};
    Fixture f(t);
    const QUuid a = f.state->columns()[0].id;
    const QUuid c = f.state->columns()[2].id;

    QMimeData mime;
    mime.setText(a.toString(QUuid::WithoutBraces).toUpper());
    TemplateSpeechColumn *target = f.view->columnWidget(c);
    // A drop reaches only the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QStringList order;
    for (const auto &column : f.state->columns())
        order << column.title;
    QCOMPARE(order, QStringList({"B", "C", "A", "D"}));

    QMimeData junk;
    junk.setText("not an id");
    QDragEnterEvent enterJunk(QPoint(10, 10), Qt::MoveAction, &junk, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enterJunk);
    QDropEvent refused(QPointF(10, 10), Qt::MoveAction, &junk, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &refused);
    QVERIFY(!refused.isAccepted());

    TemplateTimerBox *box = f.view->timerBox(a);
    QVERIFY(!box->removeButton()->isVisible());
    f.state->hoverEntered(a);
    QVERIFY(box->removeButton()->isVisible());
    box->removeButton()->click();
    QCOMPARE(f.state->columns().size(), 3);
    QVERIFY(!f.view->timerBox(a));
    QCOMPARE(labelText(f.view, "speechCount"), "3");
}

void TestTemplateEditorView::backdropCancels()
{
    Fixture f;
    QTest::mouseClick(f.view, Qt::LeftButton, {}, f.view->card()->geometry().center());
    QCOMPARE(f.cancelled, 0);
    QTest::mouseClick(f.view, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.cancelled, 1);
    f.view->findChild<QToolButton *>("closeButton")->click();
    QCOMPARE(f.cancelled, 2);
}

void TestTemplateEditorView::footerPublishFollowsTeamAndReply()
{
    Fixture f;
    auto *publish = f.view->findChild<QPushButton *>("publishButton");
    auto *note = f.view->findChild<QLabel *>("publishNote");
    QVERIFY(publish && note);
    QVERIFY(publish->isHidden()); // no team: no button
    QVERIFY(note->isHidden());    // no attempt yet: the note takes no space

    bool hasTeam = false;
    std::function<void(Result<TeamFlowFormat>)> reply;
    f.state->setTeamPublishing([&](const CustomFlowTemplate &, std::function<void(Result<TeamFlowFormat>)> done) {
        reply = std::move(done);
    }, [](const TeamFlowFormat &) {}, [&] { return hasTeam; });
    QVERIFY(publish->isHidden());
    hasTeam = true;
    f.state->setName(QStringLiteral(" ")); // any redraw asks for the team again
    QVERIFY(!publish->isHidden());
    QVERIFY(!publish->isEnabled());
    QCOMPARE(publish->toolTip(), "Give the format a name first");

    f.state->setName(QStringLiteral("Drill"));
    QVERIFY(publish->isEnabled());
    QCOMPARE(publish->toolTip(), "Share this format with everyone on your team");
    publish->click();
    QCOMPARE(publish->text(), QString("Publishing") + QChar(0x2026));
    QVERIFY(!publish->isEnabled());
    // Publishing disables the button but does not mute its face.
    QVERIFY(publish->styleSheet().contains("rgba(18,18,18,1)"));

    reply(Error("qs", 403, QStringLiteral("Ask your coach for the Prep duty to publish team formats.")));
    QVERIFY(test::waitUntil([&] { return !f.state->publishing(); }, 2000));
    QVERIFY(!note->isHidden());
    QCOMPARE(note->text(), "Ask your coach for the Prep duty to publish team formats.");
    // A long message takes the full note width and wraps to two whole lines.
    QCOMPARE(note->width(), CustomTemplateEditorView::kPublishNoteWidth);
    QVERIFY(note->heightForWidth(note->width()) <= note->maximumHeight());
    QVERIFY(note->styleSheet().contains("rgba(192,62,62,1)"));

    // A server message too long for two lines is cut, and its tooltip shows
    // the whole text literally, even when it looks like markup.
    publish->click();
    QString markup = QStringLiteral("<b>Refused</b> <img src=\"file:///etc/hosts\">");
    for (int i = 0; i < 20; ++i)
        markup += QStringLiteral(" and more");
    reply(Error("qs", 500, markup));
    QVERIFY(test::waitUntil([&] { return !f.state->publishing(); }, 2000));
    QCOMPARE(note->textFormat(), Qt::PlainText);
    QVERIFY(note->text() != markup);
    QTextDocument shown;
    shown.setHtml(note->toolTip());
    QVERIFY(Qt::mightBeRichText(note->toolTip()));
    QCOMPARE(shown.toPlainText(), markup);

    // A word wider than the note (a link, an id) is broken rather than run
    // past the note's edge, and the cut message stays readable in full.
    publish->click();
    const QString token = QStringLiteral("Refused: id=") + QString(200, u'x');
    reply(Error("qs", 500, token));
    QVERIFY(test::waitUntil([&] { return !f.state->publishing(); }, 2000));
    const QStringList lines = note->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    for (const QString &line : lines)
        QVERIFY(note->fontMetrics().horizontalAdvance(line) <= note->width());
    shown.setHtml(note->toolTip());
    QCOMPARE(shown.toPlainText(), token);

    publish->click();
    QVERIFY(note->isHidden()); // the old note goes as the new attempt starts
    reply(TeamFlowFormat{"f1", "Drill", {"1AC"}, {240}, 17, 180});
    QVERIFY(test::waitUntil([&] { return !f.state->publishing(); }, 2000));
    QCOMPARE(note->text(), "Shared with your team.");
    QVERIFY(note->styleSheet().contains("rgba(46,158,91,1)"));
    QCOMPARE(publish->text(), "Publish to team");
}

// The main window can be as small as 1100 by 650, less than the card's
// natural size: the card keeps inside it with every control reachable, and
// the rows scroll instead of running off the bottom.
void TestTemplateEditorView::fitsTheSmallestWindow()
{
    CustomFlowTemplate t;
    t.name = QStringLiteral("Drill");
    for (int i = 0; i < 12; ++i)
        t.columns << QStringLiteral("Speech %1").arg(i + 1);
    Fixture f(t);
    QCOMPARE(f.view->card()->width(), CustomTemplateEditorView::kCardWidth); // room enough: full size
    // The stepper's outline is drawn whole: its glyph buttons paint no face
    // of their own over the white box and its rounded corner.
    auto *stepper = f.view->findChild<QWidget *>(QStringLiteral("rowStepper"));
    QVERIFY(stepper);
    QCOMPARE(stepper->findChildren<QToolButton *>().size(), 2);
    QVERIFY(test::waitUntil([&] {
        const QImage face = stepper->grab().toImage();
        const QColor edge = face.pixelColor(face.width() - 1, face.height() / 2);
        const QColor inside = face.pixelColor(face.width() - 4, face.height() / 2); // beside the plus glyph
        return qAbs(edge.red() - 0xE6) < 12 && qAbs(edge.green() - 0xE2) < 12 && qAbs(edge.blue() - 0xDD) < 12
            && inside == QColor(Qt::white);
    }));
    // The last timer box sits low in the window: its popover opens above
    // it rather than past the bottom of the screen.
    f.state->openTimeMenu(f.state->columns().last().id);
    QVERIFY(f.view->openTimeSelector());
    QWidget *popover = f.view->openTimeSelector()->window();
    QVERIFY(popover->screen()->availableGeometry().contains(popover->geometry()));
    popover->hide();
    QVERIFY(!f.state->timeMenu());

    f.window.resize(1100, 650);
    QVERIFY(test::waitUntil([&] { return f.view->card()->width() < CustomTemplateEditorView::kCardWidth; }));
    QVERIFY(f.window.rect().contains(f.view->card()->geometry()));
    for (const char *name : {"saveButton", "cancelButton", "deleteButton", "addSpeech", "closeButton", "formatName"}) {
        auto *w = f.view->findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY2(w && w->isVisible(), name);
        const QRect inWindow(w->mapTo(&f.window, QPoint(0, 0)), w->size());
        QVERIFY2(f.window.rect().contains(inWindow), name);
    }
    auto *scroll = f.view->findChild<QScrollArea *>(QStringLiteral("columnScroll"));
    QVERIFY(scroll);
    QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(test::waitUntil([&] { return scroll->verticalScrollBar()->isVisible(); }));

    f.window.resize(1400, 900);
    QVERIFY(test::waitUntil([&] { return f.view->card()->width() == CustomTemplateEditorView::kCardWidth; }));
    QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff); // the whole grid shows again
}

void TestTemplateEditorView::toolbarLimits()
{
    CustomFlowTemplate t;
    t.name = QStringLiteral("Drill");
    for (int i = 0; i < 15; ++i)
        t.columns << QStringLiteral("S%1").arg(i + 1);
    t.durations = QList<qint64>(14, 240) << 75;
    t.rows = 6;
    Fixture f(t);
    auto *add = f.view->findChild<QPushButton *>(QStringLiteral("addSpeech"));
    QVERIFY(add && add->isEnabled());
    add->click();
    QCOMPARE(f.state->columns().size(), 16);
    QCOMPARE(f.state->columns().last().seconds, 75); // the last speech's time
    QVERIFY(!add->isEnabled());
    QCOMPARE(add->toolTip(), "A flow holds at most 16 speeches");

    QToolButton *minus = nullptr;
    QToolButton *plus = nullptr;
    for (QToolButton *b : f.view->findChild<QWidget *>(QStringLiteral("rowStepper"))->findChildren<QToolButton *>())
        (b->property("symbol").toString() == QLatin1String("minus") ? minus : plus) = b;
    QVERIFY(minus && plus);
    QVERIFY(minus->isEnabled());
    minus->click();
    QCOMPARE(f.state->rows(), 5);
    QVERIFY(!minus->isEnabled());
    plus->click();
    QCOMPARE(f.state->rows(), 6);
    while (f.state->rows() < 49)
        f.state->stepRows(1);
    QVERIFY(plus->isEnabled());
    plus->click();
    QCOMPARE(f.state->rows(), 50);
    QVERIFY(!plus->isEnabled());
    QVERIFY(minus->isEnabled());
}

QTEST_MAIN(TestTemplateEditorView)
#include "tst_templateeditorview.moc"
