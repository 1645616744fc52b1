#include "exchange/PalmCategories.h"

#include <QHash>

namespace kv {
namespace {

QString ComparableName(const QString& name)
{
    return CleanCategoryName(name).trimmed();
}

// The catalogue being extended, indexed so that a file with many categories costs no more
// than one pass: names to the first entry that has them, and the ids in use.
class CatalogueIndex {
public:
    explicit CatalogueIndex(const std::vector<CategoryEntry>& entries)
        : used_(LastCategoryId + 1, false)
    {
        for (std::size_t j = 0; j < entries.size(); ++j)
            Add(ComparableName(entries[j].Name), entries[j].Id, j);
    }

    // The first entry whose name is the long or the short name. Empty names match nothing, so
    // that a nameless file category cannot land in a nameless catalogue entry.
    std::optional<std::size_t> Find(const QString& longName, const QString& shortName) const
    {
        std::optional<std::size_t> found;
        for (const QString* name : {&longName, &shortName}) {
            if (name->isEmpty())
                continue;
            const auto it = first_.constFind(*name);
            if (it != first_.cend() && (!found || it.value() < *found))
                found = it.value();
        }
        return found;
    }

    // Ids are only ever added, so the lowest free one never moves down.
    int LowestFree()
    {
        while (next_ <= LastCategoryId && used_[static_cast<std::size_t>(next_)])
            ++next_;
        return next_ <= LastCategoryId ? next_ : 0;
    }

    void Add(const QString& name, int id, std::size_t index)
    {
        if (!name.isEmpty() && !first_.contains(name))
            first_.insert(name, index);
        if (id >= FirstCategoryId && id <= LastCategoryId)
            used_[static_cast<std::size_t>(id)] = true;
    }

private:
    QHash<QString, std::size_t> first_;
    std::vector<bool> used_;
    int next_ = FirstCategoryId;
};

} // namespace

std::optional<int> PalmCategoryMapping::SectionCategory(std::int32_t fileCategory) const
{
    if (fileCategory == 0)
        return CategoryUnfiledId;
    if (fileCategory < 1 || static_cast<std::size_t>(fileCategory) > PalmCategoryMap.size())
        return std::nullopt;
    return PalmCategoryMap[static_cast<std::size_t>(fileCategory) - 1];
}

int FindFreeCategoryId(const std::vector<CategoryEntry>& entries)
{
    std::vector<int> used;
    used.reserve(entries.size());
    for (const CategoryEntry& e : entries)
        used.push_back(e.Id);
    return LowestFreeCategoryId(used);
}

PalmCategoryMapping MapPalmCategories(std::vector<CategoryEntry> sectionCategories,
                                      const std::vector<PalmCategoryEntry>& fileCategories)
{
    PalmCategoryMapping m;
    m.ImportCategories = std::move(sectionCategories);
    CatalogueIndex index(m.ImportCategories);
    m.PalmCategoryMap.reserve(fileCategories.size());
    m.PalmCategoryIds.reserve(fileCategories.size());

    for (const PalmCategoryEntry& file : fileCategories) {
        m.PalmCategoryIds.push_back(file.Id);
        const QString longName = ComparableName(file.LongName);
        if (const auto j = index.Find(longName, ComparableName(file.ShortName))) {
            m.PalmCategoryMap.push_back(m.ImportCategories[*j].Id);
            continue;
        }
        if (longName.isEmpty()) {
            m.PalmCategoryMap.push_back(CategoryUnfiledId);
            continue;
        }
        const int id = index.LowestFree();
        if (id == 0) {
            // Kept out of the catalogue: an entry with Unfiled's id would stand for two things.
            ++m.NoFreeId;
            m.PalmCategoryMap.push_back(CategoryUnfiledId);
            continue;
        }
        index.Add(longName, id, m.ImportCategories.size());
        m.ImportCategories.push_back({longName, id});
        m.PalmCategoryMap.push_back(id);
    }
    return m;
}

int LoadSectionCategories(int section, std::vector<CategoryEntry>& entries)
{
    entries.clear();
    QString catalogue;
    if (const int code = LoadCategories(section, std::nullopt, catalogue))
        return code;
    entries = ParseCatalogue(catalogue);
    return 0;
}

int SaveImportedCategories(int section, const std::vector<CategoryEntry>& entries)
{
    return SaveCategory(JoinCatalogue(entries), section, 0);
}

} // namespace kv
