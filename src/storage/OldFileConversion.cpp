/*
 * Rewrites a file of the earlier layout in place, in three stages that depend on their order. SQL
 * updates first renumber the sections and set owners and tags; a pass over the table then has
 * RebindRow encrypt the values again, bound to their rows. Last, the settings, field names and
 * user options are read back and saved through their present writers. Those reads use
 * DecryptBound, so they work only after the pass.
 */
#include "storage/OldFileConversion.h"

#include "storage/FieldCodec.h"
#include "storage/Pin.h"
#include "storage/RandomValues.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/UserFieldNames.h"
#include "storage/UserSettings.h"
#include "storage/Users.h"
#include "storage/Wipe.h"

#include <array>

namespace kv {
namespace {

constexpr int kUserSection = 2;
constexpr int kCategorySection = 10;
const char* const kListColumns[] = {"fT1", "fT2", "fT3"};

// Noise for a list column whose value did not open: 8, 16 or 24 random bytes.
ByteString ListColumnNoise()
{
    // A draw of 0.5 gives 1 + 1 = 2 blocks, which is 16 bytes.
    return RandomKeyBlocks(1 + static_cast<int>(RandomDraw() * 3));
}

// Rewrites the current row's unbound values bound to the row. Rows of which nothing opens are
// left as they are; a catalogue row always gets its owner prefix.
void RebindRow(Recordset& rs, std::int32_t userId)
{
    const auto sec = rs.Value("fSec").AsInteger();
    const auto sub = rs.Value("fSub").AsInteger();
    // Leaves out the key record and its backup (fSec 1, fSub 1 and 2), which are sealed under the
    // database key and not by FieldCodec.
    if (!(sec > 1 || (sec == 1 && sub == 3)))
        return;
    const bool userRow = sec == kUserSection;
    const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());

    std::array<ByteString, 3> lists;
    bool anyText = false;
    for (int i = 0; i < 3; ++i) {
        // A user row keeps its passphrase verifier in fT3.
        if (userRow && i == 2)
            continue;
        lists[i] = FieldCodec(id, FieldMode::DecryptUnbound,
                              std::string_view(rs.Value(kListColumns[i]).AsBytes()));
        anyText = anyText || !lists[i].empty();
    }
    ByteString payload;
    // The fEtx of a user row is a sealed payload of another kind, so it is neither opened nor
    // rewritten here.
    if (sec > kUserSection) {
        payload =
            FieldCodec(id, FieldMode::DecryptUnbound, std::string_view(rs.Value("fEtx").AsBytes()));
        if (sec == kCategorySection) {
            // The new payload is the owner's id, one byte of fSub, then the text: with a 4-byte
            // id, a text of 4 bytes becomes 9. The prefix also makes the payload non-empty, so the
            // row is rewritten even when its text did not open.
            ByteString owned = RecordIdBytes(userId);
            owned += static_cast<char>(sub);
            owned += payload;
            WipeString(payload);
            payload = std::move(owned);
        }
        anyText = anyText || !payload.empty();
    }

    if (anyText) {
        rs.Edit();
        for (int i = 0; i < 3; ++i) {
            if (userRow && i == 2)
                continue;
            rs.SetValue(kListColumns[i], lists[i].empty() ? ListColumnNoise()
                                                          : FieldCodec(id, FieldMode::EncryptBound,
                                                                       std::string_view(lists[i])));
        }
        // Unlike the list columns, an fEtx that did not open gets no noise and keeps its old
        // bytes.
        if (!payload.empty())
            rs.SetValue("fEtx", FieldCodec(id, FieldMode::EncryptBound, std::string_view(payload)));
        rs.Update();
    }
    for (ByteString& text : lists)
        WipeString(text);
    WipeString(payload);
}

// The decrypted fEtx of the first row that meets the criteria; empty when there is none.
ByteString FirstPayload(Recordset& rs, const QString& criteria)
{
    if (!rs.FindFirst(criteria))
        return {};
    const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
    // Binding uses the row's own fPK, so the value opens only with the id of the row it was read
    // from.
    return FieldCodec(id, FieldMode::DecryptBound, std::string_view(rs.Value("fEtx").AsBytes()));
}

} // namespace

int ConvertPre24Database(Database& db)
{
    const std::int32_t userId = Session().CurrentUser.Id;
    try {
        // Must run before the next two updates: they move sections 18 and 19 into 17, and this one
        // would then reset their fSub to 0 and merge the three budgets.
        db.Execute(QStringLiteral("UPDATE tt SET fSub=0 WHERE fSec=17 WITH OWNERACCESS OPTION;"));
        db.Execute(
            QStringLiteral("UPDATE tt SET fSec=17, fSub=1 WHERE fSec=18 WITH OWNERACCESS OPTION;"));
        db.Execute(
            QStringLiteral("UPDATE tt SET fSec=17, fSub=2 WHERE fSec=19 WITH OWNERACCESS OPTION;"));
        for (int budget = 0; budget < 3; ++budget) {
            // Dividing and multiplying by 256 clears the low byte, which then holds the budget: a
            // draw of 1000 gives 768, and budget 2 makes it 770. One draw serves all category rows
            // of a budget.
            const std::int32_t tag = RandomLong() / 256 * 256 + budget;
            // Budget 0 has to go first. Rows of fSub 18 and 19 also end up as 17, and a later pass
            // for budget 0 would give them its tag.
            db.Execute(QStringLiteral("UPDATE tt SET fSub=17, fR3=? WHERE fSec=10 And fSub=? "
                                      "WITH OWNERACCESS OPTION;"),
                       {tag, 17 + budget});
        }
        // Catalogue rows carry their owner twice: here in fR1, and inside the encrypted payload
        // once RebindRow has run.
        db.Execute(
            QStringLiteral("UPDATE tt SET fR1=? WHERE fSec=9 or fSec=10 WITH OWNERACCESS OPTION;"),
            {userId});

        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        for (; !rs.Eof(); rs.MoveNext())
            RebindRow(rs, userId);

        if (const int code = RunCreateDefaultBudgetNames(userId))
            return code;

        // Without such a row the payload is empty and is handed on like any other.
        ByteString settings = FirstPayload(rs, QStringLiteral("fSec=5 And fSub=1"));
        const int settingsCode = SaveUserSettings(settings);
        WipeString(settings);
        if (settingsCode)
            return settingsCode;

        // The kind byte leads the payload; when the old row is absent, it is all that is saved.
        ByteString names(1, UserFieldNamesKind);
        ByteString oldNames = FirstPayload(rs, QStringLiteral("fSec=9 And fSub=11"));
        names += oldNames;
        WipeString(oldNames);
        const int namesCode = SaveUserFieldNames(names);
        WipeString(names);
        if (namesCode)
            return namesCode;

        // The searches above moved rs, so the user's row has to be found again.
        if (!rs.FindFirst(QStringLiteral("fPK=?"), {userId})) {
            rs.Close();
            return FatalError(QStringLiteral("777"));
        }
        // Readable as bound because the pass rewrote fT2 of user rows too; only their fT3 was left
        // out.
        ByteString options = FieldCodec(userId, FieldMode::DecryptBound,
                                        std::string_view(rs.Value("fT2").AsBytes()));
        rs.Close();
        // Options that need a new PIN get it from the passphrase hash the opening still holds.
        UnpackUserOptions(options);
        WipeString(options);
        // Checked before the save, so that nothing more is written once the program is ending.
        if (ProgramEnding())
            return ProgramEndingCode;
        return SaveUserRecord(true);
    } catch (const DaoError& e) {
        return e.number();
    }
}

} // namespace kv
