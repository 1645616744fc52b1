// The recurrence panel of the appointment editor and the series it stores, driven by control
// names.
#include "EditorFixture.h"
#include "calendar/records/Recurrence.h"
#include "calendar/view/RedoNumberBox.h"
#include "storage/DateUnits.h"
#include "texts/MessageTable.h"

#include <QRadioButton>
#include <QTest>
#include <set>

using namespace kv;
using namespace kvtest;

namespace {

// Adds to the editor fixture the steps these tests share: opening a new appointment, saving it and
// finding the row it made. The tests act on controls by name and then check three places that must
// agree: the controls, the panel's state from RedoState(), and the rule and columns of the stored
// row.
class PanelTest : public EditorTest {
protected:
    // A new appointment on the day at 10:00 to 11:00 with a subject.
    frmEditCalendar& OpenOn(const QDate& day)
    {
        // The selection holds only a start and an end and no key, which makes this a new
        // appointment. Existing rows are opened with Selection(0, 0, key) instead.
        frmEditCalendar& w = Open(Selection(Minutes(day, 10), Minutes(day, 11)));
        SetText("ctlSubject", QStringLiteral("Series"));
        return w;
    }
    ByteString StoredRule(std::int32_t key) { return Stored(key).RedoString; }
    // OK, and the key of the row it added.
    std::int32_t OkNew()
    {
        // The keys from before the save are needed to recognise the new row, since a test may
        // store several; Keys().at(0) serves only where there is a single row.
        const std::vector<std::int32_t> before = Keys();
        Ok();
        for (const std::int32_t key : Keys()) {
            if (std::find(before.begin(), before.end(), key) == before.end())
                return key;
        }
        // This failure does not end the test: the caller goes on with key 0, so later checks on
        // that key may fail too.
        ADD_FAILURE() << "no row added";
        return 0;
    }
    // isHidden() reports the control's own flag and not whether it is on screen, so the answer
    // does not depend on the window or a parent being shown.
    bool Shown(const char* name) { return !Get(name)->isHidden(); }
};

} // namespace

TEST_F(PanelTest, WeeklyForAWednesday)
{
    OpenOn(QDate(2024, 1, 3));
    Click("Redo_1");
    for (int i = 0; i < 7; ++i) {
        const QByteArray name = "RedoWD_" + QByteArray::number(i);
        // The week starts on Sunday here, so 3 January 2024, a Wednesday, is box 3.
        EXPECT_EQ(Get<QCheckBox>(name.constData())->isChecked(), i == 3) << i;
    }
    EXPECT_EQ(Text("QQ_1"), QStringLiteral("1"));
    EXPECT_EQ(Text("occ"), QStringLiteral("5"));
    EXPECT_TRUE(Get<QRadioButton>("RedoEnd_1")->isChecked());
    // Five weekly occurrences from the start: 3, 10, 17, 24 and 31 January.
    EXPECT_EQ(Get<QDateEdit>("ctlDateEndRedo")->date(), QDate(2024, 1, 31));
    EXPECT_TRUE(Shown("RedoArea"));
    EXPECT_TRUE(Shown("RedoFrW"));
    EXPECT_FALSE(Shown("RedoAltFrame")) << "weekly has no second row";

    // The last weekday cannot be unticked.
    Click("RedoWD_3");
    // The click is refused with message 10 and the tick remains, so the panel cannot be left with
    // a weekly rule that has no weekday.
    EXPECT_EQ(Messages(), QStringList{GetMessageText(10)});
    EXPECT_TRUE(Get<QCheckBox>("RedoWD_3")->isChecked());
    Click("RedoWD_5"); // Friday
    // With two weekdays the same five occurrences are used up sooner: 3, 5, 10, 12 and 17 January.
    // The count stays and the end date moves.
    EXPECT_EQ(Get<QDateEdit>("ctlDateEndRedo")->date(), QDate(2024, 1, 17));
    EXPECT_EQ(Text("occ"), QStringLiteral("5"));
}

