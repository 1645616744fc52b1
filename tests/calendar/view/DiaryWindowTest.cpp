// The diary window driven by its control names: loading, layouts, navigation and editing a day
// through the pop-up editor, on a real keyed file.
#include "DiaryViewFixture.h"
#include "calendar/view/frmDiary.h"
#include "records/RecordState.h"
#include "shell/controls/UpDown.h"
#include "shell/guards/OpeningKeys.h"
#include "shell/services/ScreenFit.h"
#include "support/ScreenProcess.h"
#include "support/SystemLocales.h"
#include "support/WindowSystemKeys.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

using namespace kv;
using namespace kvtest;

namespace {

class DiaryWindowTest : public DiaryViewTest {
protected:
    // A window of the given size (large enough for a layout by default), shown.
    std::unique_ptr<frmDiary> Open(int diaryShow, QSize size = QSize(1000, 700))
    {
        Session().UserSettings.DiaryShow = static_cast<std::uint8_t>(diaryShow);
        auto window = std::make_unique<frmDiary>(
            nullptr, DiaryWindowLinks{[this](bool on) { sectionBar.push_back(on); }});
        window->resize(size);
        window->show();
        return window;
    }

    static QTextEdit* Box(frmDiary& window, int index)
    {
        return Child<QTextEdit>(window, QStringLiteral("txtInput_%1").arg(index));
    }
    static QLabel* Heading(frmDiary& window, int index)
    {
        return Child<QLabel>(window, QStringLiteral("txtMargin_%1").arg(index));
    }
    static void ClickBox(frmDiary& window, int index)
    {
        QWidget* view = Box(window, index)->viewport();
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(5, 5));
    }
    static void Choose(frmDiary& window, const QDate& date)
    {
        Child<QCalendarWidget>(window, "calDate")->setSelectedDate(date);
    }
    static int Visible(frmDiary& window)
    {
        int shown = 0;
        for (int i = 0; i < 7; ++i)
            shown += Box(window, i)->isVisible() ? 1 : 0;
        return shown;
    }

    std::uint8_t User() const { return Session().CurrentUser.Number; }

    std::vector<bool> sectionBar;
};

// Wednesday 20 March 2024; its Sunday-based week runs from the 17th to the 23rd.
const QDate kWednesday(2024, 3, 20);

} // namespace

TEST_F(DiaryWindowTest, OpensOnTodaysWeekInTheUsersLayout)
{
    const QDate today = QDate::currentDate();
    const int d = static_cast<int>(
        DiaryWeekStart(today, Session().UserSettings.FirstDayOfWeek).daysTo(today));
    ASSERT_EQ(SaveDiaryEntry(Session().CurrentDatabase, -1, User(), today, "today's entry").Message,
              0);
    DiaryCache().Wipe();

    for (const int layout : {0, 1}) {
        sectionBar.clear();
        auto window = Open(layout);
        EXPECT_EQ(sectionBar, (std::vector<bool>{false, true})) << "off while it loads";
        EXPECT_EQ(window->windowTitle(), QStringLiteral("DIARY"));
        EXPECT_EQ(Child<QLabel>(*window, "lblTitel")->text(), QStringLiteral("Diary"));
        EXPECT_EQ(Child<QRadioButton>(*window, "diaPeriod_0")->text(), QStringLiteral("1"));
        EXPECT_EQ(Child<QRadioButton>(*window, "diaPeriod_1")->text(), QStringLiteral("7"));
        EXPECT_TRUE(
            Child<QRadioButton>(*window, QStringLiteral("diaPeriod_%1").arg(layout))->isChecked());
        EXPECT_EQ(window->Date(), today);
        EXPECT_EQ(window->WeekFirstDay(),
                  DiaryWeekStart(today, Session().UserSettings.FirstDayOfWeek));
        EXPECT_EQ(Box(*window, d)->toPlainText(), QStringLiteral("today's entry"));
        EXPECT_EQ(window->focusWidget(), Box(*window, d));
        EXPECT_EQ(Visible(*window), layout == 0 ? 1 : 7);
        EXPECT_EQ(Heading(*window, d)->text(), QLocale().toString(today, "dddd, MMMM d, yyyy"));
    }
}

