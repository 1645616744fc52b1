// Diary rows on a real keyed file: what a save writes, what a week's read shows, and the rows it
// must pass over.
#include "calendar/records/DiaryRecord.h"

#include "CalendarTestSupport.h"
#include "records/RecordMessages.h"
#include "records/RecordState.h"
#include "storage/DateUnits.h"
#include "storage/PayloadCodec.h"

using namespace kv;
using namespace kvtest;

namespace {

// Saves diary entries into a real keyed database file, made new for each test by the base fixture,
// and checks both the stored rows and the week read back. Writes go through SaveDiaryEntry, and
// the helpers Row, Payload and DiaryRows then look at table tt directly, past the diary cache.
// LoadDiaryWeek may answer from that cache, which saves fill, so a test that means to prove what
// the file holds wipes it first. Some tests change rows by plain SQL to produce states that a save
// would not write.
class DiaryRecordTest : public CalendarDatabaseTest {
protected:
    // The base runs first because it creates the file and loads the key material. The diary cache
    // is not part of the fixture object, so entries of an earlier test's database could otherwise
    // show up here.
    void SetUp() override
    {
        CalendarDatabaseTest::SetUp();
        DiaryCache().Wipe();
    }
    void TearDown() override
    {
        DiaryCache().Wipe();
        CalendarDatabaseTest::TearDown();
    }

    // Key -1 asks for a new row; an existing key asks to edit that row. The check is an EXPECT
    // because gtest's ASSERT macros need a function returning void.
    std::int32_t Save(std::int32_t key, std::uint8_t owner, const QDate& day, const QString& text)
    {
        const DiarySave saved = SaveDiaryEntry(db_, key, owner, day, text);
        EXPECT_EQ(saved.Message, 0);
        return saved.Key;
    }

    Recordset Row(std::int32_t key)
    {
        return db_.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot,
                                 {DbValue(key)});
    }

    // Decrypts the stored value under the row's own key. The result is empty both for an emptied
    // entry and for a value the codec refuses, so a test that must tell them apart has to look at
    // the stored bytes too.
    ByteString Payload(std::int32_t key)
    {
        Recordset rs = Row(key);
        return FieldCodec(key, FieldMode::DecryptBound, rs.Value(QStringLiteral("fEtx")).AsBytes());
    }

    // Counts the rows of all owners in the file, emptied ones included, which a loaded week does
    // not show.
    std::int64_t DiaryRows()
    {
        Recordset rs =
            db_.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=13"), dbOpenSnapshot);
        return rs.RecordCount();
    }

    static QStringList Texts(const DiaryWeek& week)
    {
        QStringList texts;
        for (const DiaryDay& day : week.Days)
            texts << day.Text;
        return texts;
    }

    // Being a member, the scope is in place before SetUp and lasts until after TearDown. With
    // Sunday first, the week of kWednesday starts on the 17th, so the 20th is Days[3].
    SystemCalendarScope week_{SundayFirstWeek()};
};

// Wednesday 20 March 2024; its Sunday-based week runs from the 17th to the 23rd.
const QDate kWednesday(2024, 3, 20);

} // namespace

TEST_F(DiaryRecordTest, AnEntryIsOneEncryptedRowReadBackIntoItsDay)
{
    // Cleared first, so that the flag seen after the save can only come from that save.
    RecordState().DataChanged = false;
    // Windows-1252 beyond ASCII, a line break and a blank at the end, which a trimmed payload
    // would cut off.
    const QString text = QStringLiteral("Caf\u00E9 \u2013 \u20AC5\r\nsecond line ");
    const std::int32_t key = Save(-1, 1, kWednesday, text);
    EXPECT_TRUE(RecordState().DataChanged);

    Recordset rs = Row(key);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Value(QStringLiteral("fSec")).AsInteger(), 13);
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")).AsInteger(),
              DateToDayNum(kWednesday, MinuteBaseDate));
    EXPECT_EQ(rs.Value(QStringLiteral("AE")).AsInteger(), 1);
    EXPECT_TRUE(rs.Value(QStringLiteral("fT1")).IsNull());
    for (const char* filled : {"fT2", "fT3", "fR1", "fR2", "fR4"})
        EXPECT_FALSE(rs.Value(QLatin1String(filled)).IsNull()) << filled;
    // The text must not be found in the stored bytes, which shows the column holds no plain
    // payload.
    EXPECT_EQ(rs.Value(QStringLiteral("fEtx")).AsBytes().find("second"), std::string::npos);
    rs.Close();

    const ByteString payload = Payload(key);
    EXPECT_EQ(FindField(payload, DiaryField::Owner).Value.toString(), QStringLiteral("1"));
    EXPECT_EQ(FindField(payload, DiaryField::Date).Tag, TypeTag::MinuteDate);
    // Building the payload again from the same owner, day and text must give the same bytes, so
    // nothing was trimmed or converted with loss.
    EXPECT_EQ(payload, BuildDiaryPayload(1, kWednesday, text));

    DiaryCache().Wipe(); // read from the file, not from what the save left in the cache
    // Asks with Saturday the 23rd, the last day of the week, and must still get the week starting
    // on the 17th.
    const DiaryWeek week = LoadDiaryWeek(db_, QDate(2024, 3, 23), 1, 0);
    EXPECT_EQ(week.FirstDay, QDate(2024, 3, 17));
    EXPECT_EQ(Texts(week), (QStringList{"", "", "", text, "", "", ""}));
    EXPECT_EQ(week.Days[3].Key, key);
    // A day without an entry carries key -1, the same value that makes a save add a row.
    for (int i : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(week.Days[static_cast<std::size_t>(i)].Key, -1);
}

