// The appointment editor: opening new and stored appointments, the times, the duration buttons,
// OK and Esc, driven by control names on a real keyed database.
#include "EditorFixture.h"
#include "platform/DateTime.h"
#include "shell/controls/InputNote.h"
#include "shell/controls/TextLimit.h"
#include "shell/controls/WholeDateEdit.h"
#include "shell/services/MainWindowSlots.h"
#include "storage/DateUnits.h"
#include "storage/Encodings.h"
#include "storage/PayloadCodec.h"
#include "support/KeyTable.h"
#include "support/ModalBound.h"
#include "support/SystemLocales.h"
#include "support/TestSupport.h"
#include "texts/MessageTable.h"

#include <QPushButton>
#include <QTest>

using namespace kv;
using namespace kvtest;

namespace {

// Being fixed, it keeps the expected times independent of the day the tests run on. Only the fR2
// and fR4 checks in the first test compare with Today().
const QDate kDay(2024, 5, 6); // a Monday

} // namespace

// Follows one appointment from the caller's selection through the controls and OK into the
// database, then reads it back twice: column by column, for what is stored beside the payload, and
// as a whole record through Stored(). A change to the storage format should fail the first half, a
// change to what the editor collects the second.
TEST_F(EditorTest, ANewAppointmentFromASelectionIsStoredWithItsColumns)
{
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 10, 45)));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Event"));
    EXPECT_EQ(Get<QDateEdit>("ctlDate")->date(), kDay);
    EXPECT_EQ(Times(), QStringLiteral("10:00 10:45 00:45"));
    EXPECT_EQ(Get<QSlider>("SliderHH_0")->value(), 10);
    // The minute sliders count in steps of 5, so an end at 10:45 stands at 45 / 5 = 9. The hour
    // slider above carries the hour itself.
    EXPECT_EQ(Get<QSlider>("SliderNN_1")->value(), 9);
    // The list of lead times is filled from the start but stays disabled until ctlAlarmYN is
    // ticked. The click further down enables it, with "on time" as the first choice.
    EXPECT_FALSE(Get<QComboBox>("ctlAlarmAnticipate")->isEnabled());
    EXPECT_EQ(Get<QComboBox>("ctlAlarmAnticipate")->count(), 11);
    EXPECT_TRUE(Get("RedoArea")->isHidden()) << "no recurrence: the panel is cut off";

    SetText("ctlSubject", QStringLiteral("Dentist"));
    SetText("ctlLocation", QStringLiteral("Main Street 4"));
    SetText("ctlNotes", QStringLiteral("bring the card\nand the X-rays"));
    Click("ctlPrivate");
    Click("ctlAlarmYN");
    auto* leads = Get<QComboBox>("ctlAlarmAnticipate");
    EXPECT_TRUE(leads->isEnabled());
    EXPECT_EQ(leads->currentText(), QStringLiteral("on time"));
    // The entry is looked up by its item data, the lead in minutes, and not by its caption. The
    // same 15 must come back in column fR1 and in the record's AlarmDelay.
    leads->setCurrentIndex(leads->findData(15));
    // Cleared just before OK, so that the true found afterwards can only come from the save.
    RecordState().DataChanged = false;
    Ok();

    EXPECT_TRUE(w.Result().Accepted);
    EXPECT_TRUE(w.Result().Stored);
    EXPECT_TRUE(RecordState().DataChanged);
    // OK reports the start in two forms: as a date and time in DialogResult and as a minute count
    // in SelectionStart. Callers may read either, so both have to agree.
    EXPECT_EQ(DialogState().DialogResult.toDateTime(), QDateTime(kDay, QTime(10, 0)));
    EXPECT_EQ(CalendarState().SelectionStart, Minutes(kDay, 10));
    EXPECT_EQ(CalendarState().SelectionEnd, Minutes(kDay, 10, 45));
    EXPECT_EQ(CalendarState().SelectedAppointmentKey, -1) << "the new key is not handed back";

    const std::vector<std::int32_t> keys = Keys();
    ASSERT_EQ(keys.size(), 1u);
    const std::int32_t key = keys[0];
    EXPECT_LT(Column(key, "fSub").AsInteger(), 148);
    EXPECT_EQ(Column(key, "fR1").AsInteger(), 15);
    // The start is kept in units of 5 minutes, which loses nothing because the boxes only yield
    // multiples of 5.
    EXPECT_EQ(Column(key, "fR3").AsInteger(), Minutes(kDay, 10) / 5);
    // fR4 and fR2 both hold today's date, not the appointment's, but as day numbers counted from
    // two different base dates. Swapping the bases would give plausible but wrong numbers.
    EXPECT_EQ(Column(key, "fR4").AsInteger(), DateToDayNum(Today(), SeriesStartBaseDate));
    EXPECT_EQ(Column(key, "fR2").AsInteger(), DateToDayNum(Today(), DayColumnBaseDate));
    EXPECT_EQ(Column(key, "AE").AsInteger(), 1);
    EXPECT_EQ(Column(key, "fG1").AsInteger(), 0);
    const ByteString ft1 = Decrypted(key, "ft1");
    // One type tag byte and four bytes of number make 5. The size is asserted first because the
    // next line indexes into the string.
    ASSERT_EQ(ft1.size(), 5u);
    EXPECT_EQ(ft1[0], TypeTag::Long);
    EXPECT_EQ(ft1.substr(1), NumberToBytes(Minutes(kDay, 10), 4).valueOr(ByteString()));
    // 10:00 is minute 600 of the day, and 600 / 6 = 100 = 0x64, the second byte. The length 2 is
    // passed explicitly, so the literal is not measured by a terminator.
    EXPECT_EQ(Decrypted(key, "ft2"), ByteString("\x02\x64", 2)) << "10:00 \\ 6 = 100";
    EXPECT_EQ(Decrypted(key, "fT3").size(), 7u) << "random filler in place of a rule";

    const AppointmentRecord r = Stored(key);
    EXPECT_EQ(r.Owner, Session().CurrentUser.Number);
    EXPECT_TRUE(r.Private);
    EXPECT_EQ(r.Start, Minutes(kDay, 10));
    EXPECT_EQ(r.End, Minutes(kDay, 10, 45));
    EXPECT_EQ(r.AllDay, 0);
    EXPECT_EQ(r.Alarm, 1);
    EXPECT_EQ(r.AlarmDelay, 15);
    EXPECT_TRUE(r.RedoString.empty());
    EXPECT_EQ(r.Subject, QStringLiteral("Dentist"));
    EXPECT_EQ(r.Location, QStringLiteral("Main Street 4"));
    EXPECT_EQ(r.Notes, QStringLiteral("bring the card\nand the X-rays"));
}