TEST_F(PanelTest, KindsAndVariants)
{
    frmEditCalendar& w = OpenOn(QDate(2024, 3, 14));
    Click("Redo_2");
    Click("RedoAlt_1");
    // Both variants of a kind stay visible; choosing one only changes which controls are enabled.
    EXPECT_TRUE(Shown("RedoFrD0"));
    EXPECT_TRUE(Shown("RedoFrD1"));
    EXPECT_FALSE(Get("QQ_0")->isEnabled()) << "every workday has no interval";
    EXPECT_EQ(Text("QQ_0"), QStringLiteral("1"));
    EXPECT_EQ(w.RedoState().Kind, RedoKind::Workdays);

    Click("Redo_3");
    EXPECT_TRUE(Shown("RedoFrM0"));
    EXPECT_TRUE(Shown("RedoFrM1"));
    EXPECT_FALSE(Shown("RedoFrD0"));
    EXPECT_EQ(Text("lblRedoM0_1"), QStringLiteral("14"));
    EXPECT_TRUE(Get("RedoFrM0")->isEnabled());
    EXPECT_FALSE(Get("RedoFrM1")->isEnabled());
    // The weekday variant is filled in from the date even while it is disabled: the Thursdays of
    // March 2024 are the 7th and the 14th, so the 14th is the second.
    EXPECT_EQ(Get<QComboBox>("cboRedoWhen_0")->currentText(), QStringLiteral("second"));
    EXPECT_EQ(Get<QComboBox>("cboRedoWeekday_0")->currentText(), QStringLiteral("Thursday"));
    // A series start picked on a monthly rule moves the appointment's day and its number.
    Get<QDateEdit>("ctlDateStartRedo")->setDate(QDate(2024, 3, 20));
    EXPECT_EQ(Get<QDateEdit>("ctlDate")->date(), QDate(2024, 3, 20));
    EXPECT_EQ(Text("lblRedoM0_1"), QStringLiteral("20"));
    // Only the day moves; start, end and duration keep their values.
    EXPECT_EQ(Times(), QStringLiteral("10:00 11:00 01:00"));

    Click("Redo_4");
    // In the yearly kind the start is not picked here but follows from the rule, as the month
    // change below shows.
    EXPECT_FALSE(Get("ctlDateStartRedo")->isEnabled());
    EXPECT_EQ(Text("lblRedoY0"), QStringLiteral("every March  20"));
    EXPECT_TRUE(Get("RedoFrY0")->isEnabled());
    EXPECT_FALSE(Get("RedoFrY1")->isEnabled());
    Click("RedoAlt_1");
    EXPECT_FALSE(Get("RedoFrY0")->isEnabled());
    // The list index counts from 0 and the state's Month from 1, so index 9 is October, month 10.
    Get<QComboBox>("cboRedoMonth")->setCurrentIndex(9);
    EXPECT_EQ(w.RedoState().Month, 10);
    // Position and weekday come from 20 March, the third Wednesday after the 6th and 13th. In
    // October 2024 the Wednesdays are the 2nd, 9th and 16th.
    EXPECT_EQ(w.RedoState().SeriesStart, QDate(2024, 10, 16)) << "the third Wednesday";
    EXPECT_EQ(Get<QDateEdit>("ctlDate")->date(), QDate(2024, 10, 16));

    // None after a recurrence: the panel goes, the other settings stay, no rule is built.
    w.layout()->activate();
    const int withPanel = w.height();
    Click("Redo_0");
    // Activating the layout applies the pending change at once; otherwise the height read below
    // could still be the one with the panel.
    w.layout()->activate();
    EXPECT_FALSE(Shown("RedoArea"));
    EXPECT_FALSE(Shown("Line4"));
    EXPECT_LT(w.height(), withPanel);
    EXPECT_LE(w.height() - Get("Line1")->geometry().bottom(), 20) << "the inner area ends at Line1";
    EXPECT_EQ(w.RedoState().KindOption, 0);
    // The month chosen earlier survives the switch to no recurrence, yet the saved row has an
    // empty rule.
    EXPECT_EQ(w.RedoState().Month, 10);
    Ok();
    EXPECT_TRUE(StoredRule(Keys().at(0)).empty());
}

