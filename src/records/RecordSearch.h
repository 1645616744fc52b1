#pragma once
// The search across sections, below the windows: what a section hands the search for each of
// its records, and the match. Each section builds its candidates from its own decoded records
// (its record store), so the search holds no decoder of its own.
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// One record as the search sees it.
struct SearchCandidate {
    std::int32_t Key = 0; // fPK
    bool Private = false; // found only while private records are shown
    // The "Section" column and the hit's section key; empty: the section's caption and its code.
    QString SectionText;
    QString SectionKey;
    QString Item; // the list's "Item" column
    QString Spec; // the list's "Spec" column
    QDate Date;   // the record's day, where the go-to shows one (Spec shows it as text)
    // The record's texts the search text is looked for in, every field at once.
    std::vector<QString> Texts;
};

struct SearchQuery {
    QString Text;
    bool CaseSensitive = false;
    bool ShowPrivate = false;
};

// Takes one candidate of a section's records; false stops the search.
using SearchVisitor = std::function<bool(SearchCandidate& candidate)>;

// Whether the candidate is a hit: the text, in the form it would be stored in (StoredText),
// occurs in one of its texts (exact characters, or without regard to case), and a private record
// only while private records are shown.
bool SearchMatches(const SearchQuery& query, const SearchCandidate& candidate);

// Overwrites the candidate's texts before it is dropped: they are decrypted record contents.
void WipeCandidate(SearchCandidate& candidate);

} // namespace kv
