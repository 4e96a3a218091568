// Backend reply bytes through every decoder of the backend client. The first
// byte picks the decoder ("a" to "k", or any byte modulo their number), the
// rest is the reply body. Any bytes must decode or fail, never crash or hang.
#include "core/AuthAPIResponse.h"
#include "core/Constants.h"
#include "core/FlowListPage.h"
#include "core/JsonDecoding.h"
#include "core/SavedFlow.h"
#include "core/UserProfile.h"
#include "core/VeruRazaraz.h"
#include "core/FlowShareCode.h"
#include "platform/Json.h"
#include "team/TeamFlowFormat.h"
#include "team/TeamWireRecords.h"

#include <cstdint>

namespace {

enum Decoder {
    SignIn,
    TokenValidation,
    Profile,
    FlowListPage,
    FetchReply,
    SaveReply,
    ShareReceipt,
    JoinReceipt,
    TeamRecords,
    TeamFormats,
    TokenPayload,
    DecoderCount
};

int decoderFor(uint8_t selector)
{
    const int letter = (selector | 0x20) - 'a';
    return letter >= 0 && letter < DecoderCount ? letter : selector % DecoderCount;
}

void teamRecords(QByteArrayView body)
{
    const auto value = qs::json::parse(body);
    if (!value)
        return;
    // The same value through every team record: the fuzzer learns each shape.
    if (const auto member = qs::TeamMember::decode(*value))
        (void)member->encode();
    (void)qs::TeamDefaults::decode(*value);
    if (const auto info = qs::TeamInfo::decode(*value))
        (void)info->encode();
    if (const auto resource = qs::TeamResource::decode(*value))
        (void)resource->encode();
    if (const auto post = qs::TeamPost::decode(*value))
        (void)post->encode();
    (void)qs::TeamFormatListResponse::decode(*value);
    (void)qs::TeamFormatResponse::decode(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (decoderFor(data[0])) {
    case SignIn:
        (void)qs::AuthAPIResponse::decode(body);
        break;
    case TokenValidation:
        (void)qs::TokenValidationResponse::decode(body);
        break;
    case Profile:
        (void)qs::UserProfile::decode(body);
        break;
    case FlowListPage:
        // As the flow list reads a page: parse, then the envelope with the
        // backend's dates.
        if (const auto value = qs::json::parse(body))
            (void)qs::FlowListPageEnvelope::decode(*value, qs::flowFlexibleISO());
        break;
    case FetchReply:
        if (const auto value = qs::json::parse(body)) {
            if (const auto flow = qs::SavedFlow::decode(*value, qs::flowFlexibleISO()))
                (void)flow->encode();
        }
        break;
    case SaveReply:
        // The save receipt's two fields, read as the save path reads them.
        if (const auto receipt = qs::json::parseObject(body)) {
            (void)qs::json::stringAt(*receipt, "generation_id");
            if (const auto *rev = receipt->if_contains("rev"); rev && rev->is_number()) {
                try {
                    (void)qs::decoding::readInt64(*rev, QStringLiteral("rev"));
                } catch (const qs::decoding::Failure &) {
                }
            }
        }
        break;
    case ShareReceipt:
        (void)qs::VeruRazaraz::RovozEradResponse::decode(body);
        break;
    case JoinReceipt:
        (void)qs::FlowJoinReceipt::decode(body);
        break;
    case TeamRecords:
        teamRecords(body);
        break;
    case TeamFormats:
        if (const auto value = qs::json::parse(body))
            (void)qs::decodeTeamFlowFormats(*value);
        break;
    case TokenPayload: {
        (void)qs::VeruRazaraz::shared().isTokenExpired(QString::fromUtf8(body), 0);
        break;
    }
    }
    return 0;
}
