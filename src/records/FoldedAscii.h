#pragma once
// Sort keys that let most comparisons of a long list of names or subjects touch no text.
#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// Eight characters of a text from first, case folded, as one number (the first in the highest
// byte, the text's end as 0); nothing when one of them is not plain ASCII from 1 to 127, where
// only the text's own comparison can tell.
inline std::optional<std::uint64_t> FoldedAscii(const QString& text, qsizetype first)
{
    const QChar* chars = text.constData();
    std::uint64_t packed = 0;
    for (qsizetype i = first; i < first + 8; ++i) {
        char16_t unit = 0;
        if (i < text.size()) {
            unit = chars[i].unicode();
            if (unit == 0 || unit >= 0x80)
                return std::nullopt;
            if (unit >= u'A' && unit <= u'Z')
                unit = static_cast<char16_t>(unit + 32);
        }
        packed = (packed << 8) | unit;
    }
    return packed;
}

} // namespace kv