TEST_F(PanelTest, NumberBoxesFilterTheirKeys)
{
    struct Case {
        const char* box;
        const char* before;
        int key; // a Qt key, typed with its text
        const char* text;
        const char* after;
        int message; // 0 for none
    };
    // A key that is not accepted puts a 1 at the cursor and gives message 12, so x after 5 makes
    // 51. A 0 typed into an empty box also becomes 1, but silently. The interval stops at 255: 25
    // and 6 leaves 25 with message 13, while 25 and 5 passes. The count box takes 256.
    const Case cases[] = {
        {"occ", "5", Qt::Key_X, "x", "51", 12},    {"occ", "25", Qt::Key_6, "6", "256", 0},
        {"QQ_1", "", Qt::Key_0, "0", "1", 0},      {"QQ_1", "1", Qt::Key_0, "0", "10", 0},
        {"QQ_1", "12", Qt::Key_A, "a", "121", 12}, {"QQ_1", "25", Qt::Key_6, "6", "25", 13},
        {"QQ_1", "25", Qt::Key_5, "5", "255", 0},  {"QQ_1", "12", Qt::Key_Backspace, "", "121", 12},
    };
    // The cases run twice, the second time with the window shown and active, and must give the
    // same text, messages and state both times.
    for (const bool hookHeld : {false, true}) {
        for (const Case& c : cases) {
            frmEditCalendar& w = OpenOn(QDate(2024, 1, 3));
            Click("Redo_1");
            if (hookHeld) {
                w.show();
                w.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            }
            // Drops what earlier cases and the opening left, so that the comparison below sees
            // only this case's messages.
            shell.messages.clear();
            auto* box = Get<QLineEdit>(c.box);
            box->setText(QLatin1String(c.before));
            box->setFocus();
            // The key has to land after the existing digits, as the expected texts assume.
            box->setCursorPosition(static_cast<int>(box->text().size()));
            QTest::keyClick(box, static_cast<Qt::Key>(c.key));
            EXPECT_EQ(box->text(), QLatin1String(c.after))
                << c.box << " " << c.before << " + " << c.text << (hookHeld ? " (hook)" : "");
            EXPECT_EQ(Messages(),
                      c.message ? QStringList{GetMessageText(c.message)} : QStringList())
                << c.box << " " << c.before << " + " << c.text;
            // The state is compared with the box only where the key was not refused as out of
            // range.
            if (c.message != OutOfRangeMessage) {
                const std::int32_t value = box->text().toInt();
                EXPECT_EQ(QLatin1String(c.box) == QLatin1String("occ") ? w.RedoState().Count
                                                                       : w.RedoState().Interval,
                          value);
            }
            // Closes the editor without saving before the next case opens another.
            w.reject();
        }
    }
}

TEST_F(PanelTest, AnEmptiedIntervalBoxCountsAsOne)
{
    frmEditCalendar& w = OpenOn(QDate(2024, 1, 1));
    Click("Redo_2");
    auto* box = Get<QLineEdit>("QQ_0");
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(w.RedoState().Interval, 1);
    // An interval of 1 with five daily occurrences from 1 January ends on the 5th.
    EXPECT_EQ(Get<QDateEdit>("ctlDateEndRedo")->date(), QDate(2024, 1, 5));
    auto* occ = Get<QLineEdit>("occ");
    occ->selectAll();
    QTest::keyClick(occ, Qt::Key_Delete);
    EXPECT_EQ(w.RedoState().Count, 1);
    // An emptied count is also taken as 1, so the series ends on the day it starts.
    EXPECT_EQ(Get<QDateEdit>("ctlDateEndRedo")->date(), QDate(2024, 1, 1));
}

