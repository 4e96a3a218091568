#pragma once

#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <optional>

namespace qs {

// Share codes as users type or paste them: a six-digit code, or an
// identifier code "FLOW-<owner>-<flow UUID>-<8 hex>". Pure, bounded walks.
namespace FlowShareCodeInput {

struct Identity {
    QString ownerID;
    QUuid flowID;
    bool operator==(const Identity &) const = default;
};

struct DisplayProjection {
    QString text;
    bool truncated = false;
    bool operator==(const DisplayProjection &) const = default;
};

inline constexpr int kMaxInputScalars = 1024;
inline constexpr int kMaxCodeLength = 384;

// Canonical form, or nothing when the text cannot be a code. Blank input
// gives the empty string.
std::optional<QString> normalized(const QString &input);
// The canonical code when it is six digits or a complete identifier code.
std::optional<QString> validatedSubmission(const QString &input);
// Owner and flow of a normalized identifier code.
std::optional<Identity> identity(const QString &code);
DisplayProjection boundedDisplayInput(const QString &input);

} // namespace FlowShareCodeInput

// The backend's confirmation of a join; exists only once every check passed.
struct FlowJoinReceipt {
    QString status;
    QUuid flowID;
    QString ownerID;
    QString flowPath;

    bool operator==(const FlowJoinReceipt &) const = default;

    static Result<FlowJoinReceipt> decode(QByteArrayView data);
};

} // namespace qs
