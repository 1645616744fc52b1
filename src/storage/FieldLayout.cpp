/*
 * Turns the layout text of a record kind into parallel arrays, which reach the caller only once
 * every triple has been read without error.
 */
#include "storage/FieldLayout.h"

namespace kv {
namespace {

// Trims blanks only, as the layout texts are built with blanks and nothing else.
QStringView TrimBlanks(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace

bool ParseFieldLayout(const QString& layout, std::vector<QString>& names,
                      std::vector<std::uint8_t>& types, std::vector<QVariant>& values)
{
    names.clear();
    types.clear();
    values.clear();
    // split keeps empty parts, so two blanks in a row inside the text add a part and shift what
    // follows. An empty layout gives one empty part and so fails the test for threes.
    const auto parts = TrimBlanks(layout).split(u' ');
    if (parts.isEmpty() || parts.size() % 3 != 0)
        return false;

    const std::size_t count = static_cast<std::size_t>(parts.size() / 3);
    // Filled apart from the caller's arrays, so that a bad tag in a later triple does not leave
    // those half filled.
    std::vector<QString> parsedNames(count);
    std::vector<std::uint8_t> parsedTypes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const qsizetype base = static_cast<qsizetype>(3 * i);
        bool ok = false;
        const uint tag = parts[base + 2].toUInt(&ok);
        if (!ok || tag > 255)
            return false;
        parsedNames[i] = parts[base + 1].toString();
        parsedTypes[i] = static_cast<std::uint8_t>(tag);
    }
    names = std::move(parsedNames);
    types = std::move(parsedTypes);
    values.assign(count, QVariant());
    return true;
}

} // namespace kv
