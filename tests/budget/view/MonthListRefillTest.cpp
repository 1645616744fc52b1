// The month list after filter clicks on the month the window keeps: what changed since is
// listed, a wipe of the decrypted records leaves the shown list as it stands, and the cells
// paint as the style paints them.
#include "BudgetWindowFixture.h"
#include "storage/SectionHooks.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QStyledItemDelegate>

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

// The list's own delegate leaves out work, not pixels: every cell, blank marks, a selected
// row, a cut-off text and right-aligned amounts look as the style's own delegate paints them.
TEST_F(MonthListRefill, TheCellsPaintAsTheStylePaintsThem)
{
    Add(0, QDate(2024, 5, 1), "1234.5", 0, QStringLiteral("Bäckerei am Markt"));
    Add(0, QDate(2024, 5, 2), "20", 3,
        QStringLiteral("a text far too long for its column ") +
            QStringLiteral("to show whole, so it is cut off"));
    Add(0, QDate(2024, 5, 3), "3", 1, QString());
    Open();
    window->show();
    auto* list = Child<QTreeView>(*window, "LV1");
    list->setColumnWidth(1, 120);
    list->setCurrentIndex(Model().index(1, 0));
    QApplication::processEvents();

    const QImage ours = list->grab().toImage();
    ASSERT_NE(list->style(), QApplication::style());
    QAbstractItemDelegate* ownDelegate = list->itemDelegate();
    QStyledItemDelegate plain;
    list->setItemDelegate(&plain);
    // The list lets go of its own style here; the window does not outlive the test.
    list->setStyle(QApplication::style());
    QApplication::processEvents();
    const QImage styles = list->grab().toImage();
    list->setItemDelegate(ownDelegate);

    ASSERT_EQ(ours.size(), styles.size());
    EXPECT_TRUE(ours == styles);
}
