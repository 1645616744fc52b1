// The month list after filter clicks on the month the window keeps: what changed since is
// listed, a wipe of the decrypted records leaves the shown list as it stands, and the cells
// paint as the style paints them.
#include "BudgetWindowFixture.h"
#include "budget/view/MonthCellDelegate.h"
#include "storage/SectionHooks.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <functional>

using namespace kv;
using namespace kvtest;

namespace {

class MonthListRefill : public BudgetWindowTest {
protected:
    void SetBox(int index, bool ticked)
    {
        Child<QCheckBox>(*window, QStringLiteral("showCDBW_%1").arg(index))->setChecked(ticked);
    }
};

} // namespace

TEST_F(MonthListRefill, AFilterClickListsWhatWasSavedOrDeletedSince)
{
    Add(0, QDate(2024, 5, 2), "1", 0, QStringLiteral("rent"));
    const std::int32_t tea = Add(0, QDate(2024, 5, 3), "2", 1, QStringLiteral("tea"));
    Open();
    ASSERT_EQ(Column(1), (QStringList{QStringLiteral("rent"), QStringLiteral("tea")}));

    // Saved and deleted behind the window's back, as an import or another window does.
    Add(0, QDate(2024, 5, 1), "3", 1, QStringLiteral("Bäckerei"));
    DeleteTransaction(Session().CurrentDatabase, tea);
    SetBox(0, false);
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("Bäckerei")});
    EXPECT_EQ(Text("lblSollHaben_1"), QStringLiteral(" 3.00"));
    SetBox(0, true);
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("Bäckerei"), QStringLiteral("rent")}));
}

TEST_F(MonthListRefill, TheWipeLeavesTheShownListAndTheNextClickReadsAgain)
{
    Add(0, QDate(2024, 5, 2), "1", 0, QStringLiteral("Miete für Zürich"));
    Add(0, QDate(2024, 5, 3), "2", 1, QStringLiteral("tea"));
    Open();
    SetBox(1, false); // credits only: the debit is kept beside the list, not shown
    ASSERT_EQ(Column(1), QStringList{QStringLiteral("Miete für Zürich")});

    WipeSectionCaches();
    EXPECT_EQ(BudgetCache().Size(), 0u);
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("Miete für Zürich")});
    EXPECT_EQ(Column(2), QStringList{QStringLiteral("1.00")});
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 1.00"));

    const std::uint64_t decrypts = BudgetCache().DecryptCount();
    SetBox(1, true);
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("Miete für Zürich"), QStringLiteral("tea")}));
    EXPECT_EQ(BudgetCache().DecryptCount() - decrypts, 2u);
}

// The list's own delegate and style leave out work, not pixels: every cell, blank marks, a
// selected row, a cut-off text and right-aligned amounts look as the style's own delegate
// paints them, left to right and right to left, on the first paint and on the later ones drawn
// from the texts laid out before, also once a column changed width.
TEST_F(MonthListRefill, TheCellsPaintAsTheStylePaintsThem)
{
    Add(0, QDate(2024, 5, 1), "1234.5", 0, QStringLiteral("Bäckerei am Markt"));
    Add(0, QDate(2024, 5, 2), "20", 3,
        QStringLiteral("a text far too long for its column ") +
            QStringLiteral("to show whole, so it is cut off"));
    Add(0, QDate(2024, 5, 3), "3", 1, QString());
    Add(0, QDate(2024, 5, 4), "987654.32", 2, QStringLiteral("Überweisung an Ødegård"));
    Open();
    window->show();
    auto* list = Child<QTreeView>(*window, "LV1");
    list->setCurrentIndex(Model().index(1, 0));

    struct Case {
        Qt::LayoutDirection Direction;
        int ItemWidth;
    };
    const Case cases[] = {{Qt::LeftToRight, 120},
                          {Qt::LeftToRight, 60},
                          {Qt::LeftToRight, 400},
                          {Qt::RightToLeft, 120}};
    // Both sides get the same column widths: the list shares its spare width out anew when
    // its style changes.
    std::vector<int> widths;
    for (int column = 0; column < Model().columnCount(); ++column)
        widths.push_back(list->columnWidth(column));
    const auto paintCases = [&] {
        std::vector<std::pair<QImage, QImage>> images; // the first paint and the one after it
        for (const Case& c : cases) {
            list->setLayoutDirection(c.Direction);
            for (int column = 0; column < Model().columnCount(); ++column)
                list->setColumnWidth(
                    column, column == 1 ? c.ItemWidth : widths[static_cast<std::size_t>(column)]);
            QApplication::processEvents();
            // The header and the rows: whether a scroll bar shows below them is the layout's
            // matter, which the style's change redoes.
            const QRect last = list->visualRect(Model().index(Model().rowCount() - 1, 0));
            const QRect rows(0, 0, list->width(), list->viewport()->y() + last.bottom() + 1);
            const QImage first = list->grab(rows).toImage();
            images.emplace_back(first, list->grab(rows).toImage());
        }
        return images;
    };
    const auto ours = paintCases();

    ASSERT_NE(list->style(), QApplication::style());
    QAbstractItemDelegate* ownDelegate = list->itemDelegate();
    QStyledItemDelegate plain;
    list->setItemDelegate(&plain);
    // The list lets go of its own style here; the window does not outlive the test.
    list->setStyle(QApplication::style());
    const auto styles = paintCases();
    list->setItemDelegate(ownDelegate);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message()
                     << "direction " << cases[i].Direction << ", width " << cases[i].ItemWidth);
        ASSERT_EQ(ours[i].first.size(), styles[i].first.size());
        EXPECT_TRUE(ours[i].first == styles[i].first);

        EXPECT_TRUE(ours[i].second == styles[i].first);
    }
}

