/*
 * Follows a user's settings between three forms: the values held in the session, their packed
 * fields, and the encrypted fT1 column of the user's row in tt. The fixture creates and opens a
 * keyed file, and a test then alters one side, calls SaveUserSettings or LoadUserSettings, and
 * checks the other. The column helpers reach the file by its path but pick the row by the
 * session's current user id, so they need a session that still holds that user. First-weekday
 * results depend on Qt's default locale, which some tests set for their own duration.
 */
#include "storage/UserSettings.h"

#include "KeyedDatabaseFixture.h"
#include "storage/PayloadCodec.h"
#include "storage/UserFieldNames.h"
#include "storage/Users.h"

#include <QLocale>

using namespace kv;
using namespace kvtest;

namespace {

class UserSettings : public KeyedDatabaseTest {
protected:
    // A keyed file, open, with the user's settings in memory.
    QString OpenFile()
    {
        const QString path = NewFile();
        OpenCurrentDatabase();
        return path;
    }
    // Reads through a second handle on the file, so the result is what was stored and not what the
    // session remembers. The user's row must still exist.
    ByteString SettingsColumn(const QString& path)
    {
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fT1 FROM tt WHERE fPK=?"),
                                        dbOpenSnapshot, {Session().CurrentUser.Id});
        return rs.Value("fT1").AsBytes();
    }
    void SetSettingsColumn(const QString& path, const ByteString& value)
    {
        ExecuteOn(path, QStringLiteral("UPDATE tt SET fT1=? WHERE fPK=?"),
                  {value, Session().CurrentUser.Id});
    }
};

// The default locale is process-wide, so the object must outlive every load or unpack that depends
// on it. The destructor goes back to the system locale, not to an earlier default, so two of these
// should not be nested.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(UserSettings, ChangedSettingsRoundTripThroughTheUserRow)
{
    const QString path = OpenFile();
    UserSettingsValues& u = Session().UserSettings;
    u = UserSettingsValues();
    u.IdleMinutes = 0;
    u.StartSection = 17;
    u.StartScreen = 2;
    u.TodoShowCompleted = 1;
    u.LastBudget = 200;
    u.DiaryShow = 0;
    u.CatShow = 1;
    u.CalView = 3;
    u.AppDuration = 90;
    u.WorkdayStart = QTime(6, 45);
    u.WorkdayEnd = QTime(23, 59);
    u.DisplayFrom = QTime(0, 0);
    u.ContactCategory = 12;
    u.Reserved16 = -7;
    u.MemoCategory = 9998;
    u.TaskCategory = 0;
    u.Reserved19 = 3;
    u.ShowPrivateAtStartup = false;
    u.Reserved24 = false;
    u.IdleAction = 2;
    // Must not be 0 here: a zero is replaced by the locale's first weekday on reading, and the
    // comparison with the saved copy would fail.
    u.FirstDayOfWeek = 3;
    u.CalendarDisplayPrivate = true;
    u.Birthday2Calendar = false;
    u.Anniversary2Calendar = false;
    // A real copy is needed because u refers to the session's own settings, which are reset below.
    const UserSettingsValues saved = u;
    // Left empty, the string makes SaveUserSettings pack the session's settings and hand the
    // result back; a filled one is stored as given.
    ByteString packed;
    ASSERT_EQ(SaveUserSettings(packed), 0);
    EXPECT_EQ(packed, PackUserSettings()) << "the caller gets the packed settings back";

    // Resetting memory first means the match below can only come from the stored row.
    u = UserSettingsValues();
    ASSERT_EQ(LoadUserSettings(), 0);
    EXPECT_TRUE(u == saved);
    EXPECT_EQ(SettingsColumn(path).empty(), false);
}

TEST_F(UserSettings, NewUserGetsTheNewValues)
{
    // Weekdays count from Sunday as 1, so a German week, starting on Monday, gives the 2 expected
    // below.
    const ScopedLocale monday(QLocale(QLocale::German, QLocale::Germany));
    const QString path = OpenFile();
    SetSettingsColumn(path, ByteString());
    // A marker that the load has to overwrite.
    Session().UserSettings.IdleMinutes = 99;
    ASSERT_EQ(LoadUserSettings(), 0);
    UserSettingsValues expected;
    expected.FirstDayOfWeek = 2;
    EXPECT_TRUE(Session().UserSettings == expected);
    EXPECT_FALSE(SettingsColumn(path).empty()) << "the defaults are stored at once";
}

TEST_F(UserSettings, MissingFieldsTakeTheirMissingValues)
{
    const ScopedLocale sunday(QLocale(QLocale::English, QLocale::UnitedStates));
    OpenFile();
    // Only field 0, the idle minutes, is present. Unpacking takes the bare fields, without the row
    // id that precedes them in the column.
    ASSERT_EQ(UnpackUserSettings(PackField(11, TypeTag::Integer, 0).valueOr({})), 0);
    const UserSettingsValues& u = Session().UserSettings;
    EXPECT_EQ(u.IdleMinutes, 11);
    EXPECT_EQ(u.ContactCategory, 0);
    EXPECT_EQ(u.MemoCategory, 0);
    EXPECT_EQ(u.TaskCategory, 0);
    EXPECT_EQ(u.Reserved16, 0);
    EXPECT_EQ(u.Reserved19, 0);
    EXPECT_FALSE(u.Reserved24);
    // Missing flags do not share one value: this one reads as true, while Reserved24 above reads
    // as false.
    EXPECT_TRUE(u.ShowPrivateAtStartup);
    EXPECT_EQ(u.FirstDayOfWeek, 1);
    EXPECT_EQ(u.DiaryShow, 1);
    EXPECT_EQ(u.CalView, 2);
    EXPECT_EQ(u.AppDuration, 30);
    EXPECT_EQ(u.WorkdayStart, QTime(8, 0));
    EXPECT_TRUE(u.Birthday2Calendar);
}

