#pragma once
// Case folding as a reader compares letters: the full folding, where one character may stand
// for several ("ß" for "ss", "ﬁ" for "fi"). The toolkit folds one character to one, so "STRASSE"
// and "Straße" would differ; the search folds both sides here instead.
#include <QString>
#include <array>
#include <cstddef>
#include <vector>

namespace kv {

// What one character folds to: one to three characters (the rest of Folded left 0).
struct FoldedCharacter {
    std::array<char32_t, 3> Folded{};
    std::size_t Size = 0;
};

FoldedCharacter FullCaseFold(char32_t c);

// Whether the character of the basic plane folds to more than one character.
bool FoldsToMany(char16_t c);

// The characters that fold to more than one whose folding the folded text holds ("ß" and "ẞ"
// for a text with "ss", "ﬁ" for one with "fi"): only such a character of a text may take part
// in a match of it.
std::vector<char16_t> ManyFoldingWithin(const QString& folded);

// The text folded character by character; a half of a pair without its other half is kept.
QString FullCaseFolded(const QString& text);

} // namespace kv
