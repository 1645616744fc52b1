/*
 * Exercises the helpers that look up, check and hook rows in Qt's combo boxes, list widgets and
 * tree widgets, using real widgets built in each test. Lookups go by the data stored with an entry
 * or by a point given in twips, so the point tests show their widget and wait for its exposure
 * before they measure a row. The numbering differs between helpers: entries of combo and list
 * boxes count from 0, rows found in a tree widget count from 1, and the helper that sets a check
 * mark counts from 0 again. The last tests hook a widget, count the context menu requests it still
 * emits, and unhook it to see its former settings return.
 */
#include "shell/controls/ListHelpers.h"

#include "shell/services/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// One lookup: the value searched for and the 0-based index it must give. A miss gives 0, the same
// as a hit on the first entry, so an expected 0 does not tell the two apart.
struct ItemDataCase {
    QVariant value;
    int expected;
};

// Entries: "All" -1, 5, 12, 12 again, one without data, 40.
const ItemDataCase kItemDataCases[] = {
    {12, 2},         {QStringLiteral("12"), 2},
    {12.4, 2},       {12.5, 2},
    {11.5, 2},       {13.5, 0},
    {7, 0},          {QStringLiteral("abc"), 0},
    {QVariant(), 0}, {-1, 0},
    {0, 4},          {40, 5},
    {5, 1},          {1e12, 0},
};

TEST(ListHelpersTest, ListIndexFromItemDataInComboBoxes)
{
    QComboBox combo;
    // With no entries there is nothing to fall back on, so the answer is -1 rather than 0, even
    // for text that is no number.
    EXPECT_EQ(ListIndexFromItemData(&combo, 12), -1);
    EXPECT_EQ(ListIndexFromItemData(&combo, QStringLiteral("abc")), -1);
    // The cast gives the null pointer a type, since the same name is also called with list boxes.
    EXPECT_EQ(ListIndexFromItemData(static_cast<QComboBox*>(nullptr), 1), -1);

    combo.addItem(QStringLiteral("<  All  >"), -1);
    combo.addItem(QStringLiteral("five"), 5);
    combo.addItem(QStringLiteral("twelve"), 12);
    combo.addItem(QStringLiteral("twelve again"), 12);
    combo.addItem(QStringLiteral("no data"));
    combo.addItem(QStringLiteral("forty"), 40);
    // Fractions round to the nearest whole number, halves to the even one: 12.5 and 11.5 both
    // become 12 and find index 2, the first of the two twelves, while 13.5 becomes 14 and misses.
    // 0 finds index 4, because an entry without data counts as 0.
    for (const ItemDataCase& c : kItemDataCases) {
        const int expected = c.value == QVariant(-1) ? 0 : c.expected;
        EXPECT_EQ(ListIndexFromItemData(&combo, c.value), expected)
            << c.value.toString().toStdString();
    }
}

TEST(ListHelpersTest, ListIndexFromItemDataInListBoxes)
{
    QListWidget list;
    EXPECT_EQ(ListIndexFromItemData(&list, 5), -1);
    // Passing the list to the constructor appends the item and makes the list its owner. An
    // invalid id leaves the item's data unset, which is what the search for 0 finds at index 2.
    auto add = [&](const QString& text, const QVariant& id) {
        auto* item = new QListWidgetItem(text, &list);
        if (id.isValid())
            item->setData(ItemDataRole, id);
    };
    add(QStringLiteral("five"), 5);
    add(QStringLiteral("seven"), 7);
    add(QStringLiteral("plain"), QVariant());
    EXPECT_EQ(ListIndexFromItemData(&list, 7), 1);
    EXPECT_EQ(ListIndexFromItemData(&list, 99), 0);
    EXPECT_EQ(ListIndexFromItemData(&list, QStringLiteral("x")), 0);
    EXPECT_EQ(ListIndexFromItemData(&list, 0), 2);
}