// The typed date replaces only the day. Both ends go along with it, so 10:00 to 10:45 on kDay
// becomes 10:00 to 10:45 on the new date.
TEST_F(EditorTest, ADateTypedWholeMovesTheAppointment)
{
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 10, 45)));
    SetText("ctlSubject", QStringLiteral("Dentist"));
    w.show();
    w.activateWindow();
    // Typed keys and the Tab that commits them depend on keyboard focus, so the test stops here if
    // the window never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* date = Get<QDateEdit>("ctlDate");
    date->setFocus();
    QTest::keyClicks(date, "Feb 26, 2027");
    // Tab takes the date (Enter would too, and then answer OK as the default button).
    QTest::keyClick(date, Qt::Key_Tab);
    EXPECT_EQ(date->date(), QDate(2027, 2, 26));
    Ok();
    EXPECT_TRUE(w.Result().Accepted);
    EXPECT_EQ(DialogState().DialogResult.toDateTime(), QDateTime(QDate(2027, 2, 26), QTime(10, 0)));
    EXPECT_EQ(CalendarState().SelectionEnd, Minutes(QDate(2027, 2, 26), 10, 45));
}

// Pins the order in which a new appointment finds its times: a selection first, then the
// calendar's date at 09:00, then the clock. A selection of 0 to 0 counts as none. The clock is set
// in every case, also where it must be ignored: 14:47 has no effect in the first case, nor 08:00
// in the last.
TEST_F(EditorTest, ANewAppointmentStartsFromTheSelectionTheShownDateOrTheClock)
{
    struct Case {
        const char* name;
        std::int32_t selectionStart;
        std::int32_t selectionEnd;
        QDate calendarDate;
        QTime now;
        QString times;
        std::int32_t start;
        std::int32_t end;
    };
    const Case cases[] = {
        {"the shown date without a time: 09:00 to 09:30", 0, 0, kDay, QTime(14, 47),
         QStringLiteral("09:00 09:30 00:30"), Minutes(kDay, 9), Minutes(kDay, 9, 30)},
        {"no date: the present time rounded down to 30 minutes", 0, 0, QDate(), QTime(14, 47),
         QStringLiteral("14:30 15:00 00:30"), Minutes(kDay, 14, 30), Minutes(kDay, 15)},
        {"late in the day: the end stops at midnight", 0, 0, QDate(), QTime(23, 40),
         QStringLiteral("23:30 24:00 00:30"), Minutes(kDay, 23, 30), Minutes(kDay, 24)},
        {"a selection to 24:00 as it is", Minutes(kDay, 23, 45), Minutes(kDay, 24), QDate(),
         QTime(8, 0), QStringLiteral("23:45 24:00 00:15"), Minutes(kDay, 23, 45),
         Minutes(kDay, 24)},
    };
    for (const Case& c : cases) {
        // Sets the clock the editor reads. It has to happen before Open, which works out the
        // starting times: 14:47 becomes 14:30, and 23:40 becomes 23:30 with the end held at 24:00.
        now = QDateTime(kDay, c.now);
        AppointmentEditorRequest request = Selection(c.selectionStart, c.selectionEnd);
        request.CalendarDate = c.calendarDate;
        frmEditCalendar& w = Open(request);
        EXPECT_EQ(Times(), c.times) << c.name;
        // Even a rejected editor leaves the times it started with in the calendar's selection, so
        // the caller can find the proposed slot there. No row is written, as the check after the
        // loop shows for all the cases.
        w.reject();
        EXPECT_EQ(CalendarState().SelectionStart, c.start) << c.name;
        EXPECT_EQ(CalendarState().SelectionEnd, c.end) << c.name;
    }
    EXPECT_TRUE(Keys().empty());
}

