// Report lists that fill their width: which column gets how much, and a list whose long entry
// would push the columns after it out of sight.
#include "shell/controls/ListColumns.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <numeric>

using namespace kv;

namespace {

struct FitCase {
    const char* name;
    std::vector<ColumnClaim> columns; // {needed, least, weight}
    int available;
    std::vector<int> widths;
};

const FitCase kFitCases[] = {
    {"room to spare goes to the one text column",
     {{50, 50, 0}, {100, 40, 100}, {30, 30, 0}},
     300,
     {50, 220, 30}},
    {"spare shared by need, the last takes the rounding",
     {{40, 40, 0}, {100, 40, 100}, {50, 40, 50}},
     250,
     {40, 140, 70}},
    {"exactly enough", {{60, 60, 0}, {140, 40, 90}}, 200, {60, 140}},
    {"a long text is cut; a short one beside it keeps its need",
     {{100, 100, 0}, {1000, 40, 280}, {80, 40, 120}},
     500,
     {100, 320, 80}},
    {"two long texts are cut by their weights",
     {{1000, 40, 200}, {1000, 40, 100}},
     300,
     {200, 100}},
    {"no text column below its least", {{1000, 60, 200}, {1000, 90, 20}}, 300, {210, 90}},
    {"rounding fills the list to its edge",
     {{1000, 10, 3}, {1000, 10, 3}, {1000, 10, 3}},
     100,
     {34, 33, 33}},
    {"too narrow for even the least: least widths, the list scrolls",
     {{100, 100, 0}, {500, 60, 100}, {500, 50, 100}},
     150,
     {100, 60, 50}},
    {"no text column: every column its need", {{80, 80, 0}, {900, 900, 0}}, 300, {80, 900}},
};

TEST(FitColumnWidths, SharesTheListsWidthAmongTheTextColumns)
{
    for (const FitCase& c : kFitCases)
        EXPECT_EQ(FitColumnWidths(c.columns, c.available), c.widths) << c.name;
}

QString ToolTipAt(QAbstractItemView* view, const QModelIndex& index)
{
    // A tip being hidden stays up a moment: wait until it is gone, so that it is not read as the
    // answer to this event.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    const QPoint at = (view->visualRect(index) & view->viewport()->rect()).center();
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

// A report list with a date, a long text and a category: wide, the text shows whole and the text
// columns take the spare width; narrow, the text ends in "…" and shows whole as a tool tip. Either
// way the columns end at the list's edge and the date and category show whole.
TEST(ListColumnLayoutTest, ALongEntryIsCutInsteadOfPushingColumnsAway)
{
    const QString text = QStringLiteral("Ask the landlord about the heating, the window in the "
                                        "kitchen, the stairs and the post box, then call back");
    for (const int width : {1500, 420}) {
        const bool wide = width == 1500;
        QTreeWidget list;
        list.setRootIsDecorated(false);
        list.setColumnCount(3);
        list.setHeaderLabels(
            {QStringLiteral("Due"), QStringLiteral("Task"), QStringLiteral("Category")});
        auto* row = new QTreeWidgetItem(
            &list, {QStringLiteral("12/31/2024"), text, QStringLiteral("Household")});
        auto* shortRow =
            new QTreeWidgetItem(&list, {QString(), QStringLiteral("Milk"), QStringLiteral("Home")});
        auto* layout = new ListColumnLayout(&list, {60, 200, 90}, {1, 2});
        list.resize(width, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        layout->Fit();
        QApplication::processEvents();

        const QFontMetrics metrics(list.font());
        const int viewport = list.viewport()->width();
        EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), viewport)
            << width;
        EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0) << width;
        EXPECT_GT(list.columnWidth(0), metrics.horizontalAdvance(row->text(0))) << width;
        EXPECT_GT(list.columnWidth(2), metrics.horizontalAdvance(row->text(2))) << width;
        EXPECT_EQ(list.columnWidth(1) > metrics.horizontalAdvance(text), wide) << width;

        EXPECT_EQ(ToolTipAt(&list, list.indexFromItem(row, 1)), wide ? QString() : text) << width;
        EXPECT_EQ(ToolTipAt(&list, list.indexFromItem(shortRow, 1)), QString()) << width;
        QToolTip::hideText();
    }
}

