/*
 * Stores each user's category catalogues as encrypted rows and works on their text form.
 * LoadCategories finds the row, decrypts it, checks whose it is and strips the prefix;
 * SaveCategory builds the same prefix and encrypts it with the text. Between the two,
 * ParseCatalogue and JoinCatalogue turn the text into entries and back. FindOrAddCategory and
 * CategoryNamesToIds change only the caller's text, so new names last only if the caller then
 * saves it.
 */
#include "storage/Categories.h"

#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "storage/ColumnNoise.h"
#include "storage/FieldCodec.h"
#include "storage/PayloadCodec.h"
#include "storage/RandomValues.h"
#include "storage/Session.h"
#include "storage/UserFieldNames.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <limits>
#include <set>

namespace kv {
namespace {

constexpr int kNoValidKeyCode = -NoValidKeyMessage;
constexpr int kPrefixLength = 5; // the owner's record id and the section byte

// A catalogue id as stored: a whole number a record's category column can hold.
std::optional<int> ParseId(const QString& text)
{
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    // 40000 is a valid int but does not fit the 16-bit column, so it is refused here; -1 passes.
    if (!ok || id < std::numeric_limits<std::int16_t>::min() ||
        id > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return id;
}

// The catalogue text without control characters; its ";" are the separators.
QString CleanCatalogueText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control)
            clean.append(c);
    return clean;
}

bool ValidBudget(int budget)
{
    // The number shares fR3 with random bits and has only the low byte to itself: 256 would be
    // found as budget 0.
    return budget >= 0 && budget <= 255;
}

// The id a new name gets from an import: the largest plus 1 while that stays below 9999.
int NextImportId(const std::vector<CategoryEntry>& entries)
{
    // Starting from 0 makes an empty catalogue give 1 and keeps negative ids out of the count.
    // Gaps are not filled at first: ids 1 and 12 give 13.
    int largest = 0;
    std::vector<int> used;
    for (const CategoryEntry& e : entries) {
        largest = std::max(largest, e.Id);
        used.push_back(e.Id);
    }
    if (largest < LastCategoryId)
        return largest + 1;
    return LowestFreeCategoryId(used);
}

Recordset OpenCatalogueRow(int section, std::optional<int> budget)
{
    // The row is found through the fSec index, among the few category rows: "+ 0" keeps SQLite
    // from choosing the fSub or fR1 index instead, which would walk every record of the user
    // (fR1), long memos' overflow pages with them, to find one row.
    StorageSession& s = Session();
    // Budget rows share section and user, so only the low byte of fR3 tells them apart.
    if (budget)
        return s.CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT * FROM tt WHERE fSec=10 And fSub+0=? And fR1+0=? And "
                           "((fR3 Mod 256) = ?) WITH OWNERACCESS OPTION;"),
            dbOpenDynaset, {section, s.CurrentUser.Id, *budget});
    return s.CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT * FROM tt WHERE fSec=10 And fSub+0=? And fR1+0=? "
                       "WITH OWNERACCESS OPTION;"),
        dbOpenDynaset, {section, s.CurrentUser.Id});
}

// The older form: a sequential payload of name, id, name, id ...
QString CatalogueFromOlderForm(std::string_view payload)
{
    std::vector<QVariant> values;
    if (UnpackRecord(values, payload, true) == 0)
        return QString();
    std::vector<CategoryEntry> entries;
    // Steps by pairs: a last value without a partner is passed over, and a pair with an unusable
    // id drops out without shifting the others.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        if (const auto id = ParseId(values[i + 1].toString()))
            entries.push_back({values[i].toString(), *id});
    }
    return JoinCatalogue(entries);
}

} // namespace

QString CleanCategoryName(const QString& name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        // A ";" left in a name would shift every pair after it, names being read as ids; "A;B"
        // becomes "AB".
        if (c == QLatin1Char(';') || c.category() == QChar::Other_Control)
            continue;
        clean.append(c);
    }
    return clean;
}

std::vector<CategoryEntry> ParseCatalogue(const QString& catalogue)
{
    std::vector<CategoryEntry> entries;
    if (catalogue.isEmpty())
        return entries;
    const QStringList parts = catalogue.split(QLatin1Char(';'));
    // "Home;1;Work" has three parts: the pair at 0 is read, and at 2 the test 3 < 3 fails, so
    // "Work" is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (const auto id = ParseId(parts[i + 1]))
            entries.push_back({CleanCategoryName(parts[i]), *id});
    }
    return entries;
}

QString JoinCatalogue(const std::vector<CategoryEntry>& entries)
{
    QStringList parts;
    for (const CategoryEntry& e : entries)
        parts << CleanCategoryName(e.Name) << QString::number(e.Id);
    return parts.join(QLatin1Char(';'));
}

int LowestFreeCategoryId(const std::vector<int>& usedIds)
{
    // Repeated ids and ids outside the range do no harm in the set; 1, 2 and 4 give 3.
    const std::set<int> used(usedIds.begin(), usedIds.end());
    for (int id = FirstCategoryId; id <= LastCategoryId; ++id)
        if (!used.count(id))
            return id;
    return 0;
}

