#pragma once
// The tips of the day.
#include <QString>
#include <optional>

namespace kv {

constexpr int TipCount = 27;

// Tip n, 1 to TipCount; the empty text for any other n.
QString TipText(int n);

// The tip chosen by a draw r of the general-purpose generator, 0 <= r < 1. The caller makes the
// draw so that the one generator the program shares keeps its sequence. A draw outside that range
// gives the empty text.
QString GetTipText(double r);

struct TipParts {
    QString section; // the section name with its colon, as in "CALENDAR:"
    QString hint;    // what follows the colon and its blank
};

// How the tip dialog shows a tip. No parts for the empty text, which leaves the labels as they
// are. A text without a colon is all hint.
std::optional<TipParts> SplitTip(const QString& text);

} // namespace kv
