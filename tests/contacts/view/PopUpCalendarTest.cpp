// The pop-up date picker driven by its control names: the month grid, navigation, the four ways
// out, and the box it serves.
#include "ContactViewFixture.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

using namespace kv;
using namespace kvtest;

namespace {

// Builds the event on the stack and delivers it synchronously with sendEvent, so the widget has
// handled it when this returns and the picker need not be on screen. On a release the button state
// is NoButton because the left button is no longer held, while the button that caused the event is
// still the left one.
void Mouse(QWidget* widget, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A click on a label of the picker.
void ClickLabel(QObject& picker, const char* name)
{
    // QLabel has no click signal of its own, so the press and the release are sent as a pair, in
    // that order.
    auto* label = Child<QLabel>(picker, name);
    Mouse(label, QEvent::MouseButtonPress);
    Mouse(label, QEvent::MouseButtonRelease);
}

class PopUpCalendar : public ContactViewTest {
protected:
    // The clock handed to the picker reads the fixture's today each time it is called, so a test
    // that needs another today sets it before it calls this.
    std::unique_ptr<frmPopUpCalendar> Picker(const QDate& date)
    {
        return std::make_unique<frmPopUpCalendar>(date, [this] { return today; });
    }
    // The texts of the 42 cells, six weeks of seven days, in index order, so that a whole month
    // compares against one list.
    static QStringList Cells(frmPopUpCalendar& picker)
    {
        QStringList texts;
        for (int i = 0; i < 42; ++i)
            texts << Child<QLabel>(picker, QStringLiteral("D_%1").arg(i))->text();
        return texts;
    }
    static QLabel* Cell(frmPopUpCalendar& picker, int i)
    {
        return Child<QLabel>(picker, QStringLiteral("D_%1").arg(i));
    }
    // Compares the palette's WindowText colour, the role in which a QLabel draws its text. Grey
    // marks the days of the neighbouring months.
    static bool Grey(QLabel* cell)
    {
        return cell->palette().color(QPalette::WindowText) == QColor::fromRgb(GreyDayColour);
    }
    // Sends the whole click, press included, on a day cell.
    static void Release(QLabel* cell)
    {
        Mouse(cell, QEvent::MouseButtonPress);
        Mouse(cell, QEvent::MouseButtonRelease);
    }
};

// Both ends are included: Numbers(28, 31) gives 28, 29, 30 and 31. A from above to gives an empty
// list.
QStringList Numbers(int from, int to)
{
    QStringList numbers;
    for (int n = from; n <= to; ++n)
        numbers << QString::number(n);
    return numbers;
}

} // namespace

TEST_F(PopUpCalendar, GridStartsOnTheLocalesFirstWeekday)
{
    // greyBefore is the number of cells in front of the 1st. Together with the length of the month
    // it fixes both grey ranges, and each list of cells must add up to 42, as 4 + 29 + 9 does for
    // February 2024 with Sunday first.
    struct Case {
        QLocale locale;
        QDate shown;
        QDate firstCell;
        QStringList cells;
        QStringList weekdays;
        int greyBefore;
    };
    const QStringList sunday{"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const QStringList monday{"MO", "DI", "MI", "DO", "FR", "SA", "SO"};
    const Case cases[] = {
        // October 2023 begins on a Sunday: cell 0 is the 1st, the last eleven cells November's.
        {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2023, 10, 17), QDate(2023, 10, 1),
         Numbers(1, 31) + Numbers(1, 11), sunday, 0},
        // February 2024 (29 days) from Thursday: four days of January in front.
        {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2024, 2, 29), QDate(2024, 1, 28),
         Numbers(28, 31) + Numbers(1, 29) + Numbers(1, 9), sunday, 4},
        // The same month with Monday first.
        {QLocale(QLocale::German, QLocale::Germany), QDate(2024, 2, 10), QDate(2024, 1, 29),
         Numbers(29, 31) + Numbers(1, 29) + Numbers(1, 10), monday, 3},
        // January 2024 begins on the Monday: no day of December.
        {QLocale(QLocale::German, QLocale::Germany), QDate(2024, 1, 5), QDate(2024, 1, 1),
         Numbers(1, 31) + Numbers(1, 11), monday, 0},
    };
    for (const Case& c : cases) {
        // The default locale has to be set before the picker is built, since the first column, the
        // weekday labels and the month name are expected to follow it.
        QLocale::setDefault(c.locale);
        auto picker = Picker(c.shown);
        const std::string name = c.shown.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(picker->FirstGridDate(), c.firstCell) << name;
        EXPECT_EQ(Cells(*picker), c.cells) << name;
        QStringList weekdays;
        for (int i = 0; i < 7; ++i)
            weekdays << Child<QLabel>(*picker, QStringLiteral("WD_%1").arg(i))->text();
        EXPECT_EQ(weekdays, c.weekdays) << name;
        // The shown month fills the cells from greyBefore up to, but not including, greyBefore +
        // days. For February 2024 with Sunday first that is 4 to 32, so cells 0 to 3 and 33 to 41
        // must be grey.
        const int days = c.shown.daysInMonth();
        for (int i = 0; i < 42; ++i)
            EXPECT_EQ(Grey(Cell(*picker, i)), i < c.greyBefore || i >= c.greyBefore + days)
                << name << " cell " << i;
        EXPECT_EQ(Child<QLabel>(*picker, "lblYear")->text(), QString::number(c.shown.year()));
        EXPECT_EQ(Child<QLabel>(*picker, "lblMonth")->text(), c.locale.monthName(c.shown.month()));
    }
}