// A list box cuts a long entry at its edge; the entry shows whole as a tool tip.
TEST(ListColumnLayoutTest, AListBoxShowsAnEntryItCutsAsAToolTip)
{
    QListWidget list;
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.addItem(QStringLiteral("A subject far too long for the narrow list beside the pad"));
    list.addItem(QStringLiteral("Short"));
    ShowWholeTextInTips(&list);
    list.resize(120, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(ToolTipAt(&list, list.model()->index(0, 0)), list.item(0)->text());
    EXPECT_EQ(ToolTipAt(&list, list.model()->index(1, 0)), QString());
    QToolTip::hideText();
}

// The columns are fitted by each distinct text's measure: it comes to what the view's own measure
// through its delegate gives, in any script, in the first column of a tree and in the others, and
// for the entries the view must measure itself (line breaks, tabs, trailing spaces, icons).
TEST(ListColumnLayoutTest, AColumnNeedsWhatTheViewsOwnMeasureGives)
{
    const char* const texts[] = {
        "Diary",
        "Gy\xC5\x91ri \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD \xE6\xB8\x8B\xE8\xB0\xB7\xE5\x8C\xBA",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
        "Ahmed \xD8\xA3\xD8\xAD\xD9\x85\xD8\xAF 42",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
        "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
        "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",
        "Party \xF0\x9F\x8E\x89",
        "e\xCC\x81te\xCC\x81 office \xEF\xAC\x81le",
        "",
        "two\nlines of a longer second line",
        "a\ttab",
        "trailing spaces   ",
        " leading",
    };
    for (const bool decorated : {false, true}) {
        for (const char* utf8 : texts) {
            const QString text = QString::fromUtf8(utf8);
            QTreeWidget list;
            list.setRootIsDecorated(decorated);
            list.setHeaderHidden(true);
            list.setColumnCount(2);
            // The same text twice and a shorter one: the widest counts, each measured once.
            for (const QString& entry : {text, QStringLiteral("x"), text})
                new QTreeWidgetItem(&list, {entry, entry});
            ListColumnLayout layout(&list, {1, 1}, {1});
            for (int column = 0; column < 2; ++column)
                EXPECT_EQ(layout.NeededWidth(column),
                          std::max(1, static_cast<const QAbstractItemView&>(list).sizeHintForColumn(
                                          column)))
                    << utf8 << " column " << column << (decorated ? ", decorated" : "");
        }
    }
    // A row with an icon and a check box: the view measures them with the text.
    QTreeWidget list;
    list.setHeaderHidden(true);
    list.setColumnCount(1);
    new QTreeWidgetItem(&list, {QStringLiteral("plain")});
    auto* marked = new QTreeWidgetItem(&list, {QStringLiteral("plain")});
    marked->setCheckState(0, Qt::Checked);
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    marked->setIcon(0, QIcon(icon));
    ListColumnLayout layout(&list, {1}, {0});
    EXPECT_EQ(layout.NeededWidth(0),
              static_cast<const QAbstractItemView&>(list).sizeHintForColumn(0));
    EXPECT_GT(layout.NeededWidth(0),
              QFontMetrics(list.font()).horizontalAdvance(QStringLiteral("plain")) + 16);

    // A row across the columns is left out of the column's measure, as the view leaves it out.
    QTreeWidget spanned;
    spanned.setHeaderHidden(true);
    spanned.setColumnCount(1);
    new QTreeWidgetItem(&spanned, {QStringLiteral("plain")});
    new QTreeWidgetItem(&spanned, {QStringLiteral("a heading across the whole list, long")});
    spanned.setFirstColumnSpanned(1, QModelIndex(), true);
    ListColumnLayout spannedLayout(&spanned, {1}, {0});
    EXPECT_EQ(spannedLayout.NeededWidth(0),
              static_cast<const QAbstractItemView&>(spanned).sizeHintForColumn(0));
}
