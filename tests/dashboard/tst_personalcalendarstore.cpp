#include "core/LocalCacheManager.h"
#include "dashboard/PersonalCalendarStore.h"
#include "platform/Files.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

std::optional<bool> runDelete(PersonalCalendarStore &store, const QString &uid)
{
    std::optional<bool> out;
    auto run = [&]() -> QCoro::Task<void> { out = co_await store.deleteData(uid); };
    auto task = run();
    if (!waitUntil([&] { return out.has_value(); }, 20000))
        return std::nullopt;
    return out;
}

} // namespace

// The personal calendar as account switching and deletion drive it.
class PersonalCalendarStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanup()
    {
        PersonalCalendarStore::shared().switchAccount(std::nullopt, std::nullopt);
        m_home.reset();
    }

    void switchingLoadsOnlyThatAccountsCalendar()
    {
        const auto file = PersonalCalendarStore::calendarFile(QStringLiteral("alice"));
        QVERIFY(file.ok());
        QCOMPARE(*file, files::supportRoot() + QStringLiteral("/PersonalCalendars/")
                            + LocalCacheManager::accountDirectoryComponent(QStringLiteral("alice")) + QStringLiteral(".json"));
        QVERIFY(writeTestFile(*file, R"({"events":[1]})"));
        QVERIFY(writeTestFile(*PersonalCalendarStore::calendarFile(QStringLiteral("carol")), "{broken"));

        auto &store = PersonalCalendarStore::shared();
        store.switchAccount(QStringLiteral("alice"), std::nullopt);
        QCOMPARE(boost::json::serialize(store.events()), std::string(R"({"events":[1]})"));
        store.switchAccount(QStringLiteral("bob"), QStringLiteral("alice"));
        QVERIFY(store.events().is_null());
        store.switchAccount(QStringLiteral("carol"), std::nullopt); // unreadable: nothing loaded
        QVERIFY(store.events().is_null());
        store.switchAccount(std::nullopt, std::nullopt);
        QVERIFY(!store.activeUserID());
    }

    void deletionClearsTheActiveAccountOnly()
    {
        auto &store = PersonalCalendarStore::shared();
        QVERIFY(writeTestFile(*PersonalCalendarStore::calendarFile(QStringLiteral("alice")), R"({"a":1})"));
        QVERIFY(writeTestFile(*PersonalCalendarStore::calendarFile(QStringLiteral("bob")), R"({"b":1})"));

        store.switchAccount(QStringLiteral("bob"), std::nullopt);
        QCOMPARE(runDelete(store, QStringLiteral("alice")), std::optional<bool>(true));
        QVERIFY(!QFileInfo::exists(*PersonalCalendarStore::calendarFile(QStringLiteral("alice"))));
        QVERIFY(store.events().is_object()); // bob's calendar stays loaded

        QCOMPARE(runDelete(store, QStringLiteral("bob")), std::optional<bool>(true));
        QVERIFY(store.events().is_null());
        QVERIFY(!QFileInfo::exists(*PersonalCalendarStore::calendarFile(QStringLiteral("bob"))));
        QCOMPARE(runDelete(store, QStringLiteral("bob")), std::optional<bool>(true));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(PersonalCalendarStoreTest)
#include "tst_personalcalendarstore.moc"
