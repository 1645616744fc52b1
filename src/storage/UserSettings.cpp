/*
 * Moves the current user's preferences between the session and an encrypted column of the user's
 * row. Loading decrypts the column, checks that it starts with this user's record id and unpacks
 * the rest into the session, field by field. Text that fails the check or holds no field leads to
 * defaults, which are set in the session and saved at once. Saving puts the id in front of the
 * packed fields and encrypts them for the row. Unpacking and packing share one set of field
 * numbers, so a change to either must be made in both.
 */
#include "storage/UserSettings.h"

#include "storage/FieldCodec.h"
#include "storage/PayloadCodec.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/UserFieldNames.h"
#include "storage/Users.h"
#include "storage/ValueConvert.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace kv {
namespace {

// Slots are indexed by field number, and the highest in use is 29.
constexpr int kSettingsSlotCount = 30;

// The first day of the week of the user's regional settings, 1 Sunday to 7 Saturday.
std::uint8_t LocaleFirstWeekday()
{
    // Qt counts Monday as 1 and Sunday as 7: Sunday gives 7 % 7 + 1 = 1, Monday 2 and Saturday 7.
    return static_cast<std::uint8_t>(static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1);
}

// Reads typed values out of the unpacked slots, giving the caller's substitute for a slot that is
// empty or does not convert. It holds only a reference, so the slots must outlive it.
class SettingsReader {
public:
    explicit SettingsReader(const std::vector<QVariant>& fields) : fields_(fields) {}

    template <typename T> T Number(int field, T missing) const
    {
        // The range is checked before the cast, because converting a double that does not fit is
        // undefined. For a byte field, 300 or 2.5 therefore gives the substitute instead of a
        // wrapped or cut value.
        const auto number = Numeric(field);
        if (!number || std::trunc(*number) != *number ||
            *number < double(std::numeric_limits<T>::min()) ||
            *number > double(std::numeric_limits<T>::max()))
            return missing;
        return static_cast<T>(*number);
    }
    bool Flag(int field, bool missing) const
    {
        if (Empty(field))
            return missing;
        return ValueToBoolean(fields_[field]).value_or(missing);
    }
    QTime Time(int field, QTime missing) const
    {
        // Times are stored as a fraction of a day: 0.75 is 64800 seconds, or 18:00. Values outside
        // 0 up to but not including 1 give the substitute.
        const auto fraction = Numeric(field);
        if (!fraction || *fraction < 0 || *fraction >= 1)
            return missing;
        // Rounding can reach 86400, which is no valid time of day: 0.999999 rounds up to it and is
        // held at 23:59:59.
        const int seconds = std::min(static_cast<int>(std::lround(*fraction * 86400)), 86399);
        return QTime::fromMSecsSinceStartOfDay(seconds * 1000);
    }

private:
    // A slot that no field filled holds an invalid QVariant, whose text is empty, so it counts as
    // missing.
    bool Empty(int field) const { return fields_[field].toString().isEmpty(); }
    std::optional<double> Numeric(int field) const
    {
        if (Empty(field))
            return std::nullopt;
        return ParseGeneralNumber(fields_[field].toString());
    }
    const std::vector<QVariant>& fields_;
};

// A value that cannot be packed adds nothing, so the other fields are still stored.
void Append(ByteString& packed, const QVariant& value, std::uint8_t tag, std::uint8_t number)
{
    packed += PackField(value, tag, number).valueOr({});
}

} // namespace

int LoadUserSettings()
{
    StorageSession& s = Session();
    ByteString plain;
    try {
        Recordset rs = s.CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT * FROM tt WHERE fPK=? WITH OWNERACCESS OPTION;"), dbOpenSnapshot,
            {s.CurrentUser.Id});
        // Removed by something else while the file was open: damage for the caller to name.
        if (rs.Eof())
            return NoUserRowCode;
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        plain =
            FieldCodec(id, FieldMode::DecryptBound, std::string_view(rs.Value("fT1").AsBytes()));
    } catch (const DaoError& e) {
        // An engine error returns here, before the defaults, so that a failed read does not
        // replace stored settings.
        return e.number();
    }
    if (IsOwnPayload(plain))
        return UnpackUserSettings(std::string_view(plain).substr(4));
    // A named variable, since SaveUserSettings takes its argument by reference and may fill it.
    ByteString defaults = DefaultUserSettings();
    return SaveUserSettings(defaults);
}

