#include "core/AttributedStringEquality.h"
#include "core/SafeNumeric.h"
#include "core/views/WindowAccessor.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace sn = qs::SafeNumeric;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

class TestSafeNumeric : public QObject {
    Q_OBJECT
private slots:
    void intClamped_data();
    void intClamped();
    void representableInt_data();
    void representableInt();
    void epochAndDate_data();
    void epochAndDate();
    void unitInterval_data();
    void unitInterval();
    void attributedEquality();
    void windowAccessor();
};

void TestSafeNumeric::intClamped_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("lower");
    QTest::addColumn<qint64>("upper");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("2.9 truncates") << 2.9 << 0ll << 10ll << 2ll;
    QTest::newRow("-0.5 to lower") << -0.5 << 0ll << 10ll << 0ll;
    QTest::newRow("-2.9 toward zero") << -2.9 << -10ll << 10ll << -2ll;
    QTest::newRow("1e300 to upper") << 1e300 << 1ll << 5ll << 5ll;
    QTest::newRow("-1e300 to lower") << -1e300 << 1ll << 5ll << 1ll;
    QTest::newRow("NaN to lower") << kNaN << 1ll << 5ll << 1ll;
    QTest::newRow("+inf to lower, not upper") << kInf << 1ll << 5ll << 1ll;
    QTest::newRow("-inf to lower") << -kInf << 1ll << 5ll << 1ll;
    QTest::newRow("at upper") << 5.0 << 1ll << 5ll << 5ll;
    QTest::newRow("full int64 range, huge")
        << 1e19 << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max()
        << std::numeric_limits<qint64>::max();
    QTest::newRow("full int64 range, 2^62")
        << 4611686018427387904.0 << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max()
        << 4611686018427387904ll;
}

void TestSafeNumeric::intClamped()
{
    QFETCH(double, value);
    QFETCH(qint64, lower);
    QFETCH(qint64, upper);
    QFETCH(qint64, expected);
    QCOMPARE(sn::intClamped(value, lower, upper), expected);
}

void TestSafeNumeric::representableInt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("-1.9") << -1.9 << true << -1ll;
    QTest::newRow("-2^63") << -9223372036854775808.0 << true << std::numeric_limits<qint64>::min();
    QTest::newRow("2^63") << 9223372036854775808.0 << false << 0ll;
    QTest::newRow("largest double below 2^63") << std::nextafter(9223372036854775808.0, 0.0) << true
                                               << 9223372036854774784ll;
    QTest::newRow("below -2^63") << -9223372036854777856.0 << false << 0ll;
    QTest::newRow("NaN") << kNaN << false << 0ll;
    QTest::newRow("-inf") << -kInf << false << 0ll;
}

void TestSafeNumeric::representableInt()
{
    QFETCH(double, value);
    QFETCH(bool, present);
    QFETCH(qint64, expected);
    const std::optional<qint64> result = sn::representableInt(value);
    QCOMPARE(result.has_value(), present);
    if (present)
        QCOMPARE(*result, expected);
}

void TestSafeNumeric::epochAndDate_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("present");

    QTest::newRow("1e10") << 10'000'000'000.0 << true;
    QTest::newRow("1e10 + 1") << 10'000'000'001.0 << false;
    QTest::newRow("-1e10") << -10'000'000'000.0 << true;
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("milliseconds by mistake") << 1'700'000'000'000.0 << false;
    QTest::newRow("NaN") << kNaN << false;
    QTest::newRow("inf") << kInf << false;
}

void TestSafeNumeric::epochAndDate()
{
    QFETCH(double, seconds);
    QFETCH(bool, present);
    const auto e = sn::epoch(seconds);
    QCOMPARE(e.has_value(), present);
    const auto d = sn::date(seconds);
    QCOMPARE(d.has_value(), present);
    if (present) {
        QCOMPARE(*e, seconds);
        QCOMPARE(d->toMSecsSinceEpoch(), qint64(seconds * 1000));
        QCOMPARE(d->timeSpec(), Qt::UTC);
    }
    QVERIFY(!sn::epoch(std::nullopt).has_value());
    QVERIFY(!sn::date(std::nullopt).has_value());
}

void TestSafeNumeric::unitInterval_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("NaN") << kNaN << 0.0;
    QTest::newRow("-0.25") << -0.25 << 0.0;
    QTest::newRow("1.5") << 1.5 << 1.0;
    QTest::newRow("0.25") << 0.25 << 0.25;
    QTest::newRow("+inf") << kInf << 0.0;
    QTest::newRow("1") << 1.0 << 1.0;
}

void TestSafeNumeric::unitInterval()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(sn::unitInterval(value), expected);
}

void TestSafeNumeric::attributedEquality()
{
    qs::AttributedString plain("Resolved: the affirmative");
    qs::AttributedString bolded = plain;
    bolded.addAttribute(qs::attr::Bold, true, {0, 9});
    QVERIFY(!qs::areEqual(plain, bolded));
    QVERIFY(qs::areEqual(bolded, bolded));
    QVERIFY(qs::areEqual(qs::AttributedString(), qs::AttributedString()));
    QVERIFY(!qs::areEqual(plain, qs::AttributedString("Resolved: the negative")));

    // Canonically equal but different code units: the runs differ, so not equal.
    const qs::AttributedString composed(QStringLiteral("caf\u00e9"));
    const qs::AttributedString decomposed(QStringLiteral("cafe\u0301"));
    QVERIFY(!qs::areEqual(composed, decomposed));
}

void TestSafeNumeric::windowAccessor()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *seen = nullptr;
    int calls = 0;
    layout->addWidget(new qs::WindowAccessor([&](QWidget *w) {
        seen = w;
        ++calls;
    }));
    QVERIFY(QTest::qWaitFor([&] { return calls > 0; }, 1000));
    QCOMPARE(seen, &window);

    // Not in a window on the next turn: never called, also not once placed later.
    int loneCalls = 0;
    auto *lone = new qs::WindowAccessor([&](QWidget *) { ++loneCalls; });
    QTest::qWait(50);
    layout->addWidget(lone);
    QTest::qWait(50);
    QCOMPARE(loneCalls, 0);

    // Destroyed before its turn: the queued look is dropped.
    int goneCalls = 0;
    auto *gone = new qs::WindowAccessor([&](QWidget *) { ++goneCalls; }, &window);
    delete gone;
    QTest::qWait(50);
    QCOMPARE(goneCalls, 0);
    QCOMPARE(calls, 1);
}

QTEST_MAIN(TestSafeNumeric)
#include "tst_safenumeric.moc"
