#pragma once
// The category catalogues: per user and section (per budget for the budget section) one row of
// names with their ids, and the operations the sections and the imports use on them.
//
// Catalogue row (fSec 10, fSub = the section, fR1 = the owner's record id):
//   fEtx  FieldCodec mode 1 bound to the row of: the owner's record id (4 bytes), the section
//         byte, the catalogue text
//   fF1   True: the catalogue is text; False: the older form, a sequential payload of
//         name, id, name, id ... (turned into text at the first reading)
//   fR3   budget rows: the budget number plus a random multiple of 256; others random
//   fT1-fT3, fR2, fR4  noise, new at every save
//
// Catalogue text: "name;id;name;id" in list order ("Home;1;Work;2"); the empty text is the
// empty catalogue. Names never hold ";" or control characters: every name is cleaned before it
// enters a catalogue. Ids the program gives are 1 to 9998; -1 ("All"), 0 (Unfiled) and 9999
// ("Edit categories") are the special entries of the lists.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

inline constexpr int CategoryAllId = -1;
inline constexpr int CategoryUnfiledId = 0;
inline constexpr int CategoryEditId = 9999;
inline constexpr int FirstCategoryId = 1;
inline constexpr int LastCategoryId = 9998;
// An ordinary id that the category editor never deletes.
inline constexpr int KeptCategoryId = 255;
inline constexpr int CategorySectionCode = 10;
inline constexpr int BudgetSectionCode = 17;

struct CategoryEntry {
    QString Name;
    int Id = 0;
    friend bool operator==(const CategoryEntry&, const CategoryEntry&) = default;
};

// The name without ";" and control characters.
QString CleanCategoryName(const QString& name);

// The pairs of a catalogue text in order. Names are cleaned; a pair whose id is not a whole
// number that a record's category column can hold is left out, as is an unpaired last name.
std::vector<CategoryEntry> ParseCatalogue(const QString& catalogue);
// The catalogue text of the pairs, names cleaned.
QString JoinCatalogue(const std::vector<CategoryEntry>& entries);

// The lowest id from 1 to 9998 that none of the entries has; 0 when every one is taken.
int LowestFreeCategoryId(const std::vector<int>& usedIds);

// Reads the logged-in user's catalogue of the section (of that budget for the budget
// section) into catalogue: the empty text when there is none, or when the row is not the
// user's or does not open. A row of the older form is rewritten as text. 0, or an engine
// error's number (catalogue then empty): a caller that saves what it read must not save after
// a failed read.
int LoadCategories(int section, std::optional<int> budget, QString& catalogue);

// Writes the catalogue as the user's row of the section (of that budget, 0 to 255, for the
// budget section), adding the row when there is none. 0; -34 with nothing written when no key
// material is loaded; 6 for a budget number outside 0 to 255; an engine error's number.
int SaveCategory(const QString& catalogue, int section, int budget);

// The id of the name in the catalogue (compared without regard to case); a missing name is
// appended with the largest id plus 1, or, when that would pass 9998, with the lowest free id.
// 0, with the catalogue unchanged, when no id is free.
int FindOrAddCategory(QString& catalogue, const QString& name);

// The ids of a ";"-separated list of names, blank-separated, in list order; names are trimmed
// and those not yet in the catalogue are appended to it with new ids as FindOrAddCategory gives
// them (0 for a name that finds no free id). Empty names are passed over.
QString CategoryNamesToIds(QString& catalogue, const QString& names);

// The category column (fG1) of the row with that record id; 0 when there is none or it cannot
// be read.
int GetRecordCategoryField(std::int32_t recordId);

} // namespace kv