TEST_F(DiaryRecordTest, ASecondSaveEditsTheSameRow)
{
    const std::int32_t key = Save(-1, 1, kWednesday, QStringLiteral("first"));
    EXPECT_EQ(Save(key, 1, kWednesday, QStringLiteral("second")), key);
    EXPECT_EQ(DiaryRows(), 1);
    // The column was 1 after the insert and becomes 3 once the row is edited.
    EXPECT_EQ(Row(key).Value(QStringLiteral("AE")).AsInteger(), 3);
    EXPECT_EQ(LoadDiaryWeek(db_, kWednesday, 1, 0).Days[3].Text, QStringLiteral("second"));
}

TEST_F(DiaryRecordTest, AnEmptiedDayKeepsItsRowAndShowsAsNew)
{
    const std::int32_t key = Save(-1, 1, kWednesday, QStringLiteral("gone soon"));
    ASSERT_EQ(LoadDiaryWeek(db_, kWednesday, 1, 0).Days[3].Key, key);
    EXPECT_EQ(Save(key, 1, kWednesday, QString()), key);
    EXPECT_EQ(DiaryRows(), 1);
    EXPECT_TRUE(Payload(key).empty());
    // The payload is empty but the stored value is not: emptying a day encrypts an empty payload
    // instead of clearing the column. The record check relies on this difference.
    EXPECT_FALSE(Row(key).Value(QStringLiteral("fEtx")).AsBytes().empty());

    // The first pass may use what the save left in the cache, the second has to read the file;
    // both must hide the emptied row.
    for (const bool fromFile : {false, true}) {
        if (fromFile)
            DiaryCache().Wipe();
        const DiaryWeek week = LoadDiaryWeek(db_, kWednesday, 1, 0);
        EXPECT_EQ(week.Days[3].Key, -1) << fromFile;
        EXPECT_TRUE(week.Days[3].Text.isEmpty());
    }
    // An emptied row tells no owner, so the user's next save of the day may take it again.
    EXPECT_EQ(Save(key, 1, kWednesday, QStringLiteral("back")), key);
    EXPECT_EQ(DiaryRows(), 1);
}