TEST_F(DiaryWindowTest, ASmallMainWindowGetsNoLayoutUntilADateIsChosen)
{
    auto window = Open(1, QSize(600, 400));
    EXPECT_EQ(Visible(*window), 0);
    window->resize(640, 500);
    EXPECT_EQ(Visible(*window), 0);
    Choose(*window, kWednesday);
    EXPECT_EQ(Visible(*window), 7);
}

TEST_F(DiaryWindowTest, TheWeekLayoutPlacesSevenCellsAndTheMonthViewInTheThirdColumn)
{
    auto window = Open(1);
    Choose(*window, kWednesday);
    // Two columns of three days, the seventh day in the third column below the month view.
    const QRect first = Heading(*window, 0)->geometry();
    EXPECT_EQ(Heading(*window, 1)->geometry().top(), first.top());
    EXPECT_GT(Heading(*window, 1)->geometry().left(), first.left());
    EXPECT_EQ(Heading(*window, 2)->geometry().left(), first.left());
    EXPECT_GT(Heading(*window, 2)->geometry().top(), first.top());
    const QRect seventh = Heading(*window, 6)->geometry();
    EXPECT_EQ(seventh.top(), Heading(*window, 4)->geometry().top());
    EXPECT_GT(seventh.left(), Heading(*window, 5)->geometry().left());
    EXPECT_LE(seventh.right(), window->width());
    const QRect calendar = Child<QCalendarWidget>(*window, "calDate")->geometry();
    EXPECT_LE(calendar.bottom(), seventh.top());
    EXPECT_GE(calendar.left(), Heading(*window, 5)->geometry().right() - 1);
    for (int i = 0; i < 7; ++i) {
        const QRect box = Box(*window, i)->geometry();
        EXPECT_TRUE(Heading(*window, i)->geometry().contains(box)) << i;
        EXPECT_TRUE(box.top() > Heading(*window, i)->geometry().top()) << "below the heading";
    }
    // The current day's heading is blue, the others are not.
    EXPECT_EQ(Heading(*window, 3)->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_NE(Heading(*window, 2)->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(Heading(*window, 0)->text(), QStringLiteral("Sunday, March 17, 2024"));
    EXPECT_EQ(Heading(*window, 6)->text(), QStringLiteral("Saturday, March 23, 2024"));
}

// In every locale the system has, the month view of a diary in the room a main window of
// 820 x 588 pixels gives it stays whole inside the window, and in its column, clear of the
// layout's options and of the days' headings, wherever its one-letter weekday headings let it
// fit there: only a few languages' month names, which its title shows whole, are wider (Akan,
// Dzongkha, Lingala, Mongolian, Manipuri, Sanskrit, Santali). Portuguese abbreviates weekdays to
// whole names: its month view fits with their first letters.
TEST_F(DiaryWindowTest, TheMonthViewFitsTheSmallestWindowInEveryLocale)
{
    const QStringList locales = SystemLocaleNames();
    ASSERT_FALSE(locales.isEmpty());
    int fitting = 0;
    for (const QString& name : locales) {
        SCOPED_TRACE(name.toStdString());
        QLocale::setDefault(QLocale(name));
        auto window = Open(1, QSize(739, 508));
        Choose(*window, kWednesday);
        auto* month = Child<QCalendarWidget>(*window, "calDate");
        const QRect calendar = month->geometry();
        EXPECT_TRUE(window->rect().contains(calendar));
        EXPECT_GE(calendar.width(), month->minimumSizeHint().width());
        if (calendar.width() > Heading(*window, 6)->width())
            continue;
        ++fitting;
        EXPECT_FALSE(calendar.intersects(Child<QWidget>(*window, "diaPeriodFrame")->geometry()));
        for (int i = 0; i < 6; ++i)
            EXPECT_FALSE(calendar.intersects(Heading(*window, i)->geometry())) << i;
        if (name.startsWith(QLatin1String("pt_PT"))) {
            EXPECT_EQ(month->horizontalHeaderFormat(), QCalendarWidget::SingleLetterDayNames);
        }
    }
    EXPECT_GE(fitting, locales.size() - 10);
}

TEST_F(DiaryWindowTest, TheUpDownStepsADayOrAWeek)
{
    struct Case {
        int layout;
        const char* button;
        QDate from;
        QDate date;
        QDate weekStart;
    };
    const Case cases[] = {
        {1, "up", kWednesday, QDate(2024, 3, 27), QDate(2024, 3, 24)},
        {1, "down", kWednesday, QDate(2024, 3, 13), QDate(2024, 3, 10)},
        {0, "up", kWednesday, QDate(2024, 3, 21), QDate(2024, 3, 17)},
        {0, "up", QDate(2024, 3, 23), QDate(2024, 3, 24), QDate(2024, 3, 24)},
        {0, "down", QDate(2024, 3, 17), QDate(2024, 3, 16), QDate(2024, 3, 10)},
    };
    for (const Case& c : cases) {
        auto window = Open(c.layout);
        Choose(*window, c.from);
        auto* upDown = Child<UpDown>(*window, "diaMoveDay");
        (QLatin1String(c.button) == QLatin1String("up") ? upDown->UpButton() : upDown->DownButton())
            ->click();
        EXPECT_EQ(window->Date(), c.date) << c.layout << c.button;
        EXPECT_EQ(window->WeekFirstDay(), c.weekStart) << c.layout << c.button;
        EXPECT_EQ(Visible(*window), c.layout == 0 ? 1 : 7);
    }
}

TEST_F(DiaryWindowTest, ArrowKeysMoveTheFocusWithinTheWeekOnly)
{
    auto window = Open(1);
    ASSERT_TRUE(Activate(*window));
    Choose(*window, QDate(2024, 3, 22)); // Friday, index 5
    QTest::keyClick(Box(*window, 5), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), Box(*window, 6));
    QTest::keyClick(Box(*window, 6), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Box(*window, 6)) << "stops at the last day";
    Box(*window, 0)->setFocus();
    QTest::keyClick(Box(*window, 0), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), Box(*window, 0)) << "stops at the first day";
    QTest::keyClick(Box(*window, 0), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), Box(*window, 1));
    EXPECT_EQ(window->Date(), QDate(2024, 3, 22)) << "arrows never change the date";

    // Enter on a box reached by arrows edits that box's own day.
    scripts.push_back(TypeAndOk(QStringLiteral("Monday")));
    QTest::keyClick(Box(*window, 1), Qt::Key_Return);
    EXPECT_EQ(editorsShown, 1);
    DiaryCache().Wipe();
    EXPECT_EQ(LoadDiaryWeek(Session().CurrentDatabase, kWednesday, User(), 1).Days[1].Text,
              QStringLiteral("Monday"));

    Child<QRadioButton>(*window, "diaPeriod_0")->click();
    ASSERT_TRUE(Activate(*window));
    Box(*window, 5)->setFocus();
    QTest::keyClick(Box(*window, 5), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), Box(*window, 5)) << "no effect in the one-day layout";
}