TEST_F(PopUpCalendar, TodayHasAFrameAndTheShownDateAFilledCell)
{
    today = QDate(2024, 5, 15);
    auto picker = Picker(QDate(2024, 5, 3)); // May 2024 starts on Wednesday: cell 3 is the 1st
    for (int i = 0; i < 42; ++i) {
        QLabel* cell = Cell(*picker, i);
        // With the 1st in cell 3, day n sits in cell 3 + n - 1: today, the 15th, is cell 17 with
        // the frame, and the shown 3rd is cell 5 with the fill. The two marks are independent of
        // each other.
        EXPECT_EQ(cell->frameShape() == QFrame::Box, i == 3 + 14) << i;
        EXPECT_EQ(cell->autoFillBackground(), i == 3 + 2) << i;
    }
    // Today outside the grid: no frame anywhere.
    auto other = Picker(QDate(2023, 1, 10));
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(Cell(*other, i)->frameShape(), QFrame::NoFrame);
    // No date handed in: today's month with today filled.
    auto none = Picker(QDate());
    // A null date is shown as today, but ReturnDate still gives the null date that was handed in,
    // so opening the picker on an empty value does not by itself turn it into today.
    EXPECT_EQ(none->ShownDate(), today);
    EXPECT_TRUE(Cell(*none, 3 + 14)->autoFillBackground());
    EXPECT_EQ(none->ReturnDate(), QDate());
    EXPECT_EQ(other->ReturnDate(), QDate(2023, 1, 10));
}