// The texts the list keeps laid out for painting are decrypted texts: they go with the rows
// they came from, at the wipe, when another month is listed and when a row is deleted.
TEST_F(MonthListRefill, TheLaidOutTextsGoWithTheirRows)
{
    Add(0, QDate(2024, 5, 2), "1", 0, QStringLiteral("Miete für Zürich"));
    Add(0, QDate(2024, 5, 3), "2", 1, QStringLiteral("tea"));
    Add(0, QDate(2024, 4, 3), "4", 0, QStringLiteral("April"));
    Open();
    window->show();
    auto* list = Child<QTreeView>(*window, "LV1");
    auto* cells = dynamic_cast<MonthCellDelegate*>(list->itemDelegate());
    ASSERT_NE(cells, nullptr);
    const auto painted = [&] {
        (void)list->grab();
        return cells->TextCount();
    };

    SetBox(1, false);
    ASSERT_GT(painted(), 0u);
    SetBox(1, true); // the same month with another filter keeps them
    EXPECT_GT(cells->TextCount(), 0u);

    WipeSectionCaches();
    EXPECT_EQ(cells->TextCount(), 0u);

    ASSERT_GT(painted(), 0u);
    window->ChangePeriod(QDate(2024, 4, 10));
    EXPECT_EQ(cells->TextCount(), 0u);
    ASSERT_EQ(Column(1), QStringList{QStringLiteral("April")});

    ASSERT_GT(painted(), 0u);
    Select(0);
    shell.answers = {MessageAnswer::Ok};
    window->cmdDelete_Click();
    ASSERT_EQ(Model().rowCount(), 0);
    EXPECT_EQ(cells->TextCount(), 0u);
}

namespace {

// Counts the paints a widget gets.
class Paints : public QObject {
public:
    explicit Paints(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// What the screen shows of a widget of a shown window: its part of the window's backing store,
// not a fresh rendering of it.
QImage OnScreen(QWidget& window, QWidget& widget)
{
    const QPoint at = widget.mapTo(&window, QPoint(0, 0));
    return window.screen()
        ->grabWindow(window.winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A fill, a filter click, another month and a sort paint the list once each, and what the screen
// then shows of the list and of its header is what they look like: a header whose sections
// widen, narrow or get the sort mark is painted again, one whose sections stay is not.
TEST_F(MonthListRefill, EachRefillPaintsTheListOnceAndTheScreenShowsItAsItIs)
{
    Add(0, QDate(2024, 5, 2), "1", 0, QStringLiteral("rent"));
    Add(0, QDate(2024, 5, 3), "2", 1, QStringLiteral("tea"));
    Add(0, QDate(2024, 5, 4), "987654321.5", 1, QStringLiteral("a house"));
    Add(0, QDate(2024, 4, 3), "4", 0, QStringLiteral("April"));
    Open();
    window->show();
    auto* list = Child<QTreeView>(*window, "LV1");
    QHeaderView* header = list->header();
    // Everything a step posts, painted; a bounded number of rounds.
    const auto settle = [] {
        for (int round = 0; round < 5; ++round)
            QApplication::processEvents();
    };
    settle();

    struct Step {
        const char* name;
        std::function<void()> act;
        bool refill;        // the list is filled again: painted once
        bool headerChanges; // the header's sections or marks change
    };
    const Step steps[] = {
        {"a filter click", [&] { SetBox(1, false); }, true, false},
        {"the box ticked again", [&] { SetBox(1, true); }, true, false},
        {"another month", [&] { window->ChangePeriod(QDate(2024, 4, 10)); }, true, false},
        {"the month again", [&] { window->ChangePeriod(QDate(2024, 5, 10)); }, true, false},
        {"a sort", [&] { emit header->sectionClicked(2); }, true, true},
        {"the same month read again", [&] { window->Recalc1(); }, true, false},
        {"a column made wider", [&] { list->setColumnWidth(1, list->columnWidth(1) + 40); }, false,
         true},
        {"another month, still sorted", [&] { window->ChangePeriod(QDate(2024, 4, 10)); }, true,
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Paints listPaints(*list->viewport());
        Paints headerPaints(*header->viewport());
        step.act();
        // Painted at the event loop's first turn, not once a posted layout has run, and not
        // again after it.
        QApplication::processEvents();
        if (step.refill) {
            EXPECT_EQ(listPaints.count, 1);
        }
        settle();
        if (step.refill) {
            EXPECT_EQ(listPaints.count, 1);
        }
        if (step.refill && !step.headerChanges) {
            EXPECT_EQ(headerPaints.count, 0);
        }
        const QImage rows =
            list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(OnScreen(*window, *list->viewport()) == rows);
        const QImage heading = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(OnScreen(*window, *header) == heading);
    }
}