TEST_F(PanelTest, EndModesShowTheirControls)
{
    OpenOn(QDate(2024, 1, 1));
    Click("Redo_2");
    Get<QLineEdit>("QQ_0")->setText(QString());
    Get<QLineEdit>("QQ_0")->insert(QStringLiteral("3"));
    // Every third day, five times: 1, 4, 7, 10 and 13 January.
    EXPECT_EQ(Get<QDateEdit>("ctlDateEndRedo")->date(), QDate(2024, 1, 13));
    Click("RedoEnd_0");
    EXPECT_TRUE(Get("occ")->isHidden());
    EXPECT_TRUE(Get("ctlDateEndRedo")->isHidden());
    EXPECT_TRUE(Messages().isEmpty());
    Click("RedoEnd_2");
    EXPECT_FALSE(Get("ctlDateEndRedo")->isHidden());
    // Passing through the mode without an end loses neither the count nor the end date.
    EXPECT_EQ(Text("occ"), QStringLiteral("5"));
    EXPECT_EQ(Get<QDateEdit>("ctlDateEndRedo")->date(), QDate(2024, 1, 13));
    // A picked end snaps to the last occurrence before it.
    Get<QDateEdit>("ctlDateEndRedo")->setDate(QDate(2024, 1, 12));
    // 12 January lies between the occurrences on the 10th and the 13th, so the end goes back to
    // the 10th. That leaves 1, 4, 7 and 10 January, hence a count of 4, and message 386 reports
    // the move.
    EXPECT_EQ(Get<QDateEdit>("ctlDateEndRedo")->date(), QDate(2024, 1, 10));
    EXPECT_EQ(Text("occ"), QStringLiteral("4"));
    EXPECT_EQ(Messages().count(GetMessageText(386)), 1);
}

TEST_F(PanelTest, SavedSeriesCarryTheirColumns)
{
    // Monthly on the 6th, five months.
    OpenOn(QDate(2024, 5, 6));
    Click("Redo_3");
    std::int32_t key = OkNew();
    const ByteString monthly = StoredRule(key);
    // Without excluded days a rule is just its head.
    ASSERT_EQ(monthly.size(), RedoHeadLength);
    EXPECT_EQ(monthly, Rule(RedoKind::MonthlyDay, RedoEndMode::AfterCount, 6, 1, QDate(2024, 5, 6),
                            QDate(2024, 9, 6)));
    // Yearly codes take four values per month from 148, so December ends at 148 + 4 * 11 + 3 = 195
    // and monthly codes start above that.
    EXPECT_GE(Column(key, "fSub").AsInteger(), 196);
    // The two day columns count from different base dates, so their numbers cannot be compared
    // directly.
    EXPECT_EQ(Column(key, "fR4").AsInteger(), DateToDayNum(QDate(2024, 5, 6), SeriesStartBaseDate));
    EXPECT_EQ(Column(key, "fR2").AsInteger(), DateToDayNum(QDate(2024, 9, 6), DayColumnBaseDate));
    EXPECT_EQ(Decrypted(key, "fT3"), monthly);
    // fR3 holds the first start in units of five minutes.
    EXPECT_EQ(Column(key, "fR3").AsInteger(), Minutes(QDate(2024, 5, 6), 10) / 5);

    // Yearly on 14 March: a code of March; on the last Sunday of October: of October.
    OpenOn(QDate(2024, 3, 14));
    Click("Redo_4");
    key = OkNew();
    // March is month index 2, and 148 + 4 * 2 = 156 is the first of its four codes.
    EXPECT_GE(Column(key, "fSub").AsInteger(), 156);
    EXPECT_LE(Column(key, "fSub").AsInteger(), 159);
    OpenOn(QDate(2024, 3, 14));
    Click("Redo_4");
    Click("RedoAlt_1");
    // Only the month is changed; position and weekday stay as filled in from 14 March, the second
    // Thursday.
    Get<QComboBox>("cboRedoMonth")->setCurrentIndex(9);
    key = OkNew();
    EXPECT_GE(Column(key, "fSub").AsInteger(), 148 + 4 * 9);
    EXPECT_LE(Column(key, "fSub").AsInteger(), 148 + 4 * 9 + 3);
    // The first start is the appointment date the settings moved to, at the appointment's time.
    EXPECT_EQ(Column(key, "fR3").AsInteger(), Minutes(QDate(2024, 10, 10), 10) / 5);
}