TEST_F(PopUpCalendar, NavigationKeepsTheDayOrTakesTheLastDayOfTheMonth)
{
    struct Case {
        const char* name;
        QDate start;
        std::function<void(frmPopUpCalendar&)> action;
        QDate shown;
    };
    // Makes an action that picks a month by its row, counted from 0, so month(1) is February. The
    // item signal is emitted by hand in place of a real click at a position in the list.
    const auto month = [](int row) {
        return [row](frmPopUpCalendar& p) {
            ClickLabel(p, "lblMonth");
            auto* list = Child<QListWidget>(p, "lstMonth");
            // The picker itself is not shown here, so isVisible() would be false for all its
            // children. isVisibleTo asks whether the list would be visible if the picker were.
            EXPECT_TRUE(list->isVisibleTo(&p));
            emit list->itemClicked(list->item(row));
            EXPECT_FALSE(list->isVisibleTo(&p));
        };
    };
    // The rows of the year list count from 1900, so 2023 is row 123. The handler is called
    // directly, without opening the list.
    const auto year = [](int y) { return [y](frmPopUpCalendar& p) { p.lstYear_Click(y - 1900); }; };
    // A day the target month lacks becomes that month's last day: 31 January leads to 28 February
    // in 2023 and to 29 February in 2024. A target before 1901 is not shown at all and today takes
    // its place, even for 1900, which the year list does offer.
    const Case cases[] = {
        {"> from 31 January", QDate(2023, 1, 31),
         [](frmPopUpCalendar& p) { Click(p, "cmdHigher"); }, QDate(2023, 2, 28)},
        {"> from 31 January of a leap year", QDate(2024, 1, 31),
         [](frmPopUpCalendar& p) { Click(p, "cmdHigher"); }, QDate(2024, 2, 29)},
        {"< from 31 March", QDate(2024, 3, 31), [](frmPopUpCalendar& p) { Click(p, "cmdLower"); },
         QDate(2024, 2, 29)},
        {"February from the month list on the 31st", QDate(2023, 10, 31), month(1),
         QDate(2023, 2, 28)},
        {"29 February to a year without it", QDate(2024, 2, 29), year(2023), QDate(2023, 2, 28)},
        {"a year with it", QDate(2024, 2, 29), year(2028), QDate(2028, 2, 29)},
        {"1900 from the year list", QDate(2024, 2, 29), year(1900), QDate(2024, 5, 15)},
        {"< in January 1901", QDate(1901, 1, 20), [](frmPopUpCalendar& p) { Click(p, "cmdLower"); },
         QDate(2024, 5, 15)},
        {"a date before 1901 handed in", QDate(1890, 5, 12), [](frmPopUpCalendar&) {},
         QDate(2024, 5, 15)},
    };
    for (const Case& c : cases) {
        auto picker = Picker(c.start);
        c.action(*picker);
        EXPECT_EQ(picker->ShownDate(), c.shown) << c.name;
        EXPECT_EQ(picker->result(), 0) << c.name << ": navigation does not close";
        // Navigation moves only ShownDate. PickerDate, the answer to the caller, stays at the date
        // handed in until a way out sets it.
        EXPECT_EQ(picker->PickerDate(), c.start) << c.name;
    }
}

TEST_F(PopUpCalendar, DropListsFollowTheShownDate)
{
    auto picker = Picker(QDate(2031, 7, 4));
    auto* years = Child<QListWidget>(*picker, "lstYear");
    auto* months = Child<QListWidget>(*picker, "lstMonth");
    EXPECT_EQ(years->item(0)->text(), QStringLiteral("1900"));
    EXPECT_EQ(years->item(years->count() - 1)->text(), QStringLiteral("2044"));
    // Rows are offsets from the first entry: 2031 is row 131 in the year list, and July is row 6
    // in the month list.
    EXPECT_EQ(years->currentRow(), 2031 - 1900);
    EXPECT_EQ(months->currentRow(), 6);
    EXPECT_EQ(months->count(), 12);

    // Each label opens its own list and closes the other; a second click closes it.
    ClickLabel(*picker, "lblYear");
    EXPECT_TRUE(years->isVisibleTo(picker.get()));
    ClickLabel(*picker, "lblMonth");
    EXPECT_FALSE(years->isVisibleTo(picker.get()));
    EXPECT_TRUE(months->isVisibleTo(picker.get()));
    ClickLabel(*picker, "lblMonth");
    EXPECT_FALSE(months->isVisibleTo(picker.get()));
    // Pressing a cell closes an open list without picking.
    ClickLabel(*picker, "lblYear");
    // Only the press is sent, without the release that completes a click on a day.
    Mouse(Cell(*picker, 20), QEvent::MouseButtonPress);
    EXPECT_EQ(picker->result(), 0);
    EXPECT_FALSE(years->isVisibleTo(picker.get()));

    // Beyond the last listed year no entry is selected.
    auto far = Picker(QDate(2090, 1, 1));
    // Row 190 would lie past the entry for 2044, and -1 is how QListWidget reports that it has no
    // current row.
    EXPECT_EQ(Child<QListWidget>(*far, "lstYear")->currentRow(), -1);
}