TEST_F(DiaryWindowTest, AClickOnAnotherDayMakesItCurrentThenEditsIt)
{
    auto window = Open(1);
    Choose(*window, kWednesday);
    RecordState().DataChanged = false;
    scripts.push_back([&](frmEditText& editor) {
        EXPECT_EQ(window->Date(), QDate(2024, 3, 18)) << "the day is current before the editor";
        EXPECT_EQ(Child<QLabel>(editor, "margin")->text(),
                  QStringLiteral("Monday, March 18, 2024"));
        EXPECT_EQ(editor.geometry(),
                  QRect(Box(*window, 1)->mapToGlobal(QPoint(0, 0)), Box(*window, 1)->size()));
        EXPECT_FALSE(Box(*window, 1)->isEnabled()) << "disabled while the editor is open";
        Type(editor, "txt", QStringLiteral("Caf\u00E9 \u20AC3"));
        QTest::keyClick(EditorText(editor), Qt::Key_Return);
        Type(editor, "txt", QStringLiteral("line two"));
        Click(editor, "cmdOK");
    });
    ClickBox(*window, 1);
    EXPECT_EQ(editorsShown, 1);
    EXPECT_TRUE(Box(*window, 1)->isEnabled());
    EXPECT_EQ(Heading(*window, 1)->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(Box(*window, 1)->toPlainText(), QStringLiteral("Caf\u00E9 \u20AC3\nline two"));
    EXPECT_TRUE(RecordState().DataChanged);
    const std::int32_t key = window->DayKey(1);
    ASSERT_NE(key, -1);

    // Stored with the system's line breaks, and back in a new window.
    DiaryCache().Wipe();
    const DiaryWeek week = LoadDiaryWeek(Session().CurrentDatabase, kWednesday, User(), 1);
    EXPECT_EQ(week.Days[1].Text, QStringLiteral("Caf\u00E9 \u20AC3\r\nline two"));
    auto again = Open(1);
    Choose(*again, QDate(2024, 3, 18));
    EXPECT_EQ(Box(*again, 1)->toPlainText(), QStringLiteral("Caf\u00E9 \u20AC3\nline two"));

    // A second edit of the day changes the same row.
    scripts.push_back(TypeAndOk(QStringLiteral("!")));
    ClickBox(*again, 1);
    EXPECT_EQ(again->DayKey(1), key);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=13")), 1);
}

// The current day's box shows a caret after its text: what is typed there goes on from it, in
// the editor the first key opens.
TEST_F(DiaryWindowTest, TheCurrentDayTakesTypingWhereItsCaretStands)
{
    ASSERT_EQ(SaveDiaryEntry(Session().CurrentDatabase, -1, User(), QDate(2024, 3, 18),
                             QStringLiteral("Dentist"))
                  .Message,
              0);
    DiaryCache().Wipe();
    auto window = Open(1);
    ASSERT_TRUE(Activate(*window));
    Choose(*window, QDate(2024, 3, 18));
    QTextEdit* box = Box(*window, 1);
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(box->textCursor().position(), 7) << "the caret after the day's text";
    scripts.push_back([&](frmEditText& editor) {
        EXPECT_EQ(TextOf(editor, "txt"), QStringLiteral("Dentist,"));
        EXPECT_TRUE(DialogState().RecordStored) << "the key typed is a change";
        Type(editor, "txt", QStringLiteral(" 9 am"));
        Click(editor, "cmdOK");
    });
    QTest::keyClicks(box, QStringLiteral(","));
    EXPECT_EQ(editorsShown, 1);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("Dentist, 9 am"));
    EXPECT_EQ(box->textCursor().position(), 13) << "the caret after the text stored";
    DiaryCache().Wipe();
    EXPECT_EQ(LoadDiaryWeek(Session().CurrentDatabase, kWednesday, User(), 1).Days[1].Text,
              QStringLiteral("Dentist, 9 am"));

    // Keys that type nothing open nothing: a shortcut, an arrow.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(editorsShown, 1);
    EXPECT_TRUE(DialogState().TextEditorTyped.isEmpty());
}

