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

// The first eight characters of a name or subject, case folded, as one number (FoldedAscii):
// where both keys are Exact and differ, they order the texts as QString::compare without regard
// to case does. Exact only when those characters are plain ASCII from 1 to 127. The next eight
// characters likewise in Rest, RestExact: where two keys' Prefix are Exact and equal, their Rest
// order them wherever both are exact and differ (the names of many thousands of contacts often
// share their first eight characters).
struct NameSortKey {
    std::uint64_t Prefix = 0;
    bool Exact = false;
    bool RestExact = false;
    std::uint64_t Rest = 0;
};

inline NameSortKey ListNameSortKey(const QString& name)
{
    NameSortKey key;
    const std::optional<std::uint64_t> prefix = FoldedAscii(name, 0);
    if (!prefix)
        return key;
    key.Prefix = *prefix;
    key.Exact = true;
    if (const std::optional<std::uint64_t> rest = FoldedAscii(name, 8)) {
        key.Rest = *rest;
        key.RestExact = true;
    }
    return key;
}

// The order of two texts by their keys; 0 where the keys cannot tell them apart (the texts'
// own comparison must then decide).
inline int CompareListNameKeys(const NameSortKey& a, const NameSortKey& b)
{
    if (!a.Exact || !b.Exact)
        return 0;
    if (a.Prefix != b.Prefix)
        return a.Prefix < b.Prefix ? -1 : 1;
    if (!a.RestExact || !b.RestExact || a.Rest == b.Rest)
        return 0;
    return a.Rest < b.Rest ? -1 : 1;
}

} // namespace kv
