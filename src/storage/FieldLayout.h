#pragma once
// Record layouts. Each record kind declares its payload fields as one text of blank-separated
// triples "index name tag", e.g. "0 Owner 2 1 Private 1 2 Description 10 ". Triple i describes
// field i; its index part is there for the reader of the text and is not parsed.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace kv {

// Splits a layout into the field names, the TypeTags and a value array of the same size
// (every value Null), all indexed by field number. Blanks around the layout are ignored.
// Returns false, with the three arrays emptied, for a layout that is not a whole number of
// triples or whose tag part is not a number from 0 to 255.
[[nodiscard]] bool ParseFieldLayout(const QString& layout, std::vector<QString>& names,
                                    std::vector<std::uint8_t>& types,
                                    std::vector<QVariant>& values);

} // namespace kv