// Keys typed straight into a day, as a keyboard sends them (support/WindowSystemKeys.h): the first
// opens the editor with it, and every key typed while the editor opens reaches it too, in order,
// whether all were typed before the editor showed or at 20 ms a key. The editor opens in its own
// modal loop, as in the program.
TEST_F(DiaryWindowTest, KeysTypedWhileTheEditorOpensAllReachIt)
{
#ifndef KELVANE_QT_WINDOW_EVENTS
    GTEST_SKIP() << "this build does not reach the window system's queue";
#else
    ASSERT_TRUE(OpeningKeysTaken());
    MainWindowSlots().ShowModal = nullptr;
    auto window = Open(1);
    const QString typed = QStringLiteral("DiaryRho");
    int day = 18;
    for (const int pace : {0, 20}) {
        ASSERT_TRUE(Activate(*window));
        const QDate date(2024, 3, day++);
        Choose(*window, date);
        const int index = date.dayOfWeek() % 7;
        QTextEdit* box = Box(*window, index);
        ASSERT_EQ(QApplication::focusWidget(), box);

        TypedEditorWatch<frmEditText> watch(
            typed.size(), [](frmEditText& editor) { return EditorText(editor)->toPlainText(); });
        std::unique_ptr<PacedTyping> paced;
        if (pace == 0) {
            for (const QChar c : typed)
                QueueCharacter(c);
        } else {
            paced = std::make_unique<PacedTyping>(typed, pace);
        }
        EXPECT_TRUE(watch.Ended()) << "pace " << pace;
        EXPECT_EQ(watch.Seen(), typed) << "pace " << pace;
        EXPECT_EQ(box->toPlainText(), typed) << "pace " << pace;
        DiaryCache().Wipe();
        EXPECT_EQ(LoadDiaryWeek(Session().CurrentDatabase, date, User(), 1)
                      .Days[static_cast<std::size_t>(index)]
                      .Text,
                  typed)
            << "pace " << pace;
    }
#endif
}