TEST_F(PanelTest, ASeriesWithoutEndGetsFreshFillerAtEverySave)
{
    OpenOn(QDate(2024, 2, 1));
    Click("Redo_2");
    Click("RedoEnd_0");
    Ok();
    const std::int32_t key = Keys().at(0);
    const auto rule = DecodeRedoString(StoredRule(key));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->EndMode, RedoEndMode::NoEnd);
    // The rule itself stores a fixed last day for a series without end; the varying filler is only
    // in column fR2.
    EXPECT_EQ(RedoDayDate(rule->LastDay), NoEndBaseDate);
    std::set<std::int64_t> fillers;
    for (int save = 0; save < 4; ++save) {
        const std::int64_t filler = Column(key, "fR2").AsInteger();
        // The filler is never below the day number of the calendar's last date, which keeps it
        // apart from real end days.
        EXPECT_GT(filler, DateToDayNum(CalendarMaxDate, DayColumnBaseDate) - 1);
        fillers.insert(filler);
        Open(Selection(0, 0, key));
        EXPECT_EQ(Get<QRadioButton>("RedoEnd_0")->isChecked(), true);
        SetText("ctlSubject", QStringLiteral("Series %1").arg(save));
        Ok();
    }
    // Two different values among the four read are enough, so a filler that happens to repeat does
    // not fail the test.
    EXPECT_GT(fillers.size(), 1u);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(PanelTest, ExcludedDaysStayUntilTheRuleChanges)
{
    OpenOn(QDate(2024, 4, 1));
    Click("Redo_2");
    Ok();
    const std::int32_t key = Keys().at(0);
    // The day is excluded directly in the database, with no editor open. 3 April is the third of
    // the five days from 1 April.
    ASSERT_EQ(ExcludeOccurrence(Session().CurrentDatabase, key, RedoDayNumber(QDate(2024, 4, 3))),
              AppointmentChange::Changed);
    const ByteString withExcluded = StoredRule(key);
    // One excluded day adds two bytes after the head.
    ASSERT_EQ(withExcluded.size(), RedoHeadLength + 2);

    Open(Selection(0, 0, key));
    EXPECT_EQ(Text("QQ_0"), QStringLiteral("1"));
    SetText("ctlSubject", QStringLiteral("Renamed"));
    Ok();
    EXPECT_EQ(StoredRule(key), withExcluded) << "the same head keeps the excluded day";

    Open(Selection(0, 0, key));
    auto* interval = Get<QLineEdit>("QQ_0");
    interval->setCursorPosition(1);
    // Inserted behind the existing 1, the 2 makes 12.
    interval->insert(QStringLiteral("2")); // every 12 days
    Ok();
    const ByteString changed = StoredRule(key);
    EXPECT_EQ(changed.size(), RedoHeadLength) << "a new head drops the excluded days";
    // The third byte of the head holds the interval.
    EXPECT_EQ(static_cast<unsigned char>(changed[2]), 12);
}

TEST_F(PanelTest, AStoredRuleOpensInThePanel)
{
    AppointmentRecord series;
    series.Start = Minutes(QDate(2024, 1, 5), 9);
    series.End = Minutes(QDate(2024, 1, 5), 10);
    series.Subject = QStringLiteral("Every other Friday");
    // Every 2 weeks on Friday, 5 occurrences, but its last day was cut to a Monday.
    series.RedoString = Rule(RedoKind::Weekly, RedoEndMode::AfterCount, WeekdayMaskBit(6), 2,
                             QDate(2024, 1, 5), QDate(2024, 2, 12));
    const std::int32_t key = Store(series);

    frmEditCalendar& w = Open(Selection(0, 0, key));
    EXPECT_EQ(Messages(), QStringList{GetMessageText(386)}) << "the end snaps as it opens";
    EXPECT_TRUE(Get<QRadioButton>("Redo_1")->isChecked());
    // WeekdayMaskBit counts the days from 1 and the boxes from 0, so Friday is 6 there and 5 here.
    EXPECT_TRUE(Get<QCheckBox>("RedoWD_5")->isChecked());
    EXPECT_EQ(Text("QQ_1"), QStringLiteral("2"));
    // Every second Friday from 5 January gives 5 January, 19 January, 2 February and 16 February.
    // With the last day at 12 February only three remain, and the end becomes 2 February.
    EXPECT_EQ(Text("occ"), QStringLiteral("3"));
    EXPECT_EQ(Get<QDateEdit>("ctlDateEndRedo")->date(), QDate(2024, 2, 2));
    EXPECT_FALSE(Get("ctlDate")->isEnabled()) << "only a yearly date rule opens the date";
    EXPECT_EQ(w.RedoState().SeriesStart, QDate(2024, 1, 5));

    // A stored weekly rule without weekday: OK asks for one and stays open.
    // (no writer of ours stores one, so it is put into a stored row's payload directly)
    const std::int32_t empty = Store(series);
    series.RedoString =
        Rule(RedoKind::Weekly, RedoEndMode::NoEnd, 0, 1, QDate(2024, 1, 5), NoEndBaseDate);
    // The encoding takes the row's key, so the row had to be stored before its payload could be
    // built. Only fEtx is replaced; the other columns still come from the earlier rule.
    Session().CurrentDatabase.Execute(
        QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
        {DbValue(FieldCodec(empty, FieldMode::EncryptBound, BuildAppointmentPayload(series))),
         DbValue(empty)});
    // The UPDATE went past the record functions, so cached data is dropped before the row is
    // opened again.
    WipeSectionCaches();
    shell.messages.clear();
    frmEditCalendar& v = Open(Selection(0, 0, empty));
    Ok();
    EXPECT_EQ(Messages(), QStringList{GetMessageText(10)});
    EXPECT_FALSE(v.Result().Accepted);
}