TEST(ListHelpersTest, ListViewIndexFromTagComparesTexts)
{
    QTreeWidget view;
    EXPECT_EQ(ListViewIndexFromTag(&view, 12), -1);
    // Text that is no number gives nullopt even in an empty view, whereas a number gives -1 there.
    EXPECT_EQ(ListViewIndexFromTag(&view, QStringLiteral("abc")), std::nullopt);
    // The text tag "12" stands before the number 12, so a search for 12 that ends at row 2 shows
    // that a text tag matches a number too.
    for (const QVariant& tag : {QVariant(7), QVariant(QStringLiteral("12")), QVariant(12),
                                QVariant(QStringLiteral("x"))}) {
        auto* item = new QTreeWidgetItem(&view);
        item->setData(0, ListViewTagRole, tag);
    }
    // Expected rows count from 1. A number without a match, such as 99 or 7.5, falls back to row
    // 1; nullopt is kept for values that are not numbers.
    struct Case {
        QVariant value;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {12, 2},
        {QStringLiteral("12"), 2},
        {12.0, 2},
        {7, 1},
        {7.5, 1},
        {99, 1},
        {-7, 1},
        {QStringLiteral("abc"), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListViewIndexFromTag(&view, c.value), c.expected)
            << c.value.toString().toStdString();
    EXPECT_EQ(ListViewIndexFromTag(nullptr, 1), -1);
}

TEST(ListHelpersTest, ListEntryUnderThePointAndItsToolTip)
{
    QListWidget list;
    list.resize(200, 300);
    list.addItems({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
    list.show();
    // Item rectangles are measured next, so the list has to be laid out on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setToolTip(QStringLiteral("before"));

    const QPoint centre = list.visualItemRect(list.item(1)).center();
    const double x = PixelsToTwipsX(centre.x(), &list);
    const double y = PixelsToTwipsY(centre.y(), &list);
    EXPECT_EQ(ListItemFromPoint(&list, x, y), 1);
    ListShowTooltipAtPoint(&list, x, y);
    EXPECT_EQ(list.toolTip(), QStringLiteral("second"));

    // Three short rows leave the bottom of a list 300 pixels high empty, so a point 2 pixels above
    // the viewport's end hits no entry.
    const double below = PixelsToTwipsY(list.viewport()->height() - 2, &list);
    EXPECT_EQ(ListItemFromPoint(&list, x, below), -1);
    // A miss leaves the tip of the last hit in place instead of clearing it.
    ListShowTooltipAtPoint(&list, x, below);
    EXPECT_EQ(list.toolTip(), QStringLiteral("second"));
    EXPECT_EQ(ListItemFromPoint(nullptr, x, y), -1);
}

// Gives its tests a shown tree of 40 rows, more than fit in its height so that it can scroll,
// along with the measured row height and the whole number of twips per pixel that At() needs.
class ListViewRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setColumnCount(3);
        view.resize(300, 200);
        for (int i = 1; i <= 40; ++i)
            new QTreeWidgetItem(&view, {QString::number(i), QStringLiteral("b%1").arg(i),
                                        QStringLiteral("task %1").arg(i)});
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Valid only once the view is shown. At() multiplies by this height, so a zero would put
        // every test point at the same place; a failed assertion here keeps the test body from
        // running.
        height = view.visualItemRect(view.topLevelItem(0)).height();
        ASSERT_GT(height, 0);
        perPixel = qRound(TwipsPerPixelY(&view));
    }

    // The height, in twips, at which (p - 3) / h equals rows.
    double At(double rows) const { return (3 + rows * height) * perPixel; }

    QTreeWidget view;
    int height = 0;
    int perPixel = 0;
};

TEST_F(ListViewRowTest, RowFollowsTheFormulaFromTheTopRow)
{
    struct Case {
        double rows;
        int expected;
    };
    // The quotient rounds to the nearest row, halves to the even one: 2.5 gives 2, 3.5 gives 4,
    // and 0.5 gives 0, which is no row and so -1. Row 40 is found though it lies below the visible
    // part, while 41 is past the last row.
    const Case cases[] = {{1, 1},    {2, 2},  {1.4, 1}, {1.6, 2}, {2.5, 2}, {3.5, 4},
                          {0.5, -1}, {0, -1}, {40, 40}, {41, -1}, {-3, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ListViewItemFromPoint(&view, 0, At(c.rows)), c.expected) << c.rows;

    view.scrollToItem(view.topLevelItem(4), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    // The index counts from 0, so the fifth row is now at the top. The result is the rounded
    // quotient plus the rows scrolled away: 1 + 4 = 5, and 0 + 4 = 4, a valid row here although
    // the same point gave -1 before scrolling.
    ASSERT_EQ(view.indexAt(QPoint(5, 0)).row(), 4);
    EXPECT_EQ(ListViewItemFromPoint(&view, 0, At(1)), 5);
    EXPECT_EQ(ListViewItemFromPoint(&view, 0, At(0)), 4);
}

TEST_F(ListViewRowTest, ToolTipIsTheThirdColumn)
{
    view.setToolTip(QStringLiteral("before"));
    ListViewShowTooltipAtPoint(&view, 0, At(2));
    EXPECT_EQ(view.toolTip(), QStringLiteral("task 2"));
    // Quotient 0 in an unscrolled view names no row, so the earlier tip stays.
    ListViewShowTooltipAtPoint(&view, 0, At(0));
    EXPECT_EQ(view.toolTip(), QStringLiteral("task 2"));

    view.setColumnCount(2); // no third column: nothing changes
    ListViewShowTooltipAtPoint(&view, 0, At(3));
    EXPECT_EQ(view.toolTip(), QStringLiteral("task 2"));
}

TEST(ListHelpersTest, EmptyListViewsHaveNoRows)
{
    QTreeWidget view;
    EXPECT_EQ(ListViewItemFromPoint(&view, 0, 1000), -1);
    EXPECT_EQ(ListViewItemFromPoint(nullptr, 0, 1000), -1);
    view.setToolTip(QStringLiteral("kept"));
    ListViewShowTooltipAtPoint(&view, 0, 1000);
    EXPECT_EQ(view.toolTip(), QStringLiteral("kept"));
}

TEST(ListHelpersTest, ListViewSetCheckedTicksAndClearsRows)
{
    QTreeWidget view;
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(&view, {QString::number(i)});
    ListViewSetChecked(&view, 1, true);
    EXPECT_EQ(view.topLevelItem(1)->checkState(0), Qt::Checked);
    ListViewSetChecked(&view, 1, false);
    EXPECT_EQ(view.topLevelItem(1)->checkState(0), Qt::Unchecked);
    // Rows past either end and a null view are ignored. Row 0 must still have no check state at
    // all, which differs from being unchecked.
    ListViewSetChecked(&view, 3, true);
    ListViewSetChecked(&view, -1, true);
    ListViewSetChecked(nullptr, 0, true);
    EXPECT_FALSE(view.topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
}

// Sends a context menu event to target and returns how many requests observed emitted. The two
// differ for a tree, where the event goes to the viewport but the view emits the signal. sendEvent
// delivers at once, so the count is complete on return.
int ContextMenuRequests(QWidget* target, QWidget* observed)
{
    QSignalSpy spy(observed, &QWidget::customContextMenuRequested);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
    return static_cast<int>(spy.count());
}

TEST(ListHelpersTest, HookedListViewsKeepTheirColumnsAndShowNoMenu)
{
    QTreeWidget view;
    view.setColumnCount(2);
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    view.resize(400, 200);
    new QTreeWidgetItem(
        &view, {QStringLiteral("a rather long text in the first column"), QStringLiteral("b")});
    view.header()->setSectionsMovable(true);
    view.header()->setSectionResizeMode(1, QHeaderView::Stretch);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Far narrower than the text in the column, so that an auto-size by double click would visibly
    // change the width.
    view.header()->resizeSection(0, 40);
    EXPECT_EQ(ContextMenuRequests(view.viewport(), &view), 1);

    HookListView(&view);
    // Had the second call saved the modes again, it would have stored Fixed as the state to
    // restore; the single unhook below must still bring back Interactive and Stretch.
    HookListView(&view); // a second hook on the same view changes nothing
    EXPECT_TRUE(IsListViewHooked(&view));
    EXPECT_EQ(view.header()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(view.header()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_FALSE(view.header()->sectionsMovable());
    EXPECT_EQ(ContextMenuRequests(view.viewport(), &view), 0);
    EXPECT_EQ(ContextMenuRequests(&view, &view), 0);

    // The last pixel of the first column, within the grip where a double click on a resizable
    // column fits it to its contents.
    const int divider = view.header()->sectionViewportPosition(0) + 40 - 1;
    QTest::mouseDClick(view.header()->viewport(), Qt::LeftButton, {}, QPoint(divider, 5));
    EXPECT_EQ(view.header()->sectionSize(0), 40); // no auto-size by the user
    view.header()->resizeSection(0, 60);          // code still sets widths
    EXPECT_EQ(view.header()->sectionSize(0), 60);

    UnhookListView(&view);
    EXPECT_FALSE(IsListViewHooked(&view));
    EXPECT_EQ(view.header()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(view.header()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_TRUE(view.header()->sectionsMovable());
    EXPECT_EQ(ContextMenuRequests(view.viewport(), &view), 1);
    UnhookListView(&view); // not hooked: nothing happens
    UnhookListView(nullptr);
}

// The hook also takes widgets without a header. With two hooked at once, removing one must restore
// that widget's menu requests and leave the other's blocked.
TEST(ListHelpersTest, HookingATextBoxDropsItsMenuAndEachWidgetKeepsItsOwnHook)
{
    QLineEdit first;
    QLineEdit second;
    first.setContextMenuPolicy(Qt::CustomContextMenu);
    second.setContextMenuPolicy(Qt::CustomContextMenu);
    HookListView(&first);
    HookListView(&second);
    EXPECT_EQ(ContextMenuRequests(&first, &first), 0);
    UnhookListView(&second);
    EXPECT_EQ(ContextMenuRequests(&second, &second), 1);
    EXPECT_EQ(ContextMenuRequests(&first, &first), 0); // the first keeps its hook
    UnhookListView(&first);
    EXPECT_EQ(ContextMenuRequests(&first, &first), 1);
}

} // namespace
