#pragma once

#include <QString>

#include <optional>

namespace qs {

// Column headers typed by the user or carried by a new flow.
namespace FlowHeaderText {

inline constexpr qsizetype kMaxCharacters = 48;

// Runs of white space and newlines become one space, outer ones go; none
// for a blank header; at most 48 user-perceived characters (an emoji or an
// accented letter is never cut in half).
std::optional<QString> sanitized(const QString &header);

} // namespace FlowHeaderText

} // namespace qs
