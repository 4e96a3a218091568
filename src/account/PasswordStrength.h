#pragma once

#include <QString>

namespace qs {

// A rule-of-thumb rating of a new password from its length and the kinds of
// characters in it. It only informs; nothing requires a level.
enum class PasswordStrength { Weak, Fair, Good, Strong };

namespace passwordstrength {
PasswordStrength evaluate(const QString &password);
QString label(PasswordStrength level);
double fill(PasswordStrength level);
// Characters as the user sees them (grapheme clusters).
int perceivedLength(const QString &text);
} // namespace passwordstrength

} // namespace qs