// An OK without changes still counts as accepted and still hands back the times and the key, but
// it must not touch the row. Accepted and Stored are therefore separate answers, and a caller that
// needs to know about a write has to look at Stored.
TEST_F(EditorTest, AStoredAppointmentOpensAndAnUnchangedOkWritesNothing)
{
    AppointmentRecord record;
    record.Owner = 1;
    record.Start = Minutes(kDay, 8, 15);
    record.End = Minutes(kDay, 9, 40);
    record.Alarm = 1;
    record.AlarmDelay = 60;
    record.Private = true;
    record.Subject = QStringLiteral("Board meeting");
    record.Location = QStringLiteral("Room 2");
    record.Notes = QStringLiteral("budget");
    const std::int32_t key = Store(record);
    // The encrypted column as it stands before the editor opens. Comparing it byte for byte after
    // OK catches a rewrite that would leave the readable fields equal.
    const ByteString cipher = Column(key, "fEtx").AsBytes();

    // The selection passed in, 12:00 to 13:00, differs from the record's 08:15 to 09:40 on
    // purpose: with a readable record, its own times win over the caller's.
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 12), Minutes(kDay, 13), key));
    EXPECT_EQ(Text("ctlSubject"), QStringLiteral("Board meeting"));
    EXPECT_EQ(Text("ctlLocation"), QStringLiteral("Room 2"));
    EXPECT_EQ(Get<QPlainTextEdit>("ctlNotes")->toPlainText(), QStringLiteral("budget"));
    EXPECT_EQ(Times(), QStringLiteral("08:15 09:40 01:25"));
    EXPECT_TRUE(Get<QCheckBox>("ctlPrivate")->isChecked());
    EXPECT_TRUE(Get<QCheckBox>("ctlAlarmYN")->isChecked());
    EXPECT_EQ(Get<QComboBox>("ctlAlarmAnticipate")->currentText(), QStringLiteral("1 hour before"));

    RecordState().DataChanged = false;
    Ok();
    EXPECT_TRUE(w.Result().Accepted);
    EXPECT_FALSE(w.Result().Stored);
    // The flag keeps the value it had: OK without a write does not set it.
    EXPECT_FALSE(RecordState().DataChanged) << "nothing written: DataChanged as it was";
    EXPECT_EQ(Column(key, "fEtx").AsBytes(), cipher);
    EXPECT_EQ(DialogState().DialogResult.toDateTime(), QDateTime(kDay, QTime(8, 15)));
    EXPECT_EQ(CalendarState().SelectionStart, Minutes(kDay, 8, 15));
    EXPECT_EQ(CalendarState().SelectedAppointmentKey, key);
}

// A key without a row leads to a question while the editor opens. No leaves the boxes blank and
// the selected key at 4711; Yes fills them from the selection and goes on as for a new
// appointment, so the row gets a key of its own and the selected key becomes -1.
TEST_F(EditorTest, AVanishedKeyAsksWhetherToTreatItAsNew)
{
    // The answer has to be queued before Open, because the question is asked during it and not at
    // OK.
    shell.answers = {MessageAnswer::No};
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 11), 4711));
    EXPECT_EQ(Messages(), QStringList{GetMessageText(11)});
    EXPECT_TRUE(Text("ctlSubject").isEmpty());
    EXPECT_TRUE(Text("ctlHH_0").isEmpty()) << "the controls keep what they held";
    w.reject();
    EXPECT_EQ(CalendarState().SelectedAppointmentKey, 4711);

    shell.answers = {MessageAnswer::Yes};
    Open(Selection(Minutes(kDay, 10), Minutes(kDay, 11), 4711));
    EXPECT_EQ(Times(), QStringLiteral("10:00 11:00 01:00"));
    SetText("ctlSubject", QStringLiteral("Call back"));
    Ok();
    EXPECT_EQ(Keys().size(), 1u);
    EXPECT_EQ(CalendarState().SelectedAppointmentKey, -1) << "treated as a new appointment";
}

// A row that exists but cannot be read is handled differently from a missing one: no question is
// asked, the boxes start from the caller's selection, and OK writes the whole record again under
// the same key.
TEST_F(EditorTest, AnUnreadableRecordOpensEmptyAndIsWrittenWholeAgain)
{
    AppointmentRecord a;
    a.Start = Minutes(kDay, 8);
    a.End = Minutes(kDay, 9);
    a.Subject = QStringLiteral("A");
    AppointmentRecord b = a;
    b.Subject = QStringLiteral("B");
    const std::int32_t keyA = Store(a);
    const std::int32_t keyB = Store(b);
    // Puts B's encrypted payload into A's row. The bytes are intact, but under key A they do not
    // open, which gives an unreadable record without inventing damaged data.
    Session().CurrentDatabase.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                                      {Column(keyB, "fEtx"), DbValue(keyA)});
    // Drops what the earlier Store calls may have left in memory, so that Open has to work from
    // the swapped column.
    WipeSectionCaches();

    Open(Selection(Minutes(kDay, 15), Minutes(kDay, 16), keyA));
    EXPECT_TRUE(Text("ctlSubject").isEmpty());
    EXPECT_EQ(Times(), QStringLiteral("15:00 16:00 01:00")) << "the caller's selection";
    shell.answers = {MessageAnswer::Yes}; // no subject: accept anyway
    Ok();
    const AppointmentRecord stored = Stored(keyA);
    EXPECT_EQ(stored.Start, Minutes(kDay, 15));
    EXPECT_EQ(stored.End, Minutes(kDay, 16));
    EXPECT_TRUE(stored.Subject.isEmpty());
}

// Rejecting throws away the typed subject and hour without a question, although the input has
// changed.
TEST_F(EditorTest, EscStoresNothingAndAsksNothing)
{
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 11)));
    SetText("ctlSubject", QStringLiteral("Lunch"));
    TypeTime("ctlHH_0", QStringLiteral("9"));
    // Set to true beforehand to show that Esc actively clears it; starting from false would prove
    // nothing.
    RecordState().DataChanged = true;
    Click("cmdEsc");
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.Result().Accepted);
    EXPECT_FALSE(RecordState().DataChanged);
    // The result is a variant holding an empty string, not an invalid variant. Code that tests for
    // a cancelled dialog depends on the difference.
    EXPECT_EQ(DialogState().DialogResult, QVariant(QString()));
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_TRUE(Keys().empty());
}

