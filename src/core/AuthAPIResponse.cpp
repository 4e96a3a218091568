#include "core/AuthAPIResponse.h"

#include "platform/Json.h"

#include <limits>

namespace qs {
namespace {

// Session replies are small and flat; deeper nesting is not a reply we sent.
constexpr int kMaxDepth = 16;

Error decodeError(const QString &what)
{
    return Error(json::ErrorDomain, json::kCorruptDataCode, what);
}

// Reads an optional string: absent and null give none, a non-string fails.
bool readString(const boost::json::object &object, std::string_view key, std::optional<QString> &out)
{
    const auto *value = object.if_contains(key);
    if (!value || value->is_null())
        return true;
    if (!value->is_string())
        return false;
    out = json::toQString(value->get_string());
    return true;
}

bool readBool(const boost::json::object &object, std::string_view key, std::optional<bool> &out)
{
    const auto *value = object.if_contains(key);
    if (!value || value->is_null())
        return true;
    if (!value->is_bool())
        return false;
    out = value->get_bool();
    return true;
}

bool readInt64(const boost::json::object &object, std::string_view key, std::optional<qint64> &out)
{
    const auto *value = object.if_contains(key);
    if (!value || value->is_null())
        return true;
    if (value->is_int64()) {
        out = value->get_int64();
        return true;
    }
    if (value->is_uint64()) {
        if (value->get_uint64() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return false;
        out = static_cast<qint64>(value->get_uint64());
        return true;
    }
    if (value->is_double()) {
        const double d = value->get_double();
        // Only integral values inside the 64-bit range decode as integers.
        if (d != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18
            || static_cast<double>(static_cast<qint64>(d)) != d)
            return false;
        out = static_cast<qint64>(d);
        return true;
    }
    return false;
}

} // namespace

Result<AuthAPIResponse> AuthAPIResponse::decode(QByteArrayView data)
{
    Result<boost::json::object> parsed = json::parseObject(data, kMaxDepth);
    if (!parsed)
        return parsed.error();
    const boost::json::object &o = parsed.value();
    AuthAPIResponse r;
    if (!readBool(o, "status", r.status) || !readString(o, "id_token", r.id_token)
        || !readString(o, "device_session", r.device_session) || !readString(o, "error", r.error)
        || !readString(o, "reason", r.reason) || !readString(o, "suspended_until", r.suspended_until)
        || !readString(o, "appeal_token", r.appeal_token))
        return decodeError(QStringLiteral("The sign-in reply has a field of the wrong type."));
    return r;
}

Result<TokenValidationResponse> TokenValidationResponse::decode(QByteArrayView data)
{
    Result<boost::json::object> parsed = json::parseObject(data, kMaxDepth);
    if (!parsed)
        return parsed.error();
    const boost::json::object &o = parsed.value();
    TokenValidationResponse r;
    std::optional<bool> valid;
    if (!readBool(o, "valid", valid) || !valid)
        return decodeError(QStringLiteral("The token validation reply has no \"valid\" flag."));
    r.valid = *valid;
    if (!readString(o, "user_id", r.user_id) || !readString(o, "email", r.email)
        || !readInt64(o, "exp", r.exp) || !readString(o, "error", r.error))
        return decodeError(QStringLiteral("The token validation reply has a field of the wrong type."));
    return r;
}

} // namespace qs