TEST_F(DiaryWindowTest, EscOrAnUntouchedOkStoresNothing)
{
    auto window = Open(0);
    Choose(*window, kWednesday);
    scripts.push_back(Press("cmdOK"));
    scripts.push_back([](frmEditText& editor) {
        Type(editor, "txt", QStringLiteral("typed"));
        Click(editor, "cmdEsc");
    });
    shell.answers = {MessageAnswer::Yes};
    ClickBox(*window, 3);
    ClickBox(*window, 3);
    EXPECT_EQ(editorsShown, 2);
    EXPECT_TRUE(Box(*window, 3)->toPlainText().isEmpty());
    EXPECT_EQ(window->DayKey(3), -1);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=13")), 0);
}

TEST_F(DiaryWindowTest, OtherUsersEntriesStayHidden)
{
    ASSERT_EQ(SaveDiaryEntry(Session().CurrentDatabase, -1, static_cast<std::uint8_t>(User() + 1),
                             kWednesday, "someone else")
                  .Message,
              0);
    DiaryCache().Wipe();
    auto window = Open(1);
    Choose(*window, kWednesday);
    EXPECT_TRUE(Box(*window, 3)->toPlainText().isEmpty());
    EXPECT_EQ(window->DayKey(3), -1);
}

// Characters outside the stored code page are named before the day is stored, under the
// heading the user's locale writes; No goes back to the editor with everything typed, Yes
// stores each of them as "?" and the box shows what was stored.
TEST_F(DiaryWindowTest, CharactersThatCannotBeStoredAreNamedBeforeTheDayIsStored)
{
    struct Case {
        QLocale locale;
        const char* heading; // Monday 18 March 2024, the user's long date
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Monday, March 18, 2024"},
        {QLocale(QLocale::Hungarian, QLocale::Hungary), "2024. március 18., hétfő"},
    };
    const QString typed = QStringLiteral("Caf\u00E9 \u0151 \u0171 \u0159 \u2615");
    const QString question =
        QStringLiteral("These characters cannot be stored: \u0151  \u0171  \u0159  \u2615\r\n\r\n"
                       "Store each of them as \"?\"? No goes back to the text.");
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        SystemCalendarScope localWeek{std::make_shared<FixedSystemCalendar>(
            1, FirstWeekOfYear::ContainsJanuary1, c.locale.dateFormat(QLocale::ShortFormat),
            c.locale.dateFormat(QLocale::LongFormat))};
        auto window = Open(1);
        Choose(*window, kWednesday);
        shell.messages.clear();
        shell.defaultButtons.clear();
        shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
        scripts.push_back([&](frmEditText& editor) {
            EXPECT_EQ(Child<QLabel>(editor, "margin")->text(), QString::fromUtf8(c.heading));
            Type(editor, "txt", typed);
            Click(editor, "cmdOK");
            // No: the editor stays with the text as typed, and nothing is stored yet.
            EXPECT_TRUE(editor.isVisible());
            EXPECT_EQ(EditorText(editor)->toPlainText(), typed);
            EXPECT_EQ(CountRows(path, QStringLiteral("fSec=13")), 0);
            Click(editor, "cmdOK");
        });
        ClickBox(*window, 1);
        ASSERT_EQ(shell.messageTexts(), (QStringList{question, question}))
            << c.locale.name().toStdString();
        for (const auto& [text, button] : shell.defaultButtons)
            EXPECT_EQ(button, MessageAnswer::No) << "going back is the default";
        EXPECT_EQ(Box(*window, 1)->toPlainText(), QStringLiteral("Caf\u00E9 ? ? ? ?"));
        DiaryCache().Wipe();
        EXPECT_EQ(LoadDiaryWeek(Session().CurrentDatabase, kWednesday, User(), 1).Days[1].Text,
                  QStringLiteral("Caf\u00E9 ? ? ? ?"));
        // The next case starts from an empty day.
        ExecuteOn(path, QStringLiteral("DELETE FROM tt WHERE fSec=13"));
        DiaryCache().Wipe();
    }
}

