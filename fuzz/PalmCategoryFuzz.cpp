// The header of a Palm file with its categories mapped onto a section's catalogue: whatever the
// names, the ids and the catalogue, the mapping keeps the section's entries, gives every file
// category an id the catalogue holds (or Unfiled), and the extended catalogue cannot be forged
// by a name: it reads back exactly as it was written.
//
// Input: 2 bytes n (little-endian), n bytes of catalogue text (Windows-1252), then the file.
#include "PalmSeeds.h"
#include "exchange/PalmCategories.h"
#include "platform/ByteString.h"

#include <QSet>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#if __has_include("FuzzSupport.h")
#include "FuzzSupport.h"
#endif

using namespace kv;

namespace {

void Check(bool promise)
{
    if (!promise)
        std::abort();
}

void MapAs(const std::vector<CategoryEntry>& section, std::string_view file, PalmFileKind kind)
{
    PalmReader reader(file);
    const PalmFileHeader header = ReadPalmFileHeader(reader, kind);
    if (!reader.Ok())
        return;
    const PalmCategoryMapping m = MapPalmCategories(section, header.Categories);
    const std::size_t n = header.Categories.size();
    Check(m.PalmCategoryMap.size() == n && m.PalmCategoryIds.size() == n);
    Check(m.ImportCategories.size() >= section.size());
    Check(std::equal(section.begin(), section.end(), m.ImportCategories.begin()));

    QSet<int> ids;
    for (const CategoryEntry& e : m.ImportCategories)
        ids.insert(e.Id);
    for (std::size_t k = section.size(); k < m.ImportCategories.size(); ++k) {
        const CategoryEntry& added = m.ImportCategories[k];
        Check(added.Id >= FirstCategoryId && added.Id <= LastCategoryId);
        Check(!added.Name.isEmpty() && added.Name == CleanCategoryName(added.Name).trimmed());
        for (std::size_t j = 0; j < k; ++j)
            Check(m.ImportCategories[j].Id != added.Id);
    }
    for (std::size_t c = 0; c < n; ++c) {
        const int id = m.PalmCategoryMap[c];
        Check(id == CategoryUnfiledId || ids.contains(id));
        Check(m.SectionCategory(static_cast<std::int32_t>(c + 1)) == id);
    }
    Check(m.SectionCategory(0) == CategoryUnfiledId);
    Check(!m.SectionCategory(static_cast<std::int32_t>(n + 1)));
    Check(!m.SectionCategory(-1));
    Check(ParseCatalogue(JoinCatalogue(m.ImportCategories)) == m.ImportCategories);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t n = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string_view catalogue(reinterpret_cast<const char*>(data) + 2, n);
    const std::string_view file(reinterpret_cast<const char*>(data) + 2 + n, size - 2 - n);
    const std::vector<CategoryEntry> section = ParseCatalogue(BytesToText(catalogue));
    for (PalmFileKind kind :
         {PalmFileKind::Datebook, PalmFileKind::Address, PalmFileKind::Memo, PalmFileKind::Todo})
        MapAs(section, file, kind);
    return 0;
}

#ifdef KELVANE_FUZZ_SEEDS
KELVANE_FUZZ_SEEDS([] {
    kvfuzz::palm::WritePalmCategorySeeds([](const std::string& name, const std::string& bytes) {
        kvfuzz::WriteSeed(QString::fromStdString(name), std::string_view(bytes));
    });
})
#endif