TEST_F(PopUpCalendar, EachWayOutSetsThePickedDate)
{
    // accepted tells a chosen empty date from a cancelled dialog: "no date" is accepted with a
    // null date, while X and Esc are not accepted and leave the starting date.
    struct Case {
        const char* name;
        std::function<void(frmPopUpCalendar&)> action;
        QDate picked;
        bool accepted;
    };
    const QDate start(2024, 3, 10); // March 2024 starts on Friday: cell 5 is the 1st
    // With 1 March in cell 5, cell 24 is the 20th. Cell 0 lies five days before the 1st, on 25
    // February, and cell 41 lies 36 days after it, on 6 April. Grey days can therefore be picked
    // like those of the shown month.
    const Case cases[] = {
        {"a day of the month", [](frmPopUpCalendar& p) { Release(Cell(p, 5 + 19)); },
         QDate(2024, 3, 20), true},
        {"a grey day before", [](frmPopUpCalendar& p) { Release(Cell(p, 0)); }, QDate(2024, 2, 25),
         true},
        {"a grey day after", [](frmPopUpCalendar& p) { Release(Cell(p, 41)); }, QDate(2024, 4, 6),
         true},
        {"today", [](frmPopUpCalendar& p) { Click(p, "cmdToday"); }, QDate(2024, 5, 15), true},
        {"no date", [](frmPopUpCalendar& p) { Click(p, "cmdZero"); }, QDate(), true},
        {"X", [](frmPopUpCalendar& p) { ClickLabel(p, "labEsc"); }, start, false},
        {"navigated, then X",
         [](frmPopUpCalendar& p) {
             // Moves the shown month to April first, so that X has to give back the starting date
             // and not the one on display.
             Click(p, "cmdHigher");
             p.labEsc_Click();
         },
         start, false},
        {"the Esc key", [](frmPopUpCalendar& p) { QTest::keyClick(&p, Qt::Key_Escape); }, start,
         false},
    };
    for (const Case& c : cases) {
        auto picker = Picker(start);
        c.action(*picker);
        EXPECT_EQ(picker->PickerDate(), c.picked) << c.name;
        EXPECT_EQ(picker->result() == QDialog::Accepted, c.accepted) << c.name;
    }
}

TEST_F(PopUpCalendar, ShowPopUpCalendarWritesTheResultIntoTheBox)
{
    struct Case {
        const char* name;
        QString text;
        std::function<void(frmPopUpCalendar&)> action;
        QDate shownAtOpening;
        QString result;
    };
    const auto x = [](frmPopUpCalendar& p) { p.labEsc_Click(); };
    // Leaving by X still rewrites the box: 3/9/24 comes back with a four-digit year and "soon" is
    // emptied. The 1890 date keeps its text although the picker opens on today, because the date
    // handed in and the date shown are separate. In the last case 1 December 2023 is cell 5, so
    // cell 35 is the 31st.
    const Case cases[] = {
        {"a date and X", QStringLiteral("3/9/24"), x, QDate(2024, 3, 9),
         QStringLiteral("3/9/2024")},
        {"a four-digit year and X", QStringLiteral("5/12/1890"), x, today,
         QStringLiteral("5/12/1890")},
        {"no date", QStringLiteral("3/9/2024"), [](frmPopUpCalendar& p) { Click(p, "cmdZero"); },
         QDate(2024, 3, 9), QString()},
        {"today", QString(), [](frmPopUpCalendar& p) { Click(p, "cmdToday"); }, today,
         QStringLiteral("5/15/2024")},
        {"a text that is no date and X", QStringLiteral("soon"), x, today, QString()},
        {"a day", QStringLiteral("12/24/2023"),
         [](frmPopUpCalendar& p) { Release(Cell(p, 5 + 30)); }, QDate(2023, 12, 24),
         QStringLiteral("12/31/2023")},
    };
    for (const Case& c : cases) {
        QLineEdit box;
        box.setText(c.text);
        QDate shown;
        // The script must be queued before ShowPopUpCalendar opens the dialog. It holds references
        // to this round's locals, so it has to run before the round ends. The shown date is noted
        // inside it, while the picker exists, and the unchecked cast relies on the dialog being
        // the picker.
        scripts.push_back([&](QDialog& dialog) {
            auto& picker = static_cast<frmPopUpCalendar&>(dialog);
            shown = picker.ShownDate();
            c.action(picker);
        });
        ShowPopUpCalendar(&box, [this] { return today; });
        EXPECT_EQ(shown, c.shownAtOpening) << c.name;
        EXPECT_EQ(box.text(), c.result) << c.name;
    }
    // A script left over would mean that one of the calls opened no dialog.
    EXPECT_TRUE(scripts.empty());
}