// The diary's weeks begin on the user's first day of the week, as the calendar's do, under either
// setting, at once when the preferences change it and in a window opened afterwards, whatever
// day the locale's own weeks begin on (Monday in Spain).
TEST_F(DiaryWindowTest, TheWeekBeginsOnTheUsersFirstDay)
{
    const QLocale spain(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(spain);
    SystemCalendarScope spanishWeek{std::make_shared<FixedSystemCalendar>(
        2, FirstWeekOfYear::FirstFourDayWeek, spain.dateFormat(QLocale::ShortFormat),
        spain.dateFormat(QLocale::LongFormat))};
    const QDate thursday(2026, 12, 17);
    const QDate sunday(2026, 12, 13);
    ASSERT_EQ(SaveDiaryEntry(Session().CurrentDatabase, -1, User(), sunday, "domingo").Message, 0);
    DiaryCache().Wipe();
    struct Case {
        int firstDay; // Sunday-based
        Qt::DayOfWeek monthFirstColumn;
        int thursdayBox;
        const char* firstHeading;
        QString sundayEntry; // the text of box 0
    };
    const Case sundayFirst{1, Qt::Sunday, 4, "domingo, 13 de diciembre de 2026",
                           QStringLiteral("domingo")};
    const Case mondayFirst{2, Qt::Monday, 3, "lunes, 14 de diciembre de 2026", QString()};
    const auto expect = [&](frmDiary& window, const Case& c, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Child<QCalendarWidget>(window, "calDate")->firstDayOfWeek(), c.monthFirstColumn);
        EXPECT_EQ(window.WeekFirstDay(), thursday.addDays(-c.thursdayBox));
        EXPECT_EQ(Heading(window, 0)->text(), QString::fromUtf8(c.firstHeading));
        EXPECT_EQ(window.focusWidget(), Box(window, c.thursdayBox));
        EXPECT_EQ(Box(window, 0)->toPlainText(), c.sundayEntry);
    };
    for (const Case& c : {sundayFirst, mondayFirst}) {
        Session().UserSettings.FirstDayOfWeek = static_cast<std::uint8_t>(c.firstDay);
        auto window = Open(1);
        Choose(*window, thursday);
        expect(*window, c, "opened");
        // The preferences change it while the diary is shown.
        const Case& other = c.firstDay == 1 ? mondayFirst : sundayFirst;
        Session().UserSettings.FirstDayOfWeek = static_cast<std::uint8_t>(other.firstDay);
        window->ApplyChangedSettings();
        expect(*window, other, "changed at once");
        window.reset();
        auto reopened = Open(1);
        Choose(*reopened, thursday);
        expect(*reopened, other, "opened again");
    }
    // At the turn of the year, in the day's layout too: Sunday 3 January 2027 begins its week.
    Session().UserSettings.FirstDayOfWeek = 1;
    auto window = Open(0);
    Choose(*window, QDate(2027, 1, 3));
    EXPECT_EQ(window->WeekFirstDay(), QDate(2027, 1, 3));
}

