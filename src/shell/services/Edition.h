#pragma once
// The edition: which sections this program offers. The program sets it once at start from the
// list it was built with; code that never sets it (the tests) sees every section.
#include <QString>
#include <vector>

namespace kv {

// The list of enabled section codes, separated by blanks ("0" for all).
QString EnabledSections();
// The codes of that list as numbers, in their order.
std::vector<int> EnabledSectionCodes();
// Called by the program before the shell starts.
void SetEnabledSections(const QString& codes);

} // namespace kv