// One long session in which each step starts from the times the previous one left, so steps cannot
// be reordered or removed without recomputing those after them. In the control names, suffix 0 is
// the start, 1 the end and 2 the duration. Notes about adjusted times hang on the duration's hour
// box, whichever box was typed into.
TEST_F(EditorTest, TypedTimes)
{
    Open(Selection(Minutes(kDay, 10), Minutes(kDay, 11)));
    // 25 is cut to 23 in the box, but the appointment itself stays at 10:00 to 11:00. That is why
    // the end and duration do not follow, and why typing 12 below still works with a duration of
    // one hour.
    TypeTime("ctlHH_0", QStringLiteral("25"));
    EXPECT_EQ(Times(), QStringLiteral("23:00 11:00 01:00")) << "only the box changes";
    TypeTime("ctlHH_0", QStringLiteral("x"));
    EXPECT_EQ(Text("ctlHH_0"), QStringLiteral("x")) << "refused, kept for correction";
    // A start past the end takes the end with it, keeping the duration, and says so.
    TypeTime("ctlHH_0", QStringLiteral("12"));
    EXPECT_EQ(Times(), QStringLiteral("12:00 13:00 01:00")) << "the end moved with the start";
    EXPECT_EQ(ShownInputNote(Get<QLineEdit>("ctlHH_2")),
              QStringLiteral("The start 12:00 lay at or after the end: the end moved with it to "
                             "13:00, keeping the duration 01:00."));
    TypeTime("ctlNN_0", QStringLiteral("-4"));
    EXPECT_EQ(Text("ctlNN_0"), QStringLiteral("00"));
    // Minutes are rounded down, not to the nearest step: 17 becomes 15. With the end at 13:00 that
    // leaves 45 minutes.
    TypeTime("ctlNN_0", QStringLiteral("17"));
    EXPECT_EQ(Times(), QStringLiteral("12:15 13:00 00:45")) << "minutes in steps of 5";
    EXPECT_TRUE(ShownInputNote(Get<QLineEdit>("ctlHH_2")).isEmpty()) << "gone with the change";
    // Cut to 55, the largest step, which is a valid duration and moves the end to 12:15 + 00:55 =
    // 13:10. The 2 typed next makes it 02:55, hence 15:10.
    TypeTime("ctlNN_2", QStringLiteral("75"));
    EXPECT_EQ(Text("ctlNN_2"), QStringLiteral("55"));
    TypeTime("ctlHH_2", QStringLiteral("2"));
    EXPECT_EQ(Times(), QStringLiteral("12:15 15:10 02:55")) << "the end from the duration";
    // An end before the start is refused, with a word.
    TypeTime("ctlHH_1", QStringLiteral("9"));
    EXPECT_EQ(Times(), QStringLiteral("12:15 15:10 02:55")) << "the end stays";
    EXPECT_EQ(ShownInputNote(Get<QLineEdit>("ctlHH_2")),
              QStringLiteral("The end 09:10 lay before the start 12:15: the end stays 15:10."));
    // A start at the end moves it too; past 24:00 the end stops there and the note says so.
    TypeTime("ctlNN_0", QStringLiteral("10"));
    EXPECT_EQ(Times(), QStringLiteral("12:10 15:10 03:00")) << "a start before the end";
    TypeTime("ctlHH_0", QStringLiteral("15"));
    EXPECT_EQ(Times(), QStringLiteral("15:10 18:10 03:00")) << "a start at the end";
    // 22:10 + 03:00 would be 25:10, past the day. The end is held at 24:00 and the duration
    // shrinks to 01:50, so the note has a wording of its own for this case.
    TypeTime("ctlHH_0", QStringLiteral("22"));
    EXPECT_EQ(Times(), QStringLiteral("22:10 24:00 01:50"));
    EXPECT_EQ(ShownInputNote(Get<QLineEdit>("ctlHH_2")),
              QStringLiteral("The start 22:10 lay at or after the end: the end moved with it to "
                             "24:00, the end of the day: the duration is 01:50 now."));
    // Back to 12:15 to 15:10 in four steps. The start moves first, while the end stays at 24:00;
    // the duration boxes then pull the end in, through 02:45 to 02:55.
    TypeTime("ctlHH_0", QStringLiteral("12"));
    TypeTime("ctlNN_0", QStringLiteral("15"));
    TypeTime("ctlHH_2", QStringLiteral("2"));
    TypeTime("ctlNN_2", QStringLiteral("55"));
    EXPECT_EQ(Times(), QStringLiteral("12:15 15:10 02:55"));
    // Far beyond any day: it has to end at 24:00 like any other long duration, without overflowing
    // on the way.
    TypeTime("ctlHH_2", QStringLiteral("999999"));
    EXPECT_EQ(Text("ctlHH_1"), QStringLiteral("24")) << "a long duration ends at 24:00";
    TypeTime("ctlHH_1", QStringLiteral("24"));
    TypeTime("ctlNN_1", QStringLiteral("30"));
    EXPECT_EQ(Times(), QStringLiteral("12:15 24:00 11:45"));
    SetText("ctlSubject", QStringLiteral("Late"));
    Ok();
    const AppointmentRecord stored = Stored(Keys().at(0));
    EXPECT_EQ(stored.End, Minutes(kDay, 24)) << "24:30 is kept as 24:00 of the day";
}