// The record check of an opening reads the diary as the diary does: an emptied day is a row the
// diary wrote itself, not damage. An empty payload that is only the refusal of a damaged value,
// or of one moved from another row, is still damage.
TEST_F(DiaryRecordTest, TheRecordCheckTakesAnEmptiedDayButNotADamagedOne)
{
    const std::int32_t emptied = Save(-1, 1, kWednesday, QStringLiteral("gone soon"));
    ASSERT_EQ(Save(emptied, 1, kWednesday, QString()), emptied);
    // Emptied as well, so its value is valid in its own row and can fail in the first row only
    // because it is bound to the other key.
    const std::int32_t other = Save(-1, 1, kWednesday.addDays(1), QStringLiteral("kept"));
    ASSERT_EQ(Save(other, 1, kWednesday.addDays(1), QString()), other);
    EXPECT_TRUE(CheckRecordPayloads(db_).empty());

    const ByteString stored = Row(emptied).Value(QStringLiteral("fEtx")).AsBytes();
    ByteString flipped = stored;
    // Flips one bit in the ninth byte from the end and keeps the length, so a check of the size
    // alone would not notice.
    flipped[flipped.size() - 9] = static_cast<char>(flipped[flipped.size() - 9] ^ 0x80);
    struct Case {
        const char* name;
        ByteString value;
        // Rows expected to be reported for the diary section; with 0 the result must have no entry
        // at all.
        std::size_t unreadable;
    };
    const Case cases[] = {
        {"as written", stored, 0},
        {"the other emptied day's value", Row(other).Value(QStringLiteral("fEtx")).AsBytes(), 1},
        {"the fill count spoilt", flipped, 1},
        {"cut short", stored.substr(0, 3), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the whole value, so no damage carries over to the next one.
        db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                    {DbValue(c.value), DbValue(emptied)});
        const std::vector<UnreadableRows> found = CheckRecordPayloads(db_);
        if (c.unreadable == 0)
            EXPECT_TRUE(found.empty());
        else
            EXPECT_EQ(found, (std::vector<UnreadableRows>{
                                 {static_cast<std::uint8_t>(DiarySectionCode), c.unreadable}}));
    }
}

TEST_F(DiaryRecordTest, OnlyTheOwnersEntriesAreShownAndWritten)
{
    const std::int32_t others = Save(-1, 2, kWednesday, QStringLiteral("not yours"));
    EXPECT_EQ(Texts(LoadDiaryWeek(db_, kWednesday, 1, 0)), QStringList(7, QString()));

    // A key that names another user's row, or a row of another section, is never written over.
    AppointmentRecord appointment = Single(Minutes(kWednesday, 9), Minutes(kWednesday, 10));
    // The appointment also belongs to owner 1, so only its section can keep the diary from writing
    // over it.
    const std::int32_t appointmentKey = Store(appointment);
    const ByteString appointmentCipher =
        Row(appointmentKey).Value(QStringLiteral("fEtx")).AsBytes();
    for (const std::int32_t key : {others, appointmentKey}) {
        const DiarySave saved = SaveDiaryEntry(db_, key, 1, kWednesday, QStringLiteral("mine"));
        // Instead of failing, the save adds a row under a new key. Both passes do so, which leaves
        // two rows with the text "mine" for the same day.
        EXPECT_TRUE(saved.Added);
        EXPECT_NE(saved.Key, key);
    }
    EXPECT_EQ(Row(appointmentKey).Value(QStringLiteral("fSec")).AsInteger(), 12);
    EXPECT_EQ(Row(appointmentKey).Value(QStringLiteral("fEtx")).AsBytes(), appointmentCipher);
    DiaryCache().Wipe();
    EXPECT_EQ(LoadDiaryWeek(db_, kWednesday, 2, 0).Days[3].Text, QStringLiteral("not yours"));
    EXPECT_EQ(LoadDiaryWeek(db_, kWednesday, 1, 0).Days[3].Text, QStringLiteral("mine"));
}

TEST_F(DiaryRecordTest, OfTwoRowsOfOneDayTheLaterKeyWins)
{
    const std::int32_t a = Save(-1, 1, kWednesday, QStringLiteral("a"));
    const std::int32_t b = Save(-1, 1, kWednesday, QStringLiteral("b"));
    DiaryCache().Wipe();
    const DiaryDay shown = LoadDiaryWeek(db_, kWednesday, 1, 0).Days[3];
    // Keys are random, so the row saved second need not have the larger one. If a were 70 and b
    // 20, the day would show "a".
    EXPECT_EQ(shown.Key, std::max(a, b));
    EXPECT_EQ(shown.Text, a > b ? QStringLiteral("a") : QStringLiteral("b"));
}

