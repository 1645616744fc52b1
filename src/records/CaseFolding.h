#pragma once
// Case folding as a reader compares letters: the full folding, where one character may stand
// for several ("ß" for "ss", "ﬁ" for "fi"). The toolkit folds one character to one, so "STRASSE"
// and "Straße" would differ; the search folds both sides here instead.
#include <QString>
#include <array>
#include <cstddef>

namespace kv {

// What one character folds to: one to three characters (the rest of Folded left 0).
struct FoldedCharacter {
    std::array<char32_t, 3> Folded{};
    std::size_t Size = 0;
};

FoldedCharacter FullCaseFold(char32_t c);

// Whether the character of the basic plane folds to more than one character.
bool FoldsToMany(char16_t c);

// Whether the folded text holds what some character folds to when it folds to more than one
// ("ss", "fi", "st", ...): only then may a text's character of that kind take part in a match.
bool HoldsManyFolding(const QString& folded);

// The text folded character by character; a half of a pair without its other half is kept.
QString FullCaseFolded(const QString& text);

} // namespace kv