TEST_F(PopUpCalendar, ShownPickerClipsNothing)
{
    auto picker = Picker(QDate(2024, 9, 30));
    // The picker is really shown and its pending events are handled, so that the sizes measured
    // below are those of the laid-out window.
    picker->show();
    QApplication::processEvents();
    for (QWidget* w : picker->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() || w->objectName().isEmpty())
            continue;
        // geometry() is in the parent's coordinates, so each widget is held against its direct
        // parent's rectangle and not against the picker's.
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
            << w->objectName().toStdString();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label narrower than its size hint would cut off its text.
            EXPECT_GE(label->width(), label->sizeHint().width()) << w->objectName().toStdString();
        }
    }
    ClickLabel(*picker, "lblYear");
    auto* years = Child<QListWidget>(*picker, "lstYear");
    // This comparison counts on the list being a direct child of the picker, as both rectangles
    // must be in the same coordinates. The height check below catches a list that fits only
    // because it is squeezed flat.
    EXPECT_TRUE(picker->rect().contains(years->geometry()));
    EXPECT_GT(years->height(), 60);
    // Saves a picture, with the year list open, only when the variable names a folder. The checks
    // of the test do not depend on it.
    if (const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR"); !folder.isEmpty())
        picker->grab().save(QString::fromLocal8Bit(folder) +
                            QStringLiteral("/frmPopUpCalendar.png"));
}

// Enter in an open drop list picks its current entry as a click does, and nothing else.
TEST_F(PopUpCalendar, EnterInADropListPicksItsEntry)
{
    auto picker = Picker(QDate(2024, 2, 29));
    auto* years = Child<QListWidget>(*picker, "lstYear");
    ClickLabel(*picker, "lblYear");
    // Sets the current row by code, and the key that follows has to turn it into the shown date.
    // Row 123 is 2023, which has no 29 February, so the 28th is expected.
    years->setCurrentRow(2023 - 1900);
    QTest::keyClick(years, Qt::Key_Return);
    EXPECT_EQ(picker->ShownDate(), QDate(2023, 2, 28));
    EXPECT_FALSE(years->isVisibleTo(picker.get()));
    EXPECT_EQ(picker->result(), 0) << "the picker stays open";

    auto* months = Child<QListWidget>(*picker, "lstMonth");
    ClickLabel(*picker, "lblMonth");
    months->setCurrentRow(10);
    // Key_Enter is the key on the number pad and Key_Return the main one, so the two halves of the
    // test cover both. Row 10 is November, and the day stays at 28: the 29th given up in the first
    // half does not come back.
    QTest::keyClick(months, Qt::Key_Enter);
    EXPECT_EQ(picker->ShownDate(), QDate(2023, 11, 28));
    EXPECT_FALSE(months->isVisibleTo(picker.get()));
}