TEST_F(DiaryRecordTest, TheWeekFollowsTheSystemsFirstDayAndHoldsBothEnds)
{
    struct Case {
        std::shared_ptr<const SystemCalendarSettings> system;
        QDate first;
    };
    const Case cases[] = {{SundayFirstWeek(), QDate(2024, 3, 17)},
                          {MondayFirstWeek(), QDate(2024, 3, 18)}};
    for (const Case& c : cases) {
        SystemCalendarScope scope(c.system);
        // The previous pass deleted its rows by SQL, which the cache was not told about.
        DiaryCache().Wipe();
        // Loading the week before the saves means the second load must also show entries added
        // after a week was first read.
        const DiaryWeek empty = LoadDiaryWeek(db_, kWednesday, 1, 0);
        ASSERT_EQ(empty.FirstDay, c.first);
        // For the Sunday week these are the 16th and 23rd, for the Monday week the 17th and 24th.
        // The entries just outside must not appear at either end.
        const QDate before = c.first.addDays(-1), last = c.first.addDays(6);
        Save(-1, 1, before, QStringLiteral("before ") + before.toString());
        Save(-1, 1, c.first, QStringLiteral("first"));
        Save(-1, 1, last, QStringLiteral("last ") + last.toString());
        Save(-1, 1, last.addDays(1), QStringLiteral("after"));
        const DiaryWeek week = LoadDiaryWeek(db_, kWednesday, 1, 0);
        EXPECT_EQ(week.Days[0].Text, QStringLiteral("first")) << c.first.toString().toStdString();
        EXPECT_EQ(week.Days[6].Text, QStringLiteral("last ") + last.toString());
        db_.Execute(QStringLiteral("DELETE * FROM tt WHERE fSec=13"));
    }
}

TEST_F(DiaryRecordTest, RowsThatNameNoDayOfTheWeekAreSkipped)
{
    // A row filed under this week whose payload dates it elsewhere; one that does not open; one
    // whose payload has no date.
    const std::int32_t moved = Save(-1, 1, QDate(2024, 4, 20), QStringLiteral("April"));
    // Only the plain day column is moved to Wednesday; the encrypted payload still says 20 April,
    // and the two must agree for the row to be shown.
    db_.Execute(QStringLiteral("UPDATE tt SET fR3=? WHERE fPK=?"),
                {DbValue(DateToDayNum(kWednesday, MinuteBaseDate)), DbValue(moved)});
    const std::int32_t broken = Save(-1, 1, kWednesday, QStringLiteral("broken"));
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {DbValue(ByteString("not a cipher")), DbValue(broken)});
    const std::int32_t undated = Save(-1, 1, kWednesday, QStringLiteral("undated"));
    // The owner is packed correctly and the value is encrypted for its own row, so the missing
    // date is the only reason left to skip it.
    ByteString payload = PackField(QVariant(1), TypeTag::Byte, DiaryField::Owner).value();
    payload +=
        PackField(QVariant(QStringLiteral("no date")), TypeTag::Memo, DiaryField::Memo).value();
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {DbValue(FieldCodec(undated, FieldMode::EncryptBound, payload)), DbValue(undated)});

    // The cache is not wiped here, so the load must also notice that the rows were changed after
    // their saves.
    const DiaryWeek week = LoadDiaryWeek(db_, kWednesday, 1, 0);
    EXPECT_EQ(Texts(week), QStringList(7, QString()));
    for (const DiaryDay& day : week.Days)
        EXPECT_EQ(day.Key, -1);
}

TEST_F(DiaryRecordTest, WithoutKeyMaterialNothingIsWritten)
{
    // SetUp loaded the material, so it is taken away again before the save. The refusal comes back
    // as a negative message number.
    WipeMasterKeyMaterial();
    const DiarySave saved = SaveDiaryEntry(db_, -1, 1, kWednesday, QStringLiteral("x"));
    EXPECT_EQ(saved.Message, -NoValidKeyMessage);
    EXPECT_EQ(DiaryRows(), 0);
}

// A day the calendar cannot show would be stored and never listed: refused, nothing written. The
// calendar's own limits are still days of the diary.
TEST_F(DiaryRecordTest, DaysOutsideTheCalendarAreRefused)
{
    const struct {
        const char* name;
        QDate day;
        int message;
    } cases[] = {
        {"the last day of the year 9999", QDate(9999, 12, 31), -InvalidDateMessage},
        {"an invalid date", QDate(2024, 2, 30), -InvalidDateMessage},
        {"the day after the upper limit", CalendarMaxDate.addDays(1), -InvalidDateMessage},
        {"the day before the lower limit", CalendarMinDate.addDays(-1), -InvalidDateMessage},
        {"the upper limit", CalendarMaxDate, 0},
        {"the lower limit", CalendarMinDate, 0},
    };
    // Accepted entries stay in the file, so the expected count grows from case to case: it remains
    // 0 through the four refused days and ends at 2 after both limits.
    std::int64_t rows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DiarySave saved = SaveDiaryEntry(db_, -1, 1, c.day, QStringLiteral("x"));
        EXPECT_EQ(saved.Message, c.message);
        if (c.message == 0)
            ++rows;
        EXPECT_EQ(DiaryRows(), rows);
    }
}