TEST_F(UserSettings, FirstWeekdayZeroMeansTheLocales)
{
    const ScopedLocale saturday(QLocale(QLocale::Arabic, QLocale::Egypt));
    OpenFile();
    ASSERT_EQ(QLocale().firstDayOfWeek(), Qt::Saturday);
    ASSERT_EQ(UnpackUserSettings(PackField(0, TypeTag::Byte, 26).valueOr({})), 0);
    // Qt numbers Saturday 6 with Monday as 1; counting from Sunday as 1 turns that into 7.
    EXPECT_EQ(Session().UserSettings.FirstDayOfWeek, 7);
    ASSERT_EQ(UnpackUserSettings(PackField(3, TypeTag::Byte, 26).valueOr({})), 0);
    EXPECT_EQ(Session().UserSettings.FirstDayOfWeek, 3);
}

// A column that cannot be used counts as no settings: the load still succeeds without a message,
// puts the defaults in memory and writes them back for the right row.
TEST_F(UserSettings, UnusableSettingsAreReplacedByTheDefaults)
{
    const QString path = OpenFile();
    const std::int32_t id = Session().CurrentUser.Id;
    const auto fieldOf = [&](const ByteString& plain) {
        return FieldCodec(id, FieldMode::EncryptBound, plain);
    };
    // A well-formed field setting the idle minutes to 1. Were a wrongly bound column accepted, the
    // 1 would show instead of the default 5.
    const ByteString changed = PackField(1, TypeTag::Integer, 0).valueOr({});
    // The id is checked twice over: the first case is encrypted for this row but names the next id
    // inside, the second names this id but is encrypted for the next row.
    const struct {
        const char* what;
        ByteString column;
    } cases[] = {
        {"another user's id", fieldOf(RecordIdBytes(id + 1) + changed)},
        {"bound to another row",
         FieldCodec(id + 1, FieldMode::EncryptBound, RecordIdBytes(id) + changed)},
        {"shorter than an id", fieldOf("abc")},
        {"only the id", fieldOf(RecordIdBytes(id))},
        {"a field past 29",
         fieldOf(RecordIdBytes(id) + PackField(1, TypeTag::Byte, 30).valueOr({}))},
        {"noise", ByteString(16, 'n')},
    };
    for (const auto& c : cases) {
        SetSettingsColumn(path, c.column);
        Session().UserSettings.IdleMinutes = 1;
        ASSERT_EQ(LoadUserSettings(), 0) << c.what;
        EXPECT_EQ(Session().UserSettings.IdleMinutes, 5) << c.what;
        EXPECT_TRUE(shell.messages.empty()) << c.what;
        const ByteString stored = FieldCodec(id, FieldMode::DecryptBound, SettingsColumn(path));
        EXPECT_EQ(stored, RecordIdBytes(id) + PackUserSettings()) << c.what;
    }
}

TEST_F(UserSettings, SavingGivenTextLeavesTheSettingsInMemory)
{
    OpenFile();
    Session().UserSettings.IdleMinutes = 13;
    // Carries idle minutes of 2 against the 13 in memory, so each later check shows which source
    // was used.
    ByteString given = PackField(2, TypeTag::Integer, 0).valueOr({});
    const ByteString copy = given;
    ASSERT_EQ(SaveUserSettings(given), 0);
    EXPECT_EQ(given, copy);
    EXPECT_EQ(Session().UserSettings.IdleMinutes, 13);
    ASSERT_EQ(LoadUserSettings(), 0);
    EXPECT_EQ(Session().UserSettings.IdleMinutes, 2);
}

// A user row removed by something else is damage for the caller to name, never the end of the
// program while the database is open.
TEST_F(UserSettings, MissingUserRowIsDamageNotAnEnd)
{
    const QString path = OpenFile();
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));
    // Taken after the deletion, so the comparison below proves that neither the failed load nor
    // the failed save wrote to the file.
    const QByteArray before = FileBytes(path);
    EXPECT_EQ(LoadUserSettings(), NoUserRowCode);
    ByteString packed;
    EXPECT_EQ(SaveUserSettings(packed), NoUserRowCode);
    EXPECT_TRUE(shell.messageTexts().isEmpty());
    EXPECT_EQ(shell.shutdowns, 0);
    EXPECT_EQ(FileBytes(path), before);

    ResetStorageSession();
    // At an opening, a file without a user row is damage for the opening to name.
    ASSERT_EQ(UnlockDatabase(path, passphrase), NoUserRowCode);
}
