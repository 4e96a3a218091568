#include "core/AuthTestFixture.h"
#include "formats/CustomFlowTemplate.h"
#include "platform/Json.h"
#include "support/Wait.h"
#include "team/TeamFlowFormat.h"

#include <QtTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

struct Outcome {
    std::optional<TeamFlowFormat> format;
    std::optional<QString> message;
    bool onMainThread = true;
    int calls = 0;
};

const QByteArray kStoredFormat =
    R"({"format":{"id":"tf-1","name":"Drill","columns":["1AC","1NC"],"durations":[300,300],
        "rows":12,"prep_seconds":240,"author_uid":"u1","author_name":"Coach","updated_at":"2026-01-01"}})";

} // namespace

class TemplatePublishTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;

    // Publishes and waits for the single completion.
    std::shared_ptr<Outcome> publish(const CustomFlowTemplate &t)
    {
        auto outcome = std::make_shared<Outcome>();
        VeruRazaraz::shared().writeTeamFormat(QStringLiteral("/team/formats"), t,
                                              [outcome](std::optional<TeamFlowFormat> f, std::optional<QString> m) {
                                                  outcome->format = std::move(f);
                                                  outcome->message = std::move(m);
                                                  outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                                                  ++outcome->calls;
                                              });
        waitUntil([outcome] { return outcome->calls > 0; });
        QTest::qWait(50);
        return outcome;
    }

    static CustomFlowTemplate templ()
    {
        CustomFlowTemplate t;
        t.name = QStringLiteral("Drill");
        t.columns = {QStringLiteral("1AC"), QStringLiteral("1NC"), QStringLiteral("2AC")};
        return t;
    }

private slots:
    void init()
    {
        QVERIFY(startHomeWithBackend(m_home, m_server, false));
        storeSessionToken(tokenFor(QStringLiteral("coach")));
    }
    void cleanup()
    {
        m_server.reset();
        m_home.reset();
    }

    void bodyCarriesFiveMembersWithDefaultsAndClamps_data()
    {
        QTest::addColumn<std::optional<QList<qint64>>>("durations");
        QTest::addColumn<std::optional<qint64>>("rows");
        QTest::addColumn<std::optional<qint64>>("prep");
        QTest::addColumn<QList<qint64>>("sentDurations");
        QTest::addColumn<qint64>("sentRows");
        QTest::addColumn<qint64>("sentPrep");
        using D = std::optional<QList<qint64>>;
        using N = std::optional<qint64>;
        QTest::newRow("all absent") << D() << N() << N() << QList<qint64>{240, 240, 240} << qint64(17) << qint64(180);
        QTest::newRow("short durations") << D({{60}}) << N(2) << N(-3) << QList<qint64>{60, 240, 240} << qint64(5)
                                         << qint64(0);
        QTest::newRow("over the limits") << D({{1, 2, 3, 4}}) << N(80) << N(4000) << QList<qint64>{1, 2, 3}
                                         << qint64(50) << qint64(1800);
    }
    void bodyCarriesFiveMembersWithDefaultsAndClamps()
    {
        QFETCH(std::optional<QList<qint64>>, durations);
        QFETCH(std::optional<qint64>, rows);
        QFETCH(std::optional<qint64>, prep);
        QFETCH(QList<qint64>, sentDurations);
        QFETCH(qint64, sentRows);
        QFETCH(qint64, sentPrep);
        m_server->route("POST", "/team/formats", jsonReply(kStoredFormat));
        CustomFlowTemplate t = templ();
        t.durations = durations;
        t.rows = rows;
        t.prepSeconds = prep;
        const auto outcome = publish(t);
        QCOMPARE(outcome->calls, 1);

        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QVERIFY(requests.at(0).header("Authorization").startsWith("Bearer "));
        const auto body = json::parseObject(requests.at(0).body);
        QVERIFY(body.ok());
        QCOMPARE(body->size(), std::size_t(5));
        QCOMPARE(json::stringAt(*body, "name"), std::optional<QString>(QStringLiteral("Drill")));
        QCOMPARE(body->at("columns").as_array().size(), std::size_t(3));
        QList<qint64> sent;
        for (const auto &v : body->at("durations").as_array())
            sent << v.as_int64();
        QCOMPARE(sent, sentDurations);
        QCOMPARE(body->at("rows").as_int64(), sentRows);
        QCOMPARE(body->at("prep_seconds").as_int64(), sentPrep);
    }

    void successHandsBackTheStoredFormatOffTheMainThread()
    {
        m_server->route("POST", "/team/formats", jsonReply(kStoredFormat));
        const auto outcome = publish(templ());
        QCOMPARE(outcome->calls, 1);
        QVERIFY(outcome->format.has_value());
        QVERIFY(!outcome->message.has_value());
        QCOMPARE(outcome->format->id, QStringLiteral("tf-1"));
        QCOMPARE(outcome->format->prepSeconds, 240);
        QCOMPARE(outcome->format->authorName, QStringLiteral("Coach"));
        QVERIFY(!outcome->onMainThread);
    }

    void failuresReadAsMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString duty = QStringLiteral("Ask your coach for the Prep duty to publish team formats.");
        const QString limit = QStringLiteral("This team already has 64 shared formats. Delete one first.");
        const QString unexpected = QStringLiteral("The server returned an unexpected format.");
        QTest::newRow("not_allowed slug") << 403 << QByteArray(R"({"error":"not_allowed"})") << duty;
        QTest::newRow("Not Allowed words") << 403 << QByteArray(R"({"error":"Member Not Allowed here"})") << duty;
        QTest::newRow("format_limit") << 409 << QByteArray(R"({"error":"format_limit"})") << limit;
        QTest::newRow("other error as sent") << 400 << QByteArray(R"({"error":"name_required"})")
                                              << QStringLiteral("name_required");
        QTest::newRow("reply not JSON") << 200 << QByteArray("<html>") << unexpected;
        QTest::newRow("reply without format") << 200 << QByteArray(R"({"ok":true})") << unexpected;
        QTest::newRow("format without id") << 200 << QByteArray(R"({"format":{"name":"x"}})") << unexpected;
    }
    void failuresReadAsMessages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_server->route("POST", "/team/formats", jsonReply(body, status));
        const auto outcome = publish(templ());
        QCOMPARE(outcome->calls, 1);
        QVERIFY(!outcome->format.has_value());
        QCOMPARE(outcome->message, std::optional<QString>(message));
    }
};

QTEST_GUILESS_MAIN(TemplatePublishTest)
#include "tst_templatepublish.moc"
