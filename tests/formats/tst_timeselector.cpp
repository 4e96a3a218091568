// The minutes-and-seconds control as the user drives it: typed text becomes
// the value on Return or when the focus leaves a field, steps and chips
// replace uncommitted text, and the fields follow a value changed elsewhere.

#include "formats/CustomTemplateEditorState.h"
#include "formats/views/TimeSelector.h"

#include "support/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace qs;
using Field = TimeSelectorState::Field;

namespace {

// One selector over a plain integer, shown in its own active window.
struct Shown {
    qint64 value;
    std::unique_ptr<TimeSelector> selector;

    Shown(qint64 initial, qint64 lower, qint64 upper, QList<qint64> presets,
          std::optional<QString> zeroLabel = std::nullopt)
        : value(initial)
    {
        selector = std::make_unique<TimeSelector>(
            QStringLiteral("T"), [this] { return value; }, [this](qint64 v) { value = v; }, lower, upper,
            std::move(presets), std::move(zeroLabel));
        selector->show();
        selector->activateWindow();
        ready = QTest::qWaitForWindowActive(selector.get(), 10000);
    }

    bool ready = false;

    QLineEdit *minutes() const { return selector->field(Field::minutes); }
    QLineEdit *seconds() const { return selector->field(Field::seconds); }

    void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    QPushButton *chip(const QString &text) const
    {
        for (QPushButton *button : selector->findChildren<QPushButton *>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};

} // namespace

class TestTimeSelector : public QObject {
    Q_OBJECT
private slots:
    void returnCommitsBothFieldsWithCarry();
    void leavingAFieldCommits();
    void chipsAndStepsReplaceTypedText();
    void followsAValueChangedElsewhere();
    void prepUseShowsTheZeroLabel();
};

void TestTimeSelector::returnCommitsBothFieldsWithCarry()
{
    Shown s(240, 15, 3600, CustomTemplateEditorState::speechPresets());
    QVERIFY(s.ready);
    QCOMPARE(s.minutes()->text(), "4");
    QCOMPARE(s.seconds()->text(), "00");
    s.type(s.minutes(), "7");
    QCOMPARE(s.value, 240); // typing alone changes nothing
    s.type(s.seconds(), "90");
    QTest::keyClick(s.seconds(), Qt::Key_Return);
    QCOMPARE(s.value, 510);
    QCOMPARE(s.minutes()->text(), "8");
    QCOMPARE(s.seconds()->text(), "30");
}

void TestTimeSelector::leavingAFieldCommits()
{
    Shown s(240, 15, 3600, CustomTemplateEditorState::speechPresets());
    QVERIFY(s.ready);
    s.type(s.minutes(), "1:30"); // the colon is dropped: 130 minutes, clamped
    QCOMPARE(s.selector->state().focusedField(), Field::minutes);
    s.seconds()->setFocus(Qt::TabFocusReason);
    QVERIFY(test::waitUntil([&] { return s.value == 3600; }, 5000));
    QCOMPARE(s.minutes()->text(), "60");
    QCOMPARE(s.seconds()->text(), "00");

    s.type(s.minutes(), "2");
    s.seconds()->setFocus(Qt::TabFocusReason);
    QVERIFY(test::waitUntil([&] { return s.value == 120; }, 5000));

    // Leaving the seconds field commits too.
    s.type(s.seconds(), "20");
    s.minutes()->setFocus(Qt::TabFocusReason);
    QVERIFY(test::waitUntil([&] { return s.value == 140; }, 5000));

    // A cleared field keeps its part of the value.
    s.type(s.minutes(), "");
    QTest::keyClick(s.minutes(), Qt::Key_Return);
    QCOMPARE(s.value, 140);
    QCOMPARE(s.minutes()->text(), "2");
    QCOMPARE(s.seconds()->text(), "20");
}

void TestTimeSelector::chipsAndStepsReplaceTypedText()
{
    Shown s(240, 15, 3600, CustomTemplateEditorState::speechPresets());
    QVERIFY(s.ready);
    s.type(s.minutes(), "9");
    QPushButton *chip = s.chip("1:30");
    QVERIFY(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    QCOMPARE(s.value, 90);
    QCOMPARE(s.minutes()->text(), "1");
    QCOMPARE(s.seconds()->text(), "30");

    // A step starts from the bound value, not from text not yet committed.
    s.type(s.seconds(), "55");
    const QList<QToolButton *> steps = s.selector->findChildren<QToolButton *>();
    QCOMPARE(steps.size(), 4); // up and down for each field
    QToolButton *secondsDown = steps.at(3);
    QTest::mouseClick(secondsDown, Qt::LeftButton);
    QCOMPARE(s.value, 85);
    QCOMPARE(s.seconds()->text(), "25");
    // At the lower end a further step leaves the value there.
    s.value = 15;
    s.selector->valueMayHaveChanged();
    QTest::mouseClick(secondsDown, Qt::LeftButton);
    QCOMPARE(s.value, 15);
    QCOMPARE(s.seconds()->text(), "15");
}

void TestTimeSelector::followsAValueChangedElsewhere()
{
    Shown s(240, 15, 3600, CustomTemplateEditorState::speechPresets());
    QVERIFY(s.ready);
    s.type(s.minutes(), "6");
    // Nothing changed: the text being typed stays.
    s.selector->valueMayHaveChanged();
    QCOMPARE(s.minutes()->text(), "6");
    // Another control set the value: the fields show it.
    s.value = 605;
    s.selector->valueMayHaveChanged();
    QCOMPARE(s.minutes()->text(), "10");
    QCOMPARE(s.seconds()->text(), "05");
    QVERIFY(s.selector->state().isChipSelected(605) && !s.selector->state().isChipSelected(600));
}

void TestTimeSelector::prepUseShowsTheZeroLabel()
{
    Shown s(0, 0, 1800, CustomTemplateEditorState::prepPresets(), QStringLiteral("No prep"));
    QVERIFY(s.ready);
    QCOMPARE(s.minutes()->text(), "0");
    QCOMPARE(s.seconds()->text(), "00");
    QLabel *hint = nullptr;
    for (QLabel *label : s.selector->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("No prep"))
            hint = label;
    }
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QPushButton *zero = s.chip("No prep");
    QVERIFY(zero);
    QCOMPARE(zero->toolTip(), "No time");

    QTest::mouseClick(s.selector->findChildren<QToolButton *>().at(0), Qt::LeftButton); // minutes up
    QCOMPARE(s.value, 60);
    QVERIFY(!hint->isVisible());
    QTest::mouseClick(zero, Qt::LeftButton);
    QCOMPARE(s.value, 0);
    QVERIFY(hint->isVisible());
}

QTEST_MAIN(TestTimeSelector)
#include "tst_timeselector.moc"
