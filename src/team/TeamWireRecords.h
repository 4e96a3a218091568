#pragma once

#include "platform/Result.h"
#include "team/TeamFlowFormat.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>

namespace qs {

// The backend's team records. Keys match exactly and unknown keys are
// ignored; absent or null optionals are empty, while a value of the wrong
// JSON type fails the whole record (nothing is coerced), so a half-read
// roster never replaces a good one. Dates are seconds since 1970.

struct TeamMember {
    QString userId;
    std::optional<QString> displayName;
    std::optional<QString> email;
    std::optional<bool> isCoach;
    std::optional<bool> isLeader;
    std::optional<QStringList> leaderDuties;
    std::optional<bool> aiEnabled;
    std::optional<bool> researchEnabled;
    std::optional<bool> searchEnabled;

    static Result<TeamMember> decode(const boost::json::value &value);
    boost::json::object encode() const;
    bool operator==(const TeamMember &) const = default;
};

struct TeamDefaults {
    std::optional<bool> aiEnabled;
    std::optional<bool> researchEnabled;
    std::optional<bool> searchEnabled;

    static Result<TeamDefaults> decode(const boost::json::value &value);
    boost::json::object encode() const;
    bool operator==(const TeamDefaults &) const = default;
};

struct TeamInfo {
    std::optional<QString> teamId;
    std::optional<QString> teamName;
    std::optional<bool> isCoach;
    std::optional<QList<TeamMember>> members;
    std::optional<TeamDefaults> teamDefaults;
    std::optional<QString> primaryCoachUid;

    static Result<TeamInfo> decode(const boost::json::value &value);
    boost::json::object encode() const;
    bool operator==(const TeamInfo &) const = default;
};

struct TeamResource {
    QString id;
    std::optional<QString> title;
    std::optional<QString> kind;
    std::optional<QString> fileName;
    std::optional<QString> contentType;
    std::optional<qint64> size;
    std::optional<QString> url;
    std::optional<QString> note;
    std::optional<QDateTime> createdAt;
    std::optional<QString> createdByName;

    static Result<TeamResource> decode(const boost::json::value &value);
    boost::json::object encode() const;
    bool operator==(const TeamResource &) const = default;
};

struct TeamPost {
    QString id;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QString> kind;
    std::optional<bool> pinned;
    std::optional<QString> groupId;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> createdByName;

    static Result<TeamPost> decode(const boost::json::value &value);
    boost::json::object encode() const;
    bool operator==(const TeamPost &) const = default;
};

// Reply of GET "/team/formats": every element must decode.
struct TeamFormatListResponse {
    QList<TeamFlowFormat> formats;
    static Result<TeamFormatListResponse> decode(const boost::json::value &value);
};

// Reply of publishing a team format.
struct TeamFormatResponse {
    TeamFlowFormat format;
    static Result<TeamFormatResponse> decode(const boost::json::value &value);
};

} // namespace qs