// On a small and on a large screen (a process each, support/ScreenProcess.h), the diary filling
// the screen: 70,000 characters pasted into the pop-up editor over a day of the bottom row, then a
// letter into the full box, then Esc answered No. The editor keeps its place and size in both
// layouts; its note stands beside it, on the screen.
TEST(DiaryEditorScreens, ThePopUpKeepsItsPlaceAndSizeWhateverIsPasted)
{
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000)})
        RunOnScreen(size,
                    QStringLiteral("DiaryWindowTest.OnItsScreenThePopUpKeepsItsPlaceAndSize"));
}

TEST_F(DiaryWindowTest, OnItsScreenThePopUpKeepsItsPlaceAndSize)
{
    if (!ScreenUnderTest().isValid())
        GTEST_SKIP() << "run by DiaryEditorScreens, in a process with its own screen";
    InstallScreenFit();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), ScreenUnderTest());
    QString pasted;
    while (pasted.size() < 70000)
        pasted += QStringLiteral("Lorem ipsum dolor sit amet ");
    pasted.truncate(70000);

    // Thursday 21 March 2024: a day of the week layout's bottom row.
    const QDate thursday(2024, 3, 21);
    for (const int layout : {1, 0}) {
        auto window = Open(layout, screen.size() - QSize(10, 40));
        window->move(screen.topLeft() + QPoint(5, 35));
        ASSERT_TRUE(Activate(*window));
        Choose(*window, thursday);
        const int index = thursday.dayOfWeek() % 7;
        scripts.push_back([&](frmEditText& editor) {
            const QRect place = editor.geometry();
            auto* text = EditorText(editor);
            QApplication::clipboard()->setText(pasted);
            QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
            QApplication::processEvents();
            EXPECT_EQ(editor.geometry(), place) << "layout " << layout;
            EXPECT_EQ(text->toPlainText().size(), MaxTextLength) << "layout " << layout;
            auto* note = editor.findChild<QLabel*>(QStringLiteral("txtNote"));
            ASSERT_NE(note, nullptr);
            EXPECT_TRUE(note->isVisible()) << "layout " << layout;
            EXPECT_TRUE(screen.contains(note->geometry())) << "layout " << layout;
            EXPECT_FALSE(note->geometry().intersects(place)) << "layout " << layout;

            QTest::keyClick(text, Qt::Key_X);
            QApplication::processEvents();
            EXPECT_EQ(editor.geometry(), place) << "layout " << layout;
            shell.answers = {MessageAnswer::No};
            QTest::keyClick(text, Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_TRUE(editor.isVisible()) << "layout " << layout;
            EXPECT_EQ(editor.geometry(), place) << "layout " << layout;
            shell.answers = {MessageAnswer::Yes};
            Click(editor, "cmdEsc");
        });
        ClickBox(*window, index);
        EXPECT_EQ(editorsShown, layout == 1 ? 1 : 2);
        EXPECT_TRUE(Box(*window, index)->toPlainText().isEmpty());
    }
}
