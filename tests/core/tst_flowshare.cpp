// Share codes and joining against a real backend on 127.0.0.1: the typed
// code is validated before anything is sent, the join receipt is checked
// against the owner and flow the code names, and expired tokens are checked
// once more before the operation gives up.

#include "FlowServiceFixture.h"

#include "core/FlowShareCode.h"

using namespace qs;
using namespace qs::test;

using JoinResult = Collected<Result<FlowJoinReceipt>>;
using CodeResult = Collected<std::optional<QString>, std::optional<QString>>;

namespace {

const QString kOwner = QStringLiteral("owner_42");
const QString kFlowText = QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5");

QByteArray receiptJSON(const QString &owner, const QString &flowText, const QString &status = {})
{
    boost::json::object o;
    o["status"] = json::toJson(status.isEmpty() ? QStringLiteral("Successfully joined flow ") + flowText : status);
    o["flow_id"] = json::toJson(flowText);
    o["owner_id"] = json::toJson(owner);
    o["flow_path"] = json::toJson(QStringLiteral("flow_users/") + owner + QStringLiteral("/flows/") + flowText);
    return json::writeCompact(o);
}

} // namespace

class TestFlowShare : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void codeInput_data();
    void codeInput();
    void receiptDecoding_data();
    void receiptDecoding();
    void joinChecksTheReceiptAgainstTheCode_data();
    void joinChecksTheReceiptAgainstTheCode();
    void incompleteCodeSendsNothing();
    void expiredTokenFailsWithoutRequest();
    void shareCodeReplies_data();
    void shareCodeReplies();

private:
    std::unique_ptr<FlowServiceEnvironment> env;
};

void TestFlowShare::init()
{
    env = std::make_unique<FlowServiceEnvironment>();
    QVERIFY(env->start());
}

void TestFlowShare::cleanup()
{
    env.reset();
}

void TestFlowShare::codeInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("submission"); // empty: refused

    const QString lowerCode = QStringLiteral("flow-") + kOwner + QStringLiteral("-") + kFlowText.toLower()
        + QStringLiteral("-0a1b2c3d");
    QTest::newRow("six digits with a space") << QStringLiteral("123 456") << QStringLiteral("123456");
    QTest::newRow("pairs with en dashes") << QStringLiteral("12\u201334\u201356") << QStringLiteral("123456");
    QTest::newRow("seven digits") << QStringLiteral("1234567") << QString();
    QTest::newRow("full-width digits") << QStringLiteral("\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16") << QString();
    QTest::newRow("identifier in lower case")
        << lowerCode
        << QStringLiteral("FLOW-") + kOwner + QStringLiteral("-") + kFlowText.toLower() + QStringLiteral("-0A1B2C3D");
    QTest::newRow("zero-width space and line break dropped")
        << QStringLiteral("\u200B12\n3456\uFEFF") << QStringLiteral("123456");
    QTest::newRow("7-digit suffix") << lowerCode.chopped(1) << QString();
    QTest::newRow("empty owner") << QStringLiteral("FLOW--") + kFlowText + QStringLiteral("-0A1B2C3D") << QString();
    QTest::newRow("1025 scalars") << QString(1025, QLatin1Char(' ')) << QString();
}

void TestFlowShare::codeInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, submission);
    const std::optional<QString> validated = FlowShareCodeInput::validatedSubmission(typed);
    QCOMPARE(validated.value_or(QString()), submission);
}

void TestFlowShare::receiptDecoding_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error"); // empty: accepted

    QTest::newRow("joined") << receiptJSON(kOwner, kFlowText) << QString();
    QTest::newRow("already own") << receiptJSON(kOwner, kFlowText, QStringLiteral("You already own flow x")) << QString();
    QTest::newRow("other status") << receiptJSON(kOwner, kFlowText, QStringLiteral("Joined"))
                                  << QStringLiteral("Join response has an invalid status");
    QTest::newRow("owner with a slash") << receiptJSON(QStringLiteral("a/b"), kFlowText)
                                        << QStringLiteral("Join response has an invalid owner");
    QTest::newRow("not a uuid") << receiptJSON(kOwner, QStringLiteral("nope"))
                                << QStringLiteral("Join response has an invalid flow id");
    QByteArray caseMismatch = receiptJSON(kOwner, kFlowText.toLower());
    caseMismatch.replace(("/flows/" + kFlowText.toLower()).toUtf8(), ("/flows/" + kFlowText).toUtf8());
    QTest::newRow("path repeats the id in another case") << caseMismatch
                                                         << QStringLiteral("Join response path does not match its identity");
    QTest::newRow("missing path") << QByteArray(R"({"status":"Successfully joined flow x","flow_id":"x","owner_id":"o"})")
                                  << QStringLiteral("*");
}

void TestFlowShare::receiptDecoding()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    const Result<FlowJoinReceipt> receipt = FlowJoinReceipt::decode(reply);
    QCOMPARE(receipt.ok(), error.isEmpty());
    if (!error.isEmpty() && error != QLatin1String("*"))
        QCOMPARE(receipt.error().description, error);
}

