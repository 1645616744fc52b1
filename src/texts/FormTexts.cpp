/*
 * Looks up window texts by form name and row key. The flat row table is cut once into blocks of
 * neighbouring rows with the same form, and each lookup then scans just one block. The index holds
 * views into the table, so the table's rows and names must outlive it.
 */
#include "texts/FormTexts.h"

#include <unordered_map>

namespace kv {

namespace {

using BlockIndex = std::unordered_map<std::string_view, std::span<const FormTextRow>>;

const BlockIndex& Blocks()
{
    // Built on the first call; C++ makes this initialisation thread-safe, and later calls only
    // read.
    static const BlockIndex blocks = [] {
        BlockIndex index;
        const std::span<const FormTextRow> rows = FormTextRows();
        std::size_t start = 0;
        // Runs one step past the last row so that the final block is closed too. Rows with forms
        // A, A, B give blocks (0, 2) and (2, 1); an empty table gives none.
        for (std::size_t i = 1; i <= rows.size(); ++i) {
            if (i == rows.size() || rows[i].form != rows[start].form) {
                // emplace keeps the first block of a name, as the lookup in table order would.
                index.emplace(rows[start].form, rows.subspan(start, i - start));
                start = i;
            }
        }
        return index;
    }();
    return blocks;
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::span<const FormTextRow> FormTextBlock(std::string_view form)
{
    const BlockIndex& blocks = Blocks();
    const auto found = blocks.find(form);
    return found == blocks.end() ? std::span<const FormTextRow>() : found->second;
}

std::optional<QString> FindFormText(std::string_view form, const FormTextKey& key)
{
    // The first matching row wins, and an unknown form gives an empty span and so nullopt.
    for (const FormTextRow& row : FormTextBlock(form)) {
        if (row.control == key.control && row.index == key.index && row.item == key.item &&
            row.property == key.property)
            return ToQString(row.text);
    }
    return std::nullopt;
}

std::optional<QString> FormCaption(std::string_view form, std::string_view control, int index)
{
    return FindFormText(form, {.control = control, .index = index});
}

std::optional<QString> FormToolTip(std::string_view form, std::string_view control, int index)
{
    return FindFormText(
        form, {.control = control, .index = index, .property = FormTextProperty::ToolTipText});
}

} // namespace kv
