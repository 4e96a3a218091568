#pragma once

#include <QString>

#include <optional>

namespace qs::OfflineFlowShareCode {

// The one-time code two nearby machines pair with:
// "DAZE-RIROZER-XXXXX-XXXXX" over digits 2-9 and A-Z without I and O.
inline const QString kPrefix = QStringLiteral("DAZE-RIROZER-");
inline const QString kAlphabet = QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZ");

// A fresh code from the system's random source, without modulo bias.
QString generate();
// The canonical code of a typed or pasted text (any case, blanks, typographic
// dashes, the short "OFFLINE-" prefix), or nothing.
std::optional<QString> normalized(const QString &text);
inline bool isValid(const QString &text) { return normalized(text).has_value(); }
// The first 64 user-perceived characters, so a huge paste never reaches the field whole.
QString boundedDisplayInput(const QString &text);

} // namespace qs::OfflineFlowShareCode