void TestFlowShare::joinChecksTheReceiptAgainstTheCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("joinError"); // 0: joined

    const QString identifier =
        QStringLiteral("FLOW-") + kOwner + QStringLiteral("-") + kFlowText + QStringLiteral("-0A1B2C3D");
    const QString otherFlow = QStringLiteral("11111111-2222-4333-8444-555555555555");
    QTest::newRow("identifier confirmed") << identifier << receiptJSON(kOwner, kFlowText) << 0;
    QTest::newRow("same owner, other flow") << identifier << receiptJSON(kOwner, otherFlow) << 3;
    QTest::newRow("same flow, other owner") << identifier << receiptJSON(QStringLiteral("mallory"), kFlowText) << 3;
    // A six-digit code names no flow: any valid receipt is the joined flow.
    QTest::newRow("six digits, any flow") << QStringLiteral("123456") << receiptJSON(QStringLiteral("x"), otherFlow) << 0;
    QTest::newRow("invalid receipt") << identifier << QByteArray(R"({"status":"ok"})") << 4;
}

void TestFlowShare::joinChecksTheReceiptAgainstTheCode()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, reply);
    QFETCH(int, joinError);
    env->server.route("POST", QStringLiteral("/join_flow"), jsonReply(reply));

    JoinResult detailed;
    VeruRazaraz::shared().joinFlowWithCodeDetailed(code, detailed.callback());
    QVERIFY(detailed.wait());
    const Result<FlowJoinReceipt> receipt = std::get<0>(detailed.last());
    if (joinError == 0) {
        QVERIFY(receipt.ok());
    } else {
        QCOMPARE(receipt.error().domain, QStringLiteral("JoinFlow"));
        QCOMPARE(receipt.error().code, joinError);
    }
    const auto body = bodyOf(env->server.requests().first());
    QCOMPARE(json::stringAt(*body, "share_code"), code);

    Collected<bool, std::optional<QString>> simple;
    VeruRazaraz::shared().joinFlowWithCode(code, simple.callback());
    QVERIFY(simple.wait());
    QCOMPARE(std::get<0>(simple.last()), joinError == 0);
}

void TestFlowShare::incompleteCodeSendsNothing()
{
    Collected<bool, std::optional<QString>> simple;
    VeruRazaraz::shared().joinFlowWithCode(QStringLiteral("12345"), simple.callback());
    QCOMPARE(simple.calls(), 1);
    QCOMPARE(simple.last(), std::make_tuple(false, std::optional(QStringLiteral(
                                                       "Enter the complete share code exactly as the owner sent it."))));
    QCOMPARE(env->server.requestCount(), 0);
}

void TestFlowShare::expiredTokenFailsWithoutRequest()
{
    storeSessionToken(tokenFor(kAccount, 30)); // inside the 60-second leeway
    JoinResult join;
    VeruRazaraz::shared().joinFlowWithCodeDetailed(QStringLiteral("123456"), join.callback());
    CodeResult share;
    VeruRazaraz::shared().generateShareCode(kFlowText, share.callback());
    QVERIFY(join.wait() && share.wait());
    QCOMPARE(std::get<0>(join.last()).error().code, 2);
    QCOMPARE(std::get<1>(share.last()),
             QStringLiteral("Session expired. Please sign in again before sharing this flow."));
    QCOMPARE(env->server.requestCount(), 0);
}

void TestFlowShare::shareCodeReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("messagePrefix");

    QTest::newRow("code with extra keys") << 200 << QByteArray(R"({"share_code":" 123456 ","extra":1})")
                                          << QStringLiteral(" 123456 ") << QString();
    QTest::newRow("null code") << 200 << QByteArray(R"({"share_code":null,"flow_id":"x"})") << QString()
                               << QStringLiteral("Failed to parse share code response: ");
    QTest::newRow("missing code") << 200 << QByteArray(R"({})") << QString()
                                  << QStringLiteral("Failed to parse share code response: ");
    QTest::newRow("server refusal") << 403 << QByteArray(R"({"error":"Not your flow"})") << QString()
                                    << QStringLiteral("Not your flow");
}

void TestFlowShare::shareCodeReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, code);
    QFETCH(QString, messagePrefix);
    env->server.route("POST", QStringLiteral("/share_flow"), jsonReply(reply, status));

    CodeResult result;
    VeruRazaraz::shared().generateShareCode(kFlowText, result.callback());
    QVERIFY(result.wait());
    const auto [shareCode, message] = result.last();
    QCOMPARE(shareCode.value_or(QString()), code);
    QCOMPARE(message.has_value(), !messagePrefix.isEmpty());
    if (message)
        QVERIFY2(message->startsWith(messagePrefix), qPrintable(*message));
    QCOMPARE(json::stringAt(*bodyOf(env->server.requests().first()), "flow_id"), kFlowText);
}

QTEST_GUILESS_MAIN(TestFlowShare)
#include "tst_flowshare.moc"