// A time typed whole into an hour box is the time a person means, and the other times follow as
// for any typed start, end or duration; a time out of a box's range changes only the boxes, as a
// number out of range does. On an ordinary day and on the day the clocks go forward, where the
// appointment's times are the clock's as typed.
TEST_F(EditorTest, ATimeTypedWholeIntoAnHourBoxReadsAsMeant)
{
    // In this zone the clocks jump from 02:00 to 03:00 on 28 March 2027, so the "0230" case names
    // a time that does not exist there. It must still be stored as 02:30, which fails if the
    // minutes are worked out from elapsed time.
    const kvtest::ScopedTimeZone zone("Europe/Berlin");
    // Turkish writes the afternoon as "ÖS" after the time, so the "6:30" case reads as 18:30 only
    // if the editor knows the locale's own words.
    QLocale::setDefault(QLocale(QStringLiteral("tr_TR")));
    struct Case {
        const char* box;
        const char* typed;
        const char* times; // start, end, duration as the boxes show them
        bool applied;      // the appointment's times changed
    };
    // Each case starts from 09:00 to 09:30. A start of 18:30 lies past the end and takes it along
    // to 19:00, while 08:30 leaves it and lengthens the duration to 01:00. In "830" the last two
    // digits are the minutes; "0912" rounds down to 09:10. "2430" and "1875" are cut part by part
    // to 23:30 and 18:55.
    const Case cases[] = {
        {"ctlHH_0", "1830", "18:30 19:00 00:30", true},
        {"ctlHH_0", "18:30", "18:30 19:00 00:30", true},
        {"ctlHH_0", "18.30", "18:30 19:00 00:30", true},
        {"ctlHH_0", "6:30 \u00d6S", "18:30 19:00 00:30", true},
        {"ctlHH_0", "0830", "08:30 09:30 01:00", true},
        {"ctlHH_0", "830", "08:30 09:30 01:00", true},
        {"ctlHH_0", "0230", "02:30 09:30 07:00", true},
        {"ctlHH_0", "0912", "09:10 09:30 00:20", true},
        {"ctlHH_1", "1830", "09:00 18:30 09:30", true},
        {"ctlHH_1", "2400", "09:00 24:00 15:00", true},
        {"ctlHH_2", "0145", "09:00 10:45 01:45", true},
        // Out of the boxes' ranges: only the boxes change.
        {"ctlHH_0", "2430", "23:30 09:30 00:30", false},
        {"ctlHH_0", "1875", "18:55 09:30 00:30", false},
    };
    for (const QDate& day : {kDay, QDate(2027, 3, 28)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " " + c.box + " " + c.typed);
            Open(Selection(Minutes(day, 9), Minutes(day, 9, 30)));
            TypeTime(c.box, QString::fromUtf8(c.typed));
            EXPECT_EQ(Times(), QString::fromUtf8(c.times));
            if (!c.applied)
                continue;
            SetText("ctlSubject", QStringLiteral("Typed"));
            // Rows from earlier cases remain in the database, so the new key is found by comparing
            // the lists before and after OK. Zero stands for no new key.
            const std::vector<std::int32_t> before = Keys();
            Ok();
            std::int32_t added = 0;
            for (const std::int32_t key : Keys())
                if (std::find(before.begin(), before.end(), key) == before.end())
                    added = key;
            ASSERT_NE(added, 0) << "stored";
            const AppointmentRecord stored = Stored(added);
            const QStringList times = QString::fromUtf8(c.times).split(QLatin1Char(' '));
            // Turns a box text such as "18:30" into minutes of the tested day. "24:00" gives hour
            // 24 and so the end of that day, as elsewhere in these tests.
            const auto at = [&](const QString& hhmm) {
                return Minutes(day, hhmm.left(2).toInt(), hhmm.right(2).toInt());
            };
            EXPECT_EQ(stored.Start, at(times[0]));
            EXPECT_EQ(stored.End, at(times[1]));
        }
    }
    // A morning or afternoon word makes no duration: refused and kept for correction.
    Open(Selection(Minutes(kDay, 9), Minutes(kDay, 9, 30)));
    TypeTime("ctlHH_2", QStringLiteral("1:30 \u00d6S"));
    EXPECT_EQ(Text("ctlHH_2"), QStringLiteral("1:30 \u00d6S"));
    // The end's hour is still 09, so the refused text did not reach the appointment.
    EXPECT_EQ(Text("ctlHH_1"), QStringLiteral("09"));
}

// Whatever form the locale writes a time in, typed into Start, sets the start to that time in
// every locale of the system.
TEST_F(EditorTest, EveryLocalesTimeTypedIntoStartSetsIt)
{
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty());
    // Opened once, before the loop changes the default locale: the typed text has to be read by
    // the locale in force at that moment, not by the one at opening.
    Open(Selection(Minutes(kDay, 9), Minutes(kDay, 9, 30)));
    // One afternoon time and one morning time with single digits, both on a 5-minute step so
    // rounding cannot hide a misreading. They alternate, so a refused text cannot pass on what the
    // previous locale left in the boxes.
    const QTime times[] = {QTime(18, 30), QTime(8, 5)};
    int n = 0;
    for (const QString& name : names) {
        QLocale::setDefault(QLocale(name));
        const QTime time = times[n++ % 2];
        const QString typed = QLocale().toString(time, QLocale::ShortFormat);
        TypeTime("ctlHH_0", typed);
        EXPECT_EQ(Text("ctlHH_0") + QLatin1Char(':') + Text("ctlNN_0"),
                  time.toString(QStringLiteral("HH:mm")))
            << name.toStdString() << " \"" << typed.toStdString() << "\"";
    }
}

// Late in the day a duration or an end typed past 24:00 stops there, and the note says so: the
// duration shown is not the one typed.
TEST_F(EditorTest, ATypedTimePastTheEndOfTheDayStopsThereWithANote)
{
    Open(Selection(Minutes(kDay, 23, 45), Minutes(kDay, 24)));
    EXPECT_EQ(Times(), QStringLiteral("23:45 24:00 00:15"));
    // The typed hour joins the 15 minutes shown, making 01:15, and 23:45 + 01:15 is 25:00. The end
    // was at 24:00 already, so the times look untouched and only the note tells that the input was
    // cut.
    TypeTime("ctlHH_2", QStringLiteral("1"));
    EXPECT_EQ(Times(), QStringLiteral("23:45 24:00 00:15"));
    EXPECT_EQ(ShownInputNote(Get<QLineEdit>("ctlHH_2")),
              QStringLiteral("The duration 01:15 would end past 24:00: the end stops at 24:00, "
                             "the end of the day: the duration is 00:15 now."));
    TypeTime("ctlHH_0", QStringLiteral("22"));
    EXPECT_TRUE(ShownInputNote(Get<QLineEdit>("ctlHH_2")).isEmpty()) << "gone with the change";
    // The end reads 24:00 at this point, so 30 in its minute box means 24:30. It is held at 24:00,
    // unlike an end before the start, which is refused.
    TypeTime("ctlNN_1", QStringLiteral("30"));
    EXPECT_EQ(Times(), QStringLiteral("22:45 24:00 01:15"));
    EXPECT_EQ(ShownInputNote(Get<QLineEdit>("ctlHH_2")),
              QStringLiteral("The end 24:30 lay past 24:00: the end stops at 24:00, the end of "
                             "the day: the duration is 01:15 now."));
    // A duration that fits gives no note.
    TypeTime("ctlHH_2", QStringLiteral("0"));
    EXPECT_EQ(Times(), QStringLiteral("22:45 23:00 00:15"));
    EXPECT_TRUE(ShownInputNote(Get<QLineEdit>("ctlHH_2")).isEmpty());
}