int LoadCategories(int section, std::optional<int> budget, QString& catalogue)
{
    // Emptied before anything can fail, so that no early return leaves the caller's former text
    // standing.
    catalogue.clear();
    // An impossible budget number reads as an empty catalogue with result 0, while SaveCategory
    // answers the same number with an overflow error.
    if (budget && !ValidBudget(*budget))
        return 0;
    ByteString plain;
    bool textForm = true;
    try {
        Recordset rs = OpenCatalogueRow(section, budget);
        if (rs.Eof())
            return 0;
        // The text was encrypted bound to this record id, so decrypting needs the id of the very
        // row it came from.
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        textForm = rs.Value("fF1").AsBool();
        plain =
            FieldCodec(id, FieldMode::DecryptBound, std::string_view(rs.Value("fEtx").AsBytes()));
    } catch (const DaoError& e) {
        return e.number();
    }
    // A row that fails this check counts as no catalogue, not as an error. Each way out from here
    // on wipes the decrypted bytes.
    if (!IsOwnPayload(plain, static_cast<std::uint8_t>(section))) {
        WipeString(plain);
        return 0;
    }
    // Only a view into plain: it has to be converted before plain is wiped.
    const std::string_view rest = std::string_view(plain).substr(kPrefixLength);
    if (textForm) {
        // Cleaned on the way in, so that a damaged or foreign row cannot smuggle controls in.
        catalogue = CleanCatalogueText(BytesToText(rest));
        WipeString(plain);
        return 0;
    }
    catalogue = CatalogueFromOlderForm(rest);
    WipeString(plain);
    // A failed rewrite only means that the next reading converts the row again.
    SaveCategory(catalogue, section, budget.value_or(0));
    return 0;
}

int SaveCategory(const QString& catalogue, int section, int budget)
{
    StorageSession& s = Session();
    if (!MasterKeyLoaded())
        return kNoValidKeyCode;
    // Other sections have one row per user, so their budget argument is ignored and takes no part
    // in the search.
    const bool budgetRow = section == BudgetSectionCode;
    if (budgetRow && !ValidBudget(budget))
        return DaoErr::Overflow;
    try {
        Recordset rs =
            OpenCatalogueRow(section, budgetRow ? std::optional<int>(budget) : std::nullopt);
        if (!rs.Eof()) {
            rs.MoveFirst();
            rs.Edit();
            // Adds to the bits already there: a new row's 1 becomes 3 at its first change.
            rs.SetValue("AE", rs.Value("AE").AsInteger() | 2);
        } else {
            const std::int32_t random = RandomLong();
            rs.AddNew();
            rs.SetValue("fSec", CategorySectionCode);
            rs.SetValue("fSub", section);
            // Dividing first clears the low byte for the budget: with budget 5 and random 1000,
            // 1000 / 256 * 256 = 768, stored as 773, and 773 Mod 256 is 5. The largest sum,
            // 2147483392 + 255, still fits 32 bits.
            rs.SetValue("fR3", budgetRow ? budget + random / 256 * 256 : random);
            rs.SetValue("AE", 1);
        }
        // Read only after AddNew or Edit, since a new row has no key before that, and the
        // encryption below is bound to it.
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        // Four bytes of id and one of section make up the kPrefixLength bytes that LoadCategories
        // cuts off; the order must stay the same in both.
        ByteString plain = RecordIdBytes(s.CurrentUser.Id);
        plain += static_cast<char>(section);
        plain += TextToBytes(CleanCatalogueText(catalogue));
        rs.SetValue("fEtx", FieldCodec(id, FieldMode::EncryptBound, std::string_view(plain)));
        WipeString(plain);
        rs.SetValue("fR1", s.CurrentUser.Id);
        // Also marks a row of the older form as converted, so that the next load takes the text
        // branch.
        rs.SetValue("fF1", true);
        FillUnusedColumns(rs, true, true, true, false, true, false, true);
        rs.Update();
        return 0;
    } catch (const DaoError& e) {
        return e.number();
    }
}

int FindOrAddCategory(QString& catalogue, const QString& name)
{
    std::vector<CategoryEntry> entries = ParseCatalogue(catalogue);
    // Cleaned before the comparison, because the parsed names are clean too; otherwise "Wo;rk"
    // would miss "Work" and be added a second time.
    const QString clean = CleanCategoryName(name);
    for (const CategoryEntry& e : entries)
        if (e.Name.compare(clean, Qt::CaseInsensitive) == 0)
            return e.Id;
    const int id = NextImportId(entries);
    if (id == 0)
        return 0;
    entries.push_back({clean, id});
    // Reached only for a new name; a match leaves the text untouched, with its stored spelling.
    catalogue = JoinCatalogue(entries);
    return id;
}

// With the catalogue "Home;1;Work;2", the names "work; Garden;;" give "2 3" and append "Garden;3".
QString CategoryNamesToIds(QString& catalogue, const QString& names)
{
    QStringList ids;
    const QString list = names.trimmed();
    if (list.isEmpty())
        return QString();
    for (const QString& part : list.split(QLatin1Char(';'))) {
        // Trimmed after cleaning, since removing a control character can expose a blank at the
        // end.
        const QString name = CleanCategoryName(part).trimmed();
        if (name.isEmpty())
            continue;
        // Each call sees the names added before it, so a new name listed twice gets the same id
        // twice.
        ids << QString::number(FindOrAddCategory(catalogue, name));
    }
    return ids.join(QLatin1Char(' '));
}

int GetRecordCategoryField(std::int32_t recordId)
{
    try {
        Recordset rs = Session().CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT fG1 FROM tt WHERE fPK=? WITH OWNERACCESS OPTION;"),
            dbOpenSnapshot, {recordId});
        if (rs.Eof())
            return 0;
        return static_cast<int>(rs.Value("fG1").AsInteger());
    } catch (const DaoError&) {
        // Same value as CategoryUnfiledId: callers cannot tell a failed read from an unfiled
        // record.
        return 0;
    }
}

} // namespace kv