TEST_F(PanelTest, CaptionsAndListsFollowTheLocaleAndTheSystemWeek)
{
    frmEditCalendar& w = OpenOn(QDate(2024, 1, 3));
    EXPECT_EQ(Text("Redo_3"), QStringLiteral("Monthly"));
    EXPECT_EQ(Text("RedoEnd_1"), QStringLiteral("after               occurrences"));
    EXPECT_EQ(Text("lblTime_2"), QStringLiteral("Duration"));
    EXPECT_EQ(Text("RedoWD_0"), QStringLiteral("S"));
    EXPECT_EQ(Text("RedoWD_1"), QStringLiteral("M"));
    auto* when = Get<QComboBox>("cboRedoWhen_1");
    ASSERT_EQ(when->count(), 5);
    EXPECT_EQ(when->itemText(3), QStringLiteral("fourth"));
    EXPECT_EQ(when->itemData(4).toInt(), 5);
    auto* months = Get<QComboBox>("cboRedoMonth");
    ASSERT_EQ(months->count(), 12);
    EXPECT_EQ(months->itemText(0), QStringLiteral("January"));
    w.reject();

    // Set before the next editor opens, because the weekday captions and lists checked below are
    // those of a newly opened window.
    SystemCalendarScope monday(MondayFirstWeek());
    OpenOn(QDate(2024, 1, 3));
    EXPECT_EQ(Text("RedoWD_0"), QStringLiteral("M"));
    EXPECT_EQ(Text("RedoWD_6"), QStringLiteral("S"));
    EXPECT_EQ(Get<QComboBox>("cboRedoWeekday_0")->itemText(0), QStringLiteral("Monday"));
    Click("Redo_1");
    EXPECT_TRUE(Get<QCheckBox>("RedoWD_2")->isChecked()) << "Wednesday in a Monday week";
}

// "after 1 occurrences" read wrong: the end mode's caption follows the number in its box.
TEST_F(PanelTest, TheOccurrenceCountReadsInTheSingularForOne)
{
    OpenOn(QDate(2024, 1, 1));
    Click("Redo_2");
    // Reads the caption anew at each call, since it changes with the typed number.
    const auto caption = [&] { return Get<QRadioButton>("RedoEnd_1")->text(); };
    ASSERT_TRUE(caption().endsWith(" occurrences")) << caption().toStdString();
    auto* occ = Get<QLineEdit>("occ");
    // Going 1, 2, 1 checks the change in both directions. 12 begins with a 1, so the caption must
    // turn back to the plural at the second digit.
    for (const auto& [typed, word] :
         {std::pair{"1", " occurrence"}, std::pair{"2", " occurrences"},
          std::pair{"1", " occurrence"}, std::pair{"12", " occurrences"}}) {
        // With the old number selected, the first key replaces it instead of being appended.
        occ->selectAll();
        QTest::keyClicks(occ, QLatin1String(typed));
        EXPECT_TRUE(caption().endsWith(QLatin1String(word)))
            << typed << ": " << caption().toStdString();
    }
}