// Sliders follow other rules than typed text. A moved start always takes the end along, also
// towards an earlier time, and an end before the start is pulled up to it instead of being
// refused.
TEST_F(EditorTest, SlidersAndTheAllDayBox)
{
    Open(Selection(Minutes(kDay, 10), Minutes(kDay, 11)));
    // The start passes through 23:00, which puts the end at 24:00, then 23:30, where 6 steps of 5
    // give the minutes. Half an hour remains, and that is the length the move back to 9 keeps.
    Get<QSlider>("SliderHH_0")->setValue(23);
    Get<QSlider>("SliderNN_0")->setValue(6);
    EXPECT_EQ(Times(), QStringLiteral("23:30 24:00 00:30")) << "the hour's length up to 24:00";
    Get<QSlider>("SliderHH_0")->setValue(9);
    EXPECT_EQ(Times(), QStringLiteral("09:30 10:00 00:30")) << "the start keeps the length";
    Get<QSlider>("SliderHH_1")->setValue(12);
    EXPECT_EQ(Times(), QStringLiteral("09:30 12:00 02:30"));
    // 08:00 lies before 09:30, so the end becomes the start and its minute slider goes to 30. That
    // is why moving the hour to 11 afterwards gives 11:30 and not 11:00.
    Get<QSlider>("SliderHH_1")->setValue(8);
    EXPECT_EQ(Times(), QStringLiteral("09:30 09:30 00:00")) << "an end before the start";

    Get<QSlider>("SliderHH_1")->setValue(11);
    EXPECT_EQ(Times(), QStringLiteral("09:30 11:30 02:00")) << "with the end's minute slider at 30";
    // Ticking shows the whole day and hides the time controls, but the earlier times are
    // remembered, since clearing the box must bring back 09:30 to 11:30.
    Click("ctlAllday");
    EXPECT_TRUE(Get("TimeFrame")->isHidden());
    EXPECT_EQ(Times(), QStringLiteral("00:00 24:00 24:00"));
    Click("ctlAllday");
    EXPECT_FALSE(Get("TimeFrame")->isHidden());
    EXPECT_EQ(Times(), QStringLiteral("09:30 11:30 02:00")) << "the times from before the tick";
}

// A press acts at once, and the timer then repeats it until release. The test fires the timer by
// hand, so no real time passes and the number of steps is exact.
TEST_F(EditorTest, DurationButtonsRepeatEvery180Milliseconds)
{
    // The end is off the 5-minute step on purpose: the first press goes from 23:42 down to 23:40
    // and then up to 23:45, after which every step lands on a multiple of 5.
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 23, 30), Minutes(kDay, 23, 42)));
    auto* longer = Get<QPushButton>("cmdDuration_1");
    QTest::mousePress(longer, Qt::LeftButton);
    EXPECT_EQ(Text("ctlNN_1"), QStringLiteral("45")) << "the end rounded down, plus 5";
    EXPECT_TRUE(timer->IsActive());
    EXPECT_EQ(timer->Interval(), 180);
    // Makes sure the timer fired below is the very one this editor uses; otherwise the ticks would
    // prove nothing.
    EXPECT_EQ(&w.DurationTimer(), timer);
    QStringList ends;
    for (int tick = 0; tick < 4; ++tick) {
        timer->Fire();
        ends << Text("ctlHH_1") + ':' + Text("ctlNN_1");
    }
    // The fourth tick finds the end at 24:00 and leaves it there, although the button is still
    // held and the timer still runs.
    EXPECT_EQ(ends, (QStringList{"23:50", "23:55", "24:00", "24:00"}));
    QTest::mouseRelease(longer, Qt::LeftButton);
    EXPECT_FALSE(timer->IsActive());

    auto* shorter = Get<QPushButton>("cmdDuration_0");
    QTest::mousePress(shorter, Qt::RightButton); // any mouse button
    ends.clear();
    // The press itself already took the end from 24:00 to 23:55, so the list has eight entries for
    // seven ticks. The last two repeat 23:30, as the end may meet the start but not pass it.
    ends << Text("ctlHH_1") + ':' + Text("ctlNN_1");
    for (int tick = 0; tick < 7; ++tick) {
        timer->Fire();
        ends << Text("ctlHH_1") + ':' + Text("ctlNN_1");
    }
    EXPECT_EQ(ends,
              (QStringList{"23:55", "23:50", "23:45", "23:40", "23:35", "23:30", "23:30", "23:30"}))
        << "down to the start";
    QTest::mouseRelease(shorter, Qt::RightButton);
    EXPECT_FALSE(timer->IsActive());
    EXPECT_EQ(Times(), QStringLiteral("23:30 23:30 00:00"));
}