int UnpackUserSettings(std::string_view packed)
{
    std::vector<QVariant> fields(kSettingsSlotCount);
    if (UnpackRecord(fields, packed, false) == 0) {
        ByteString defaults = DefaultUserSettings();
        return SaveUserSettings(defaults);
    }
    const SettingsReader r(fields);
    UserSettingsValues& u = Session().UserSettings;
    u.IdleMinutes = r.Number<std::int16_t>(0, 5);
    u.StartSection = r.Number<std::uint8_t>(4, 0);
    u.StartScreen = r.Number<std::uint8_t>(5, 0);
    u.TodoShowCompleted = r.Number<std::uint8_t>(6, 0);
    u.LastBudget = r.Number<std::uint8_t>(7, 0);
    u.DiaryShow = r.Number<std::uint8_t>(8, 1);
    u.CatShow = r.Number<std::uint8_t>(9, 0);
    u.CalView = r.Number<std::uint8_t>(10, 2);
    u.AppDuration = r.Number<std::int32_t>(11, 30);
    u.WorkdayStart = r.Time(12, QTime(8, 0));
    u.WorkdayEnd = r.Time(13, QTime(17, 0));
    u.DisplayFrom = r.Time(14, QTime(7, 30));
    u.ContactCategory = r.Number<std::int16_t>(15, 0);
    u.Reserved16 = r.Number<std::int16_t>(16, 0);
    u.MemoCategory = r.Number<std::int16_t>(17, 0);
    u.TaskCategory = r.Number<std::int16_t>(18, 0);
    u.Reserved19 = r.Number<std::int16_t>(19, 0);
    u.ShowPrivateAtStartup = r.Flag(23, true);
    u.Reserved24 = r.Flag(24, false);
    u.IdleAction = r.Number<std::uint8_t>(25, 0);
    // Zero stands for no stored choice, whether the field is missing or holds 0; the locale's day
    // then takes its place, and the next save writes that day.
    u.FirstDayOfWeek = r.Number<std::uint8_t>(26, 0);
    if (u.FirstDayOfWeek == 0)
        u.FirstDayOfWeek = LocaleFirstWeekday();
    u.CalendarDisplayPrivate = r.Flag(27, false);
    u.Birthday2Calendar = r.Flag(28, true);
    u.Anniversary2Calendar = r.Flag(29, true);
    return 0;
}

// Each field's number and type tag must suit the reading in UnpackUserSettings. Under a changed
// number, a value in an existing row would no longer reach its member.
ByteString PackUserSettings()
{
    const UserSettingsValues& u = Session().UserSettings;
    ByteString p;
    Append(p, u.IdleMinutes, TypeTag::Integer, 0);
    Append(p, u.StartSection, TypeTag::Byte, 4);
    Append(p, u.StartScreen, TypeTag::Byte, 5);
    Append(p, u.TodoShowCompleted, TypeTag::Byte, 6);
    Append(p, u.LastBudget, TypeTag::Byte, 7);
    Append(p, u.DiaryShow, TypeTag::Byte, 8);
    Append(p, u.CatShow, TypeTag::Byte, 9);
    Append(p, u.CalView, TypeTag::Byte, 10);
    Append(p, u.AppDuration, TypeTag::Long, 11);
    Append(p, u.WorkdayStart, TypeTag::Time, 12);
    Append(p, u.WorkdayEnd, TypeTag::Time, 13);
    Append(p, u.DisplayFrom, TypeTag::Time, 14);
    Append(p, u.ContactCategory, TypeTag::Integer, 15);
    Append(p, u.Reserved16, TypeTag::Integer, 16);
    Append(p, u.MemoCategory, TypeTag::Integer, 17);
    Append(p, u.TaskCategory, TypeTag::Integer, 18);
    Append(p, u.Reserved19, TypeTag::Integer, 19);
    Append(p, u.ShowPrivateAtStartup, TypeTag::Boolean, 23);
    Append(p, u.Reserved24, TypeTag::Boolean, 24);
    Append(p, u.IdleAction, TypeTag::Byte, 25);
    Append(p, u.FirstDayOfWeek, TypeTag::Byte, 26);
    Append(p, u.CalendarDisplayPrivate, TypeTag::Boolean, 27);
    Append(p, u.Birthday2Calendar, TypeTag::Boolean, 28);
    Append(p, u.Anniversary2Calendar, TypeTag::Boolean, 29);
    return p;
}

ByteString DefaultUserSettings()
{
    UserSettingsValues& u = Session().UserSettings;
    // Discards the session's current preferences, so call this only when they are to be lost; they
    // stay at the defaults even if the save that follows fails.
    u = UserSettingsValues();
    u.FirstDayOfWeek = LocaleFirstWeekday();
    return PackUserSettings();
}

int SaveUserSettings(ByteString& packed)
{
    StorageSession& s = Session();
    if (packed.empty())
        packed = PackUserSettings();
    // Checked before the database is opened; a packed text filled in above still goes back to the
    // caller.
    if (!MasterKeyLoaded())
        return -NoValidKeyMessage;
    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        if (!rs.FindFirst(QStringLiteral("fPK=?"), {s.CurrentUser.Id})) {
            rs.Close();
            db.Close();
            return NoUserRowCode;
        }
        rs.Edit();
        // Sets one bit and keeps the others: 1 becomes 3, and 3 stays 3.
        rs.SetValue("AE", rs.Value("AE").AsInteger() | 2);
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        // This is the prefix that IsOwnPayload compares on loading and that LoadUserSettings cuts
        // off before unpacking.
        ByteString plain = RecordIdBytes(s.CurrentUser.Id);
        plain += packed;
        rs.SetValue("fT1", FieldCodec(id, FieldMode::EncryptBound, std::string_view(plain)));
        rs.Update();
        return 0;
    } catch (const DaoError& e) {
        return e.number();
    }
}

} // namespace kv
