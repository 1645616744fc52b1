#pragma once
// A copy of a text in a buffer of its own, so that wiping either one leaves the other whole
// (an implicitly shared QString would be wiped under both).
#include <QString>

namespace kv {

QString UnsharedCopy(const QString& text);

} // namespace kv