// The boxes can show no end after 24:00, so the real end must not be rebuilt from them. 10:00 to
// 12:00 the next day shows as 14 hours up to midnight, and a save that changes only the subject
// has to keep the true end.
TEST_F(EditorTest, AnEndOnALaterDayIsShownAt24AndKeptWhenTheTimesAreNotTouched)
{
    AppointmentRecord imported;
    imported.Start = Minutes(kDay, 10);
    imported.End = Minutes(kDay.addDays(1), 12);
    imported.Subject = QStringLiteral("Conference");
    const std::int32_t key = Store(imported);

    Open(Selection(0, 0, key));
    EXPECT_EQ(Times(), QStringLiteral("10:00 24:00 14:00"));
    SetText("ctlSubject", QStringLiteral("Conference, day 1"));
    Ok();
    EXPECT_EQ(Stored(key).End, Minutes(kDay.addDays(1), 12));
    EXPECT_EQ(CalendarState().SelectionEnd, Minutes(kDay.addDays(1), 12))
        << "OK hands back the end it stored";
}

// Covers the question about a missing subject and the two ways to an all-day event: times that
// span the whole day, and a record already marked as all-day.
TEST_F(EditorTest, OkChecksAndTheAllDayRule)
{
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 11)));
    shell.answers = {MessageAnswer::No};
    Ok();
    EXPECT_EQ(Messages(), QStringList{GetMessageText(369)});
    // Return on the question goes back to the subject.
    ASSERT_EQ(shell.defaultButtons.size(), 1u);
    // No is the default button, so pressing Return out of habit cannot store an appointment
    // without a subject.
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
    EXPECT_FALSE(w.Result().Accepted) << "No keeps the dialog open";
    EXPECT_TRUE(Keys().empty());

    // Accepted without any text: a payload without fields 8, 9 and 10.
    shell.answers = {MessageAnswer::Yes};
    TypeTime("ctlHH_0", QStringLiteral("0"));
    TypeTime("ctlHH_1", QStringLiteral("24"));
    // Only the times are typed here and ctlAllday is never ticked, yet the record must come out as
    // all-day, because 00:00 to 24:00 is recognised at OK.
    TypeTime("ctlNN_1", QStringLiteral("0"));
    Ok();
    ASSERT_TRUE(w.Result().Accepted);
    const std::int32_t key = Keys().at(0);
    std::vector<PayloadFieldView> fields;
    const ByteString payload = Decrypted(key, "fEtx");
    ASSERT_GT(SplitPayload(payload, fields), 0);
    // An empty text is left out of the payload altogether instead of being written with length
    // zero.
    for (const PayloadFieldView& field : fields)
        EXPECT_LT(field.Number, 8) << "no text fields";
    const AppointmentRecord stored = Stored(key);
    EXPECT_EQ(stored.AllDay, 1) << "00:00 to 24:00 is an all-day event";
    EXPECT_EQ(stored.Start, Minutes(kDay));
    EXPECT_EQ(stored.End, Minutes(kDay, 24));

    // An all-day record whose start is not at midnight is stored from its midnight.
    AppointmentRecord odd;
    odd.Start = Minutes(kDay, 10);
    odd.End = Minutes(kDay, 12);
    odd.AllDay = 1;
    odd.Subject = QStringLiteral("Fair");
    const std::int32_t oddKey = Store(odd);
    Open(Selection(0, 0, oddKey));
    EXPECT_TRUE(Get<QCheckBox>("ctlAllday")->isChecked());
    // Nothing was edited, but the stored 10:00 to 12:00 does not match an all-day event, so this
    // OK does write and widens it to 00:00 to 24:00.
    Ok();
    EXPECT_EQ(Stored(oddKey).Start, Minutes(kDay));
    EXPECT_EQ(Stored(oddKey).End, Minutes(kDay, 24));
}

TEST_F(EditorTest, AFailedSaveIsReportedAndTheInputStays)
{
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 11)));
    SetText("ctlSubject", QStringLiteral("Dentist"));
    TypeTime("ctlHH_1", QStringLiteral("12"));
    // A trigger makes the database itself refuse the insert, so the error takes the same path
    // through the storage code as a real one. It has to be dropped again before the second OK.
    RawSql("CREATE TRIGGER refuse BEFORE INSERT ON tt WHEN NEW.fSec = 12 "
           "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    RecordState().DataChanged = false;
    Ok();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_FALSE(Messages().front().isEmpty());
    EXPECT_FALSE(w.Result().Accepted);
    // Zero is what a dialog returns before it is finished, but also the value of
    // QDialog::Rejected, so this check only rules out an accepted dialog.
    EXPECT_EQ(w.result(), 0) << "still open";
    EXPECT_FALSE(RecordState().DataChanged);
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(Text("ctlSubject"), QStringLiteral("Dentist"));
    EXPECT_EQ(Times(), QStringLiteral("10:00 12:00 02:00"));

    RawSql("DROP TRIGGER refuse");
    // The second OK works from the input left in the boxes, with nothing typed again. Exactly one
    // row must result, so the failed attempt left none behind.
    Ok();
    EXPECT_TRUE(w.Result().Accepted);
    ASSERT_EQ(Keys().size(), 1u);
    EXPECT_EQ(Stored(Keys()[0]).End, Minutes(kDay, 12));
    EXPECT_TRUE(RecordState().DataChanged);
}

// One character over the limit is refused with a message, not cut short unnoticed. The subject's
// box carries the same limit itself, while the notes are checked at OK.
TEST_F(EditorTest, NotesLongerThanAPayloadKeepsAreRefused)
{
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 11)));
    SetText("ctlSubject", QStringLiteral("Long"));
    SetText("ctlNotes", QString(MaxTextLength + 1, QLatin1Char('n')));
    Ok();
    EXPECT_EQ(Messages(), QStringList{GetMessageText(16)});
    EXPECT_FALSE(w.Result().Accepted);
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(TextLimitOf(Get<QLineEdit>("ctlSubject")), MaxTextLength);
}

