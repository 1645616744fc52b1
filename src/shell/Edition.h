#pragma once
// The edition: which sections this build offers, fixed when the program is built.
#include <QString>
#include <vector>

namespace kv {

// The build-time list of enabled section codes, separated by blanks ("0" for all).
QString EnabledSections();
// The codes of that list as numbers, in their order.
std::vector<int> EnabledSectionCodes();

} // namespace kv
