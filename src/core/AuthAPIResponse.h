#pragma once

#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qs {

// Reply of the three calls that end in a session ("/login",
// "/register_verify", "/security/verify"). Every field is optional; JSON null
// counts as absent and a value of another JSON type makes the whole reply
// undecodable.
struct AuthAPIResponse {
    std::optional<bool> status;
    std::optional<QString> id_token;
    std::optional<QString> device_session;
    std::optional<QString> error;
    std::optional<QString> reason;
    std::optional<QString> suspended_until;
    std::optional<QString> appeal_token;

    static Result<AuthAPIResponse> decode(QByteArrayView data);
};

// Reply of "/validate_token"; only `valid` is required.
struct TokenValidationResponse {
    bool valid = false;
    std::optional<QString> user_id;
    std::optional<QString> email;
    std::optional<qint64> exp;
    std::optional<QString> error;

    static Result<TokenValidationResponse> decode(QByteArrayView data);
};

// The handle "/register_request" returns; the later registration steps send
// both parts back.
struct RegistrationChallenge {
    QString id;
    QString secret;

    bool operator==(const RegistrationChallenge &) const = default;
};

} // namespace qs
