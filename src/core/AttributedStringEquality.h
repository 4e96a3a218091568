#pragma once

#include "platform/AttributedString.h"

namespace qs {

// Whether two rich texts are the same: canonically equal plain text first
// (cheap, and most edits change it), then identical characters and runs.
// Lets an editor leave its text view alone when the bound content is unchanged.
bool areEqual(const AttributedString &lhs, const AttributedString &rhs);

} // namespace qs
