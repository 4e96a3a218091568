#include "app/ApplicationHooks.h"
#include "core/AccountDataHooks.h"
#include "core/LocalCacheManager.h"
#include "flow/FlowCloudPreferenceStore.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

FlowCloudBinding sampleBinding(std::optional<QString> email)
{
    FlowCloudBinding binding;
    binding.provider = FlowCloudProvider::MicrosoftWord;
    binding.remoteID = QStringLiteral("01ABCDEF");
    binding.webURL = QStringLiteral("https://onedrive.live.com/edit?id=01ABCDEF");
    binding.location = {FlowCloudProvider::MicrosoftWord, QStringLiteral("drive-1"), std::nullopt,
                        QStringLiteral("Debate")};
    binding.accountEmail = email;
    binding.createdAt = QDateTime::fromMSecsSinceEpoch(1765000000123, Qt::UTC);
    return binding;
}

} // namespace

// A flow's cloud-document binding and the remembered folders: exact keys,
// damaged entries removed when met, and wiped with the account that wrote them.
class FlowCloudPreferencesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void roundTrip()
    {
        const QUuid flowID = QUuid::createUuid();
        auto &defaults = UserDefaults::standard();
        QVERIFY(!FlowCloudPreferenceStore::binding(flowID));
        QVERIFY(defaults.keys(QStringLiteral("quillstone.flowCloud.")).isEmpty()); // reading writes nothing

        const FlowCloudBinding binding = sampleBinding(QStringLiteral("coach@example.org"));
        FlowCloudPreferenceStore::save(binding, flowID);
        QVERIFY(defaults.contains(QStringLiteral("quillstone.flowCloud.binding.")
                                  + flowID.toString(QUuid::WithoutBraces).toUpper()));
        QCOMPARE(FlowCloudPreferenceStore::binding(flowID), std::optional<FlowCloudBinding>(binding));
        QCOMPARE(FlowCloudPreferenceStore::preferredProvider(),
                 std::optional<FlowCloudProvider>(FlowCloudProvider::MicrosoftWord));
        QCOMPARE(FlowCloudPreferenceStore::location(FlowCloudProvider::MicrosoftWord,
                                                    QStringLiteral("coach@example.org")),
                 std::optional<FlowCloudLocation>(binding.location));
        QVERIFY(defaults.contains(QStringLiteral("quillstone.flowCloud.location.microsoftWord.coach@example.org")));

        // createdAt is seconds since 2001 as a JSON number.
        const QByteArray stored = *defaults.data(FlowCloudPreferenceStore::bindingKey(flowID));
        const auto object = json::parseObject(stored);
        QVERIFY(object);
        QVERIFY(object->at("createdAt").is_double());
        QVERIFY(std::abs(object->at("createdAt").as_double() - 786692800.123) < 1e-5);
    }

    void bindingWithoutEmailUsesTheAccountWord()
    {
        const QUuid flowID = QUuid::createUuid();
        FlowCloudPreferenceStore::save(sampleBinding(std::nullopt), flowID);
        QVERIFY(UserDefaults::standard().contains(QStringLiteral("quillstone.flowCloud.location.microsoftWord.account")));
        QVERIFY(FlowCloudPreferenceStore::location(FlowCloudProvider::MicrosoftWord, std::nullopt));
    }

    void damagedEntriesAreRemoved_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("over the limit") << QByteArray(131073, ' ');
        QTest::newRow("not a binding") << QByteArray("{\"provider\":\"googleDocs\"}");
        QTest::newRow("unknown provider")
            << QByteArray("{\"provider\":\"dropbox\",\"remoteID\":\"1\",\"webURL\":\"u\",\"location\":{\"provider\":"
                          "\"googleDocs\",\"name\":\"n\"},\"createdAt\":1}");
        QTest::newRow("not JSON") << QByteArray("\x01\x02garbage");
    }
    void damagedEntriesAreRemoved()
    {
        QFETCH(QByteArray, data);
        const QUuid flowID = QUuid::createUuid();
        auto &defaults = UserDefaults::standard();
        defaults.set(FlowCloudPreferenceStore::bindingKey(flowID), data);
        QVERIFY(!FlowCloudPreferenceStore::binding(flowID));
        QVERIFY(!defaults.contains(FlowCloudPreferenceStore::bindingKey(flowID)));
    }

    void oversizedLocationIsNotStored()
    {
        const QUuid flowID = QUuid::createUuid();
        auto &defaults = UserDefaults::standard();
        const QString locationKey =
            FlowCloudPreferenceStore::locationKey(FlowCloudProvider::MicrosoftWord, QStringLiteral("coach@example.org"));
        defaults.set(locationKey, QByteArray("{\"provider\":\"microsoftWord\",\"name\":\"Old\"}"));
        FlowCloudBinding binding = sampleBinding(QStringLiteral("coach@example.org"));
        binding.location.name = QString(70000, QLatin1Char('x'));
        binding.remoteID = QStringLiteral("small");
        FlowCloudPreferenceStore::save(binding, flowID);
        // The binding (under its own 128 KiB limit) is kept; the location is not, and the old one is gone.
        QVERIFY(FlowCloudPreferenceStore::binding(flowID));
        QVERIFY(!defaults.contains(locationKey));
    }

    void unknownLastProvider()
    {
        UserDefaults::standard().set(FlowCloudPreferenceStore::kLastProviderKey, QStringLiteral("dropbox"));
        QVERIFY(!FlowCloudPreferenceStore::preferredProvider());
    }

    void wipedWithTheAccountThatWroteThem()
    {
        // GIVEN bindings written while account A, then account B, was active
        installApplicationHooks();
        auto &defaults = UserDefaults::standard();
        const QUuid flowA = QUuid::createUuid(), flowB = QUuid::createUuid();
        QVERIFY(QCoro::waitFor(LocalCacheManager::shared().activateUser(QStringLiteral("account-a"), std::nullopt)));
        FlowCloudPreferenceStore::save(sampleBinding(QStringLiteral("a@example.org")), flowA);
        QVERIFY(QCoro::waitFor(LocalCacheManager::shared().activateUser(QStringLiteral("account-b"), std::nullopt)));
        FlowCloudBinding other = sampleBinding(QStringLiteral("b@example.org"));
        other.provider = FlowCloudProvider::GoogleDocs;
        FlowCloudPreferenceStore::save(other, flowB);

        // WHEN account A's data is wiped through the application's hooks
        accountDataHooks()->disconnectServices(QStringLiteral("account-a"));

        // THEN A's binding and folder are gone, B's stay
        QVERIFY(!defaults.contains(FlowCloudPreferenceStore::bindingKey(flowA)));
        QVERIFY(!FlowCloudPreferenceStore::location(FlowCloudProvider::MicrosoftWord, QStringLiteral("a@example.org")));
        QCOMPARE(FlowCloudPreferenceStore::binding(flowB), std::optional<FlowCloudBinding>(other));
        QVERIFY(FlowCloudPreferenceStore::location(FlowCloudProvider::GoogleDocs, QStringLiteral("b@example.org")));
        QCOMPARE(FlowCloudPreferenceStore::preferredProvider(),
                 std::optional<FlowCloudProvider>(FlowCloudProvider::GoogleDocs));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(FlowCloudPreferencesTest)
#include "tst_flowcloudpreferences.moc"