TEST_F(EditorTest, EditOpensThroughTheShellsModalDisplay)
{
    // Stands in for the modal loop, which would otherwise wait for a person: it fills in the
    // subject, presses OK and returns the dialog's result to Edit.
    MainWindowSlots().ShowModal = [](QDialog& shown) {
        shown.findChild<QLineEdit*>(QStringLiteral("ctlSubject"))->setText(QStringLiteral("Gym"));
        shown.findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->click();
        return shown.result();
    };
    CalendarState().SelectedAppointmentKey = -1;
    CalendarState().SelectionStart = Minutes(kDay, 18);
    CalendarState().SelectionEnd = Minutes(kDay, 19);
    const AppointmentEditorResult result =
        frmEditCalendar::Edit(AppointmentEditorRequest::FromCalendarState(kDay));
    // The slots are shared state, so they are reset before the checks; a failing ASSERT leaves the
    // function and would skip a later reset.
    MainWindowSlots() = MainWindowSlotTable();
    EXPECT_TRUE(result.Accepted);
    EXPECT_TRUE(result.Stored);
    EXPECT_EQ(result.FirstStart, QDateTime(kDay, QTime(18, 0)));
    EXPECT_EQ(result.SelectionEnd, Minutes(kDay, 19));
    ASSERT_EQ(Keys().size(), 1u);
    EXPECT_EQ(Stored(Keys()[0]).Subject, QStringLiteral("Gym"));
}

TEST_F(EditorTest, NoKeyComesBackToADateBoxAndCapitalsTypeWithShift)
{
    // A modal window opened by one of the keys would block the test, so its time is bounded.
    kvtest::CloseModalsAfter bound{5000};
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 10, 45)));
    SetText("ctlSubject", QStringLiteral("Dentist"));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* date = Get<QDateEdit>("ctlDate");
    date->setFocus();
    // A person holds Shift for the capital, alone first, while the date is being typed.
    QTest::keyClicks(date, "26 ");
    // Shift goes down as a key event of its own before the letter. If the box took it for the end
    // of typing, "26 " would be lost and the date would come out wrong.
    QTest::keyPress(date, Qt::Key_Shift);
    QTest::keyClick(date, 'F', Qt::ShiftModifier);
    QTest::keyRelease(date, Qt::Key_Shift);
    QTest::keyClicks(date, "eb 2027");
    QTest::keyClick(date, Qt::Key_Tab);
    EXPECT_EQ(date->date(), QDate(2027, 2, 26));

    for (const char* name : {"ctlDate", "ctlDateStartRedo", "ctlDateEndRedo"}) {
        auto* box = Get<QDateEdit>(name);
        ASSERT_NE(box, nullptr);
        // The callback gets the box ready for a key: an earlier one may have closed the window or
        // ended the typing, so the window is shown again, the focus set, and a "2" typed if no
        // input is in progress. The cast relies on all three boxes being WholeDateEdit controls.
        kvtest::ExpectEachKeyArrivesOnce(box, name, [&w](QWidget* target) {
            if (!w.isVisible())
                w.show();
            target->setFocus();
            auto* dateBox = static_cast<WholeDateEdit*>(target);
            if (!dateBox->Typing())
                QTest::keyClicks(dateBox, "2");
            return target;
        });
    }
}

// No Tab or Enter follows the date, so the text is still uncommitted when OK is pressed. OK has to
// take it over first, or the appointment would be stored on the old day.
TEST_F(EditorTest, OkTakesADateStillBeingTyped)
{
    frmEditCalendar& w = Open(Selection(Minutes(kDay, 10), Minutes(kDay, 10, 45)));
    SetText("ctlSubject", QStringLiteral("Dentist"));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* date = Get<QDateEdit>("ctlDate");
    date->setFocus();
    QTest::keyClicks(date, "Feb 26, 2027");
    // OK by its access key, say, leaves the focus in the date box.
    Ok();
    EXPECT_TRUE(w.Result().Accepted);
    EXPECT_EQ(DialogState().DialogResult.toDateTime(), QDateTime(QDate(2027, 2, 26), QTime(10, 0)));
}

// The time-out's cover takes the texts out of the boxes, labels and lists: the editor keeps its
// size meanwhile, where its layout narrowed it to the emptied captions, and after the
// passphrase; with a recurrence panel and without, in two locales.
TEST_F(EditorTest, TheCoveredEditorKeepsItsSize)
{
    for (const char* name : {"en_US", "sq_AL"}) {
        QLocale::setDefault(QLocale(QLatin1String(name)));
        for (const bool series : {false, true}) {
            SCOPED_TRACE(std::string(name) + (series ? " series" : " single"));
            kv::frmEditCalendar& editor = Open(Selection(Minutes(kDay, 9), Minutes(kDay, 9, 30)));
            // Switches to a recurrence, which brings in the panel that is hidden for a single
            // appointment, and with it more captions that covering empties.
            if (series)
                Click("Redo_3");
            SetText("ctlSubject", QStringLiteral("Rruga e Durrësit"));
            editor.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
            // Sizes are compared only after the layout has come to rest. Pending events run first,
            // then the layout is forced, then the events that causes; without this, a late change
            // in size would go unseen.
            const auto settle = [&editor] {
                QCoreApplication::processEvents();
                // The layout pass the next round of the event loop makes.
                editor.layout()->activate();
                QCoreApplication::processEvents();
            };
            settle();
            const QSize before = editor.size();
            editor.Cover();
            settle();
            // Without this check the size could pass simply because nothing was covered.
            ASSERT_TRUE(editor.Covered());
            EXPECT_EQ(editor.size(), before) << "covered";
            editor.Uncover();
            settle();
            EXPECT_EQ(editor.size(), before) << "uncovered";
            // The text must return complete, including its non-ASCII letter, since covering had
            // taken it out of the box.
            EXPECT_EQ(Text("ctlSubject"), QStringLiteral("Rruga e Durrësit"));
        }
    }
}
