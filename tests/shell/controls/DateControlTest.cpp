#include "shell/controls/DateControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextCharFormat>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

// The locale new controls are made under, for the life of the object.
struct DefaultLocale {
    explicit DefaultLocale(const char* name)
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~DefaultLocale() { QLocale::setDefault(kept); }
    QLocale kept;
};

// The calendar's own cell painter, whose option filling is the measure of the control's.
struct PlainPainter : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
};

QAbstractItemView* CellView(const QCalendarWidget& calendar)
{
    return calendar.findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
}

// A state of the date control as the windows leave it: the page and selected day, the marks
// the toolkit and a window may set, and the control's own settings.
struct ControlState {
    const char* name;
    const char* locale;
    QDate selected;
    std::function<void(QCalendarWidget&)> apply;
};

QTextCharFormat MarkedDay()
{
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(Qt::darkBlue);
    return bold;
}

const ControlState kControlStates[] = {
    {"Sunday first, as the calendar window sets it", "en_US", QDate(2016, 6, 8),
     [](QCalendarWidget& c) {
         c.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
         c.setGridVisible(false);
         c.setMaximumDate(QDate(2076, 3, 31));
         c.setMinimumDate(QDate(1907, 7, 3));
         c.setFirstDayOfWeek(Qt::Sunday);
     }},
    {"Monday first, the month starting on a Monday", "de_DE", QDate(2027, 2, 1),
     [](QCalendarWidget& c) {
         c.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
         c.setFirstDayOfWeek(Qt::Monday);
     }},
    {"a marked day, a bold header and a coloured weekday", "en_GB", QDate(2024, 2, 29),
     [](QCalendarWidget& c) {
         c.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
         c.setDateTextFormat(QDate(2024, 2, 14), MarkedDay());
         c.setDateTextFormat(QDate(2024, 3, 2), MarkedDay()); // a day of the next month
         QTextCharFormat header;
         header.setFontItalic(true);
         header.setBackground(Qt::yellow);
         c.setHeaderTextFormat(header);
         QTextCharFormat wednesday;
         wednesday.setForeground(Qt::darkGreen);
         wednesday.setBackground(Qt::lightGray);
         c.setWeekdayTextFormat(Qt::Wednesday, wednesday);
     }},
    {"the last month, days past the range, week numbers", "fr_FR", QDate(2076, 3, 31),
     [](QCalendarWidget& c) {
         c.setMaximumDate(QDate(2076, 3, 31));
         c.setMinimumDate(QDate(1907, 7, 3));
     }},
    {"the first month, days before the range, long names", "en_US", QDate(1907, 7, 3),
     [](QCalendarWidget& c) {
         c.setMaximumDate(QDate(2076, 3, 31));
         c.setMinimumDate(QDate(1907, 7, 3));
         c.setHorizontalHeaderFormat(QCalendarWidget::LongDayNames);
     }},
    {"no weekday names, Saturday first", "ar_EG", QDate(2026, 12, 16),
     [](QCalendarWidget& c) {
         c.setHorizontalHeaderFormat(QCalendarWidget::NoHorizontalHeader);
         c.setFirstDayOfWeek(Qt::Saturday);
         c.setLayoutDirection(Qt::RightToLeft);
     }},
    {"disabled, in a larger font", "en_US", QDate(2016, 6, 8),
     [](QCalendarWidget& c) {
         c.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
         QFont font = c.font();
         font.setPointSize(font.pointSize() + 3);
         c.setFont(font);
         c.setEnabled(false);
     }},
};

template <class Control> std::unique_ptr<Control> MadeIn(const ControlState& setup)
{
    auto control = std::make_unique<Control>();
    setup.apply(*control);
    control->setSelectedDate(setup.selected);
    control->resize(control->sizeHint() + QSize(40, 20));
    return control;
}

QImage ControlShot(QWidget& control)
{
    control.show();
    QApplication::processEvents();
    const QImage shot = control.grab().toImage();
    control.hide();
    return shot;
}

// The control shown as the active window, its days holding the keyboard focus.
QImage FocusedShot(QCalendarWidget& control)
{
    control.show();
    control.activateWindow();
    CellView(control)->setFocus();
    QApplication::processEvents();
    const QImage shot = control.grab().toImage();
    control.hide();
    return shot;
}

