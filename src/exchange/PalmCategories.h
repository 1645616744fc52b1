#pragma once
// How the categories of a Palm file become categories of the section being filled: each file
// category is matched by name against the section's catalogue (the categories this import has
// added included), and one that matches nothing is appended with the lowest free id.
//
// Names from the file are cleaned as every catalogue name is (no ";", no control characters)
// and compared with blanks trimmed, letter case mattering. A category whose long name is empty
// once cleaned, and that matches nothing by either name, files its records as Unfiled; so does
// one for which no id is free.
#include "exchange/PalmFile.h"
#include "storage/Categories.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

struct PalmCategoryMapping {
    // Entry c - 1: the section category that file category c maps to (0: Unfiled).
    std::vector<int> PalmCategoryMap;
    // Entry c - 1: the file's own Id of category c; kept, not used.
    std::vector<std::int32_t> PalmCategoryIds;
    // The section's catalogue, then the categories this mapping added, in that order.
    std::vector<CategoryEntry> ImportCategories;
    // How many categories found no free id (each is told with message 52).
    int NoFreeId = 0;

    // The section category of a record's category number: 0 for 0, the mapped one for 1 to
    // the number of file categories, nothing for any other number.
    std::optional<int> SectionCategory(std::int32_t fileCategory) const;
};

// The lowest id from 1 to 9998 that no entry holds; 0 when every one is taken.
int FindFreeCategoryId(const std::vector<CategoryEntry>& entries);

// Maps the file's categories onto the section's catalogue. Pure: nothing is read or stored.
PalmCategoryMapping MapPalmCategories(std::vector<CategoryEntry> sectionCategories,
                                      const std::vector<PalmCategoryEntry>& fileCategories);

// The logged-in user's catalogue of the section as entries. 0, or the engine's error number
// (entries then empty): a catalogue that could not be read must not be saved over.
int LoadSectionCategories(int section, std::vector<CategoryEntry>& entries);
// Stores the entries as the user's catalogue of the section. 0, or the storage core's code.
int SaveImportedCategories(int section, const std::vector<CategoryEntry>& entries);

} // namespace kv
