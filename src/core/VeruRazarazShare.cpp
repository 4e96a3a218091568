#include "core/VeruRazaraz.h"

#include "core/JsonDecoding.h"
#include "core/FlowShareCode.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"

#include <QPointer>

namespace qs {
namespace {

constexpr double kTokenLeewaySeconds = 60;

Error joinError(int code)
{
    static const char *const messages[] = {
        "",
        "Enter the complete share code exactly as the owner sent it.",
        "Session expired. Please sign in again before joining a shared flow.",
        "The server confirmed a different flow than the submitted code.",
        "The server did not return a valid join confirmation. Please try again.",
    };
    return Error(QStringLiteral("JoinFlow"), code, QString::fromUtf8(messages[code]));
}

// An expired token is checked once more off the caller's thread, since
// another part of the app may be renewing the session right now: `retry`
// runs the operation again when a fresh token appeared, `expired` otherwise.
// False when the token is fine and the caller goes on at once.
bool deferIfTokenExpired(VeruRazaraz &client, std::function<void()> retry, std::function<void()> expired)
{
    const std::optional<QString> token = client.currentSessionToken();
    if (!token || !client.isTokenExpired(*token, kTokenLeewaySeconds))
        return false;
    QPointer<VeruRazaraz> self(&client);
    dispatch::background([self, retry = std::move(retry), expired = std::move(expired)] {
        const std::optional<QString> fresh = self ? self->currentSessionToken() : std::nullopt;
        if (fresh && !self->isTokenExpired(*fresh, kTokenLeewaySeconds))
            retry();
        else
            expired();
    });
    return true;
}

std::optional<QString> optionalString(const boost::json::object &object, std::string_view key)
{
    if (const boost::json::value *value = decoding::present(object, key))
        return decoding::readString(*value, QString::fromUtf8(key.data(), qsizetype(key.size())));
    return std::nullopt;
}

} // namespace

Result<VeruRazaraz::RovozEradResponse> VeruRazaraz::RovozEradResponse::decode(QByteArrayView data)
{
    Result<boost::json::object> object = json::parseObject(data);
    if (!object)
        return object.error();
    return decoding::catching<RovozEradResponse>([&] {
        const boost::json::object &o = object.value();
        RovozEradResponse reply;
        reply.share_code =
            decoding::readString(decoding::required(o, "share_code", {}), QStringLiteral("share_code"));
        reply.flow_id = optionalString(o, "flow_id");
        reply.owner_id = optionalString(o, "owner_id");
        reply.flow_path = optionalString(o, "flow_path");
        return reply;
    });
}

boost::json::object VeruRazaraz::RovozEradResponse::encode() const
{
    boost::json::object object;
    object["share_code"] = json::toJson(share_code);
    if (flow_id)
        object["flow_id"] = json::toJson(*flow_id);
    if (owner_id)
        object["owner_id"] = json::toJson(*owner_id);
    if (flow_path)
        object["flow_path"] = json::toJson(*flow_path);
    return object;
}

void VeruRazaraz::generateShareCode(const QString &flowId, ShareCodeCompletion completion)
{
    QPointer<VeruRazaraz> self(this);
    const bool deferred = deferIfTokenExpired(
        *this,
        [self, flowId, completion] {
            if (self)
                self->generateShareCode(flowId, completion);
            else
                completion(std::nullopt, QStringLiteral("Session expired. Please sign in again before sharing this flow."));
        },
        [completion] {
            completion(std::nullopt, QStringLiteral("Session expired. Please sign in again before sharing this flow."));
        });
    if (deferred)
        return;

    boost::json::object body;
    body["flow_id"] = json::toJson(flowId);
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/share_flow"), "POST", body);
    if (!request) {
        completion(std::nullopt, QStringLiteral("Failed to create request: ") + request.error().description);
        return;
    }
    performRequest(request.value(), [completion](Result<BoundedHTTPResult> result) {
        if (!result) {
            completion(std::nullopt, result.error().description);
            return;
        }
        Result<RovozEradResponse> reply = RovozEradResponse::decode(result->data);
        if (!reply) {
            completion(std::nullopt,
                       QStringLiteral("Failed to parse share code response: ") + reply.error().description);
            return;
        }
        completion(reply->share_code, std::nullopt);
    });
}

void VeruRazaraz::joinFlowWithCodeDetailed(const QString &shareCode, JoinReceiptCompletion completion)
{
    const std::optional<QString> code = FlowShareCodeInput::validatedSubmission(shareCode);
    if (!code) {
        completion(joinError(1));
        return;
    }
    const std::optional<FlowShareCodeInput::Identity> expected = FlowShareCodeInput::identity(*code);

    QPointer<VeruRazaraz> self(this);
    const QString validated = *code;
    const bool deferred = deferIfTokenExpired(
        *this,
        [self, validated, completion] {
            if (self)
                self->joinFlowWithCodeDetailed(validated, completion);
            else
                completion(joinError(2));
        },
        [completion] { completion(joinError(2)); });
    if (deferred)
        return;

    boost::json::object body;
    body["share_code"] = json::toJson(*code);
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/join_flow"), "POST", body);
    if (!request) {
        completion(request.error());
        return;
    }
    performRequest(request.value(), [expected, completion](Result<BoundedHTTPResult> result) {
        if (!result) {
            completion(result.error());
            return;
        }
        Result<FlowJoinReceipt> receipt = FlowJoinReceipt::decode(result->data);
        if (!receipt) {
            completion(joinError(4));
            return;
        }
        // The server must confirm the very flow the code names, never another.
        if (expected && (receipt->ownerID != expected->ownerID || receipt->flowID != expected->flowID)) {
            completion(joinError(3));
            return;
        }
        completion(std::move(receipt.value()));
    });
}

void VeruRazaraz::joinFlowWithCode(const QString &shareCode, BoolMessageCompletion completion)
{
    joinFlowWithCodeDetailed(shareCode, [completion](Result<FlowJoinReceipt> result) {
        if (result)
            completion(true, std::nullopt);
        else
            completion(false, result.error().description);
    });
}

} // namespace qs