// Every cell's option, weekday names and week numbers too, as the calendar's own painter fills
// it, in every setup: same font, metrics, alignment, text, colours and background.
TEST(DateControlTest, FillsEachCellAsTheCalendarsOwnPainter)
{
    for (const ControlState& setup : kControlStates) {
        SCOPED_TRACE(setup.name);
        const DefaultLocale locale(setup.locale);
        const std::unique_ptr<QCalendarWidget> calendar = MadeIn<QCalendarWidget>(setup);
        calendar->show();
        QApplication::processEvents();
        QAbstractItemView* view = CellView(*calendar);
        ASSERT_NE(view, nullptr);
        const PlainPainter plain;
        DateCellLooks looks;
        const QAbstractItemModel& model = *view->model();
        // Twice over, the second time from the fonts kept.
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 0; row < model.rowCount(); ++row)
                for (int column = 0; column < model.columnCount(); ++column) {
                    SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
                    const QModelIndex index = model.index(row, column);
                    QStyleOptionViewItem viewOption;
                    viewOption.initFrom(view);
                    viewOption.widget = view;
                    viewOption.font = view->font();
                    viewOption.locale = view->locale();
                    viewOption.rect = view->visualRect(index);
                    QStyleOptionViewItem expected = viewOption;
                    plain.initStyleOption(&expected, index);
                    QStyleOptionViewItem filled = viewOption;
                    looks.Fill(*calendar, plain, filled, index);
                    EXPECT_EQ(filled.text, expected.text);
                    EXPECT_EQ(filled.font, expected.font);
                    EXPECT_EQ(filled.font.resolveMask(), expected.font.resolveMask());
                    EXPECT_EQ(filled.fontMetrics.height(), expected.fontMetrics.height());
                    EXPECT_EQ(filled.displayAlignment, expected.displayAlignment);
                    EXPECT_TRUE(filled.palette == expected.palette);
                    EXPECT_EQ(filled.backgroundBrush, expected.backgroundBrush);
                    EXPECT_EQ(filled.features, expected.features);
                    EXPECT_EQ(filled.index, expected.index);
                    EXPECT_EQ(filled.styleObject, expected.styleObject);
                    EXPECT_EQ(filled.icon.isNull(), expected.icon.isNull());
                    EXPECT_EQ(filled.checkState, expected.checkState);
                }
        // The weekday names' row is there (or not) as the setup has it, so that both kinds of
        // cell were compared.
        EXPECT_EQ(model.rowCount(),
                  calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 6
                                                                                            : 7);
    }
}

// The control as the user sees it, in every setup and with the selection moved to another page
// and back, the cell with the keyboard focus included: pixel for pixel the toolkit's calendar.
TEST(DateControlTest, PaintsAsTheToolkitsCalendar)
{
    for (const ControlState& setup : kControlStates) {
        SCOPED_TRACE(setup.name);
        const DefaultLocale locale(setup.locale);
        const std::unique_ptr<QCalendarWidget> plain = MadeIn<QCalendarWidget>(setup);
        const std::unique_ptr<DateControl> control = MadeIn<DateControl>(setup);
        ASSERT_EQ(control->size(), plain->size());
        const QImage expected = ControlShot(*plain);
        ASSERT_FALSE(expected.isNull());
        EXPECT_TRUE(ControlShot(*control) == expected);

        for (QCalendarWidget* c : {plain.get(), static_cast<QCalendarWidget*>(control.get())}) {
            c->setSelectedDate(setup.selected.addMonths(1).addDays(3));
            c->setSelectedDate(setup.selected.addDays(-9));
        }
        // One after the other, the toolkit's first: which window was shown last decides where
        // the focus is, and the operands of == come in no fixed order.
        const QImage moved = ControlShot(*plain);
        EXPECT_TRUE(ControlShot(*control) == moved);

        const QImage focused = FocusedShot(*plain);
        EXPECT_TRUE(FocusedShot(*control) == focused);
    }
}

// Clicks and keys reach the control as they reach the toolkit's calendar, in a Sunday-first and
// a Monday-first week: a click on a cell picks its date, the arrows move by a day or a week,
// Page Down by a month.
TEST(DateControlTest, ClicksAndKeysPickDates)
{
    struct Case {
        const char* locale;
        Qt::DayOfWeek first;
        QDate clicked; // the date in the first column of the third week row of June 2016
    };
    for (const Case& c : {Case{"en_US", Qt::Sunday, QDate(2016, 6, 12)},
                          Case{"de_DE", Qt::Monday, QDate(2016, 6, 13)}}) {
        SCOPED_TRACE(c.locale);
        const DefaultLocale locale(c.locale);
        DateControl control;
        control.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        control.setFirstDayOfWeek(c.first);
        control.setSelectedDate(QDate(2016, 6, 8));
        control.resize(control.sizeHint());
        control.show();
        QApplication::processEvents();
        QAbstractItemView* view = CellView(control);
        ASSERT_NE(view, nullptr);
        QSignalSpy clicked(&control, &QCalendarWidget::clicked);
        // Row 0 holds the weekday names; June 2016 begins in the first week row.
        const QRect cell = view->visualRect(view->model()->index(3, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked.at(0).at(0).toDate(), c.clicked);
        EXPECT_EQ(control.selectedDate(), c.clicked);

        view->setFocus();
        QTest::keyClick(view, Qt::Key_Right);
        EXPECT_EQ(control.selectedDate(), c.clicked.addDays(1));
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(control.selectedDate(), c.clicked.addDays(8));
        QTest::keyClick(view, Qt::Key_PageDown);
        EXPECT_EQ(control.selectedDate(), c.clicked.addDays(8).addMonths(1));
        EXPECT_EQ(control.monthShown(), 7);
    }
}

} // namespace
