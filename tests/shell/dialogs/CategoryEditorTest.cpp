// Category lists and combo boxes filled from a real database file, and the category editor
// driven by its control names.
#include "shell/controls/CategoryCombo.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/services/DialogState.h"
#include "shell/services/UiHooks.h"
#include "storage/Categories.h"
#include "storage/KeyedDatabaseFixture.h"
#include "texts/MessageTable.h"

#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <deque>

using namespace kv;
using namespace kvtest;

namespace {

// One call of the input box as the fixture saw it, kept so that a test can check the title and
// default text the editor passed.
struct Prompt {
    QString prompt, title, defaultText;
};

// Base of the tests here: a fresh keyed file is open, the dialog state has its defaults, and the
// input box answers from a script instead of showing a window. The hooks, the dialog state and
// Qt's default locale are shared by the whole process, so the destructor puts them back for the
// next test.
class Categories : public KeyedDatabaseTest {
protected:
    Categories()
    {
        DialogState() = DialogStateValues();
        // The hook captures this fixture, so it must not outlive it; the destructor replaces it.
        UiHooks().InputBox = [this](const QString& prompt, const QString& title,
                                    const QString& defaultText) -> std::optional<QString> {
            prompts.push_back({prompt, title, defaultText});
            // With the script used up, a prompt counts as cancelled. It has been recorded by then,
            // so an unexpected prompt still shows in prompts.
            if (answers.empty())
                return std::nullopt;
            const std::optional<QString> answer = answers.front();
            answers.pop_front();
            return answer;
        };
        path = NewFile();
        OpenCurrentDatabase();
    }
    ~Categories() override
    {
        UiHooks() = DefaultUiHooks();
        DialogState() = DialogStateValues();
        // The sorting test switches the default to German; resetting it here also covers a test
        // that stops early at a failed ASSERT.
        QLocale::setDefault(QLocale::c());
    }

    // Reads the section's catalogue back through the storage layer, so a check sees what was saved
    // and not what a dialog holds. Without a budget none is passed on; a section with nothing
    // stored gives an empty text.
    QString Stored(int section, std::optional<int> budget = std::nullopt)
    {
        QString catalogue;
        EXPECT_EQ(LoadCategories(section, budget, catalogue), 0);
        return catalogue;
    }

    // The texts are taken as they stand, leading blanks included, because the blanks are part of
    // what the tests check.
    static QStringList Texts(const QComboBox& combo)
    {
        QStringList texts;
        for (int i = 0; i < combo.count(); ++i)
            texts << combo.itemText(i);
        return texts;
    }
    // An entry without a numeric id would read as 0 here, the same as "< Unfiled >", so compare
    // the texts as well.
    static std::vector<int> Ids(const QComboBox& combo)
    {
        std::vector<int> ids;
        for (int i = 0; i < combo.count(); ++i)
            ids.push_back(combo.itemData(i).toInt());
        return ids;
    }

    QString path;
    // Replies for the input box, taken from the front; a nullopt element is a Cancel.
    std::deque<std::optional<QString>> answers;
    std::vector<Prompt> prompts;
};

// Adds the editor itself. As a member of the derived class it is built after the base has reset
// the hooks and the dialog state, and destroyed before the base resets them again.
class CategoryEditor : public Categories {
protected:
    // Shows the editor for the section's catalogue as it is stored now.
    void Open(const QString& catalogue, int section = 14)
    {
        // A null catalogue means "store nothing first", for tests that want an empty section or
        // have prepared the file themselves. Otherwise it is saved under the budget in
        // DialogResult, where an empty value converts to 0; a test for another budget must set
        // DialogResult before calling this.
        if (!catalogue.isNull()) {
            ASSERT_EQ(SaveCategory(catalogue, section, DialogState().DialogResult.toInt()), 0);
        }
        // The editor was built before the section was known, so it can pick the section and the
        // catalogue up only at the showing; both must be in place by then.
        DialogState().CategorySection = section;
        dialog.show();
    }
    QListWidget* list() { return dialog.findChild<QListWidget*>(QStringLiteral("CatList")); }
    void Click(const char* button)
    {
        auto* control = dialog.findChild<QPushButton*>(QLatin1String(button));
        // A failed ASSERT leaves only this helper. The test goes on, with the failure recorded
        // under the button's name.
        ASSERT_NE(control, nullptr) << button;
        QTest::mouseClick(control, Qt::LeftButton);
    }
    // Needs exactly one entry with this text: a missing or a duplicated name fails here instead of
    // selecting some other entry.
    void Select(const QString& text)
    {
        const QList<QListWidgetItem*> found = list()->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list()->setCurrentItem(found.front());
    }
    // Gives each entry as "name=id", for example "Home=1", so that one comparison covers order,
    // name and id.
    QStringList Entries()
    {
        QStringList entries;
        for (int i = 0; i < list()->count(); ++i)
            entries << list()->item(i)->text() + QLatin1Char('=') +
                           list()->item(i)->data(Qt::UserRole).toString();
        return entries;
    }

    frmEditCategories dialog;
};

} // namespace

TEST_F(Categories, FilterComboGetsTheSpecialEntriesAroundTheSortedNames)
{
    // A catalogue is a flat list of name and id pairs separated by semicolons: here Work has id 1
    // and home id 2.
    ASSERT_EQ(SaveCategory(QStringLiteral("Work;1;home;2"), 14, 0), 0);
    QComboBox combo;
    EXPECT_EQ(LoadCategoryCombo(&combo, 14, true, true, true), 0);
    // With "All" on top the names are indented by two blanks. "home" comes before "Work" although
    // a plain comparison of character codes would put the capital first.
    EXPECT_EQ(Texts(combo),
              (QStringList{"<  All  >", "  home", "  Work", "< Unfiled >", "Edit categories"}));
    EXPECT_EQ(Ids(combo), (std::vector<int>{-1, 2, 1, 0, 9999}));
    EXPECT_EQ(combo.currentIndex(), 0);
    // The tag lists the ids of the real categories in display order, 2 for home and 1 for Work;
    // the special ids -1, 0 and 9999 are left out.
    EXPECT_EQ(combo.property(ControlTagProperty).toString(), QStringLiteral("2 1"));
    EXPECT_EQ(GetSelectedCategoryId(&combo), -1);
    // Index 2 is "  Work", behind "All" and "home", so the id read back is 1.
    combo.setCurrentIndex(2);
    EXPECT_EQ(GetSelectedCategoryId(&combo), 1);

    // Unfiled and Edit without All: one blank in front.
    QComboBox editing;
    LoadCategoryCombo(&editing, 14, false, true, true);
    EXPECT_EQ(Texts(editing), (QStringList{" home", " Work", "< Unfiled >", "Edit categories"}));

    // No catalogue: only what was asked for, the first entry selected.
    QComboBox empty;
    LoadCategoryCombo(&empty, 15, false, true, true);
    EXPECT_EQ(Texts(empty), (QStringList{"< Unfiled >", "Edit categories"}));
    EXPECT_EQ(empty.currentIndex(), 0);
    QComboBox none;
    // A combo without entries has no current index, and the answer is then 0 and not -1, the id of
    // "All".
    EXPECT_EQ(GetSelectedCategoryId(&none), 0);
}

TEST_F(Categories, NamesSortInTheUsersLocaleWithoutRegardToCase)
{
    // Must come before the loading, because the names are sorted as the combo or list is filled.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(SaveCategory(QStringLiteral("Zoo;1;\u00e4rger;2;Apfel;3;banane;4;Apfel;5"), 11, 0),
              0);
    // The same loader fills a list widget too. The ids sit in Qt::UserRole, which is also the role
    // a combo's itemData reads by default, and without special entries the names have no blanks in
    // front.
    QListWidget list;
    LoadCategoryCombo(&list, 11, false, false, false);
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text() + QLatin1Char('=') +
                     list.item(i)->data(Qt::UserRole).toString();
    EXPECT_EQ(texts, (QStringList{"Apfel=3", "Apfel=5", "\u00e4rger=2", "banane=4", "Zoo=1"}));
    EXPECT_EQ(list.currentRow(), 0);
    // Clearing the selection leaves the list's current row alone, so this is the case of a current
    // but unselected entry. The first entry is Apfel with id 3.
    list.clearSelection();
    EXPECT_EQ(GetSelectedCategoryId(&list), 3) << "no selection: the first entry";
}

TEST_F(Categories, SelectCategoryFollowsTheUsersSetting)
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Work;1;home;2"), 14, 0), 0);
    QComboBox combo;
    LoadCategoryCombo(&combo, 14, true, true, true);
    // With CatShow at 1 the wanted id is selected; with 0, further down, the same call goes to the
    // first entry whatever the id.
    Session().UserSettings.CatShow = 1;
    SelectCategoryInCombo(&combo, 2);
    EXPECT_EQ(combo.currentText(), QStringLiteral("  home"));
    SelectCategoryInCombo(&combo, 77);
    EXPECT_EQ(combo.currentIndex(), 0) << "an id not listed: the first entry";
    // Moves to "< Unfiled >" first, so that the return to "All" below is the work of the call and
    // not the state left by the step before.
    combo.setCurrentIndex(3);
    Session().UserSettings.CatShow = 0;
    SelectCategoryInCombo(&combo, 2);
    EXPECT_EQ(GetSelectedCategoryId(&combo), -1);
    QComboBox empty;
    SelectCategoryInCombo(&empty, 2);
    // Nothing can be selected in an empty combo, and the call must cope with that.
    EXPECT_EQ(empty.currentIndex(), -1);
}

TEST_F(Categories, BudgetCombosShowTheirOwnBudget)
{
    // Both budgets use id 1 in section 17, so only the budget number tells the two catalogues
    // apart.
    ASSERT_EQ(SaveCategory(QStringLiteral("Rent;1"), 17, 3), 0);
    ASSERT_EQ(SaveCategory(QStringLiteral("Food;1"), 17, 0), 0);
    QComboBox combo;
    LoadCategoryCombo(&combo, 17, false, false, false, 3);
    EXPECT_EQ(Texts(combo), QStringList{"Rent"});
}

TEST_F(CategoryEditor, LoadsItsTextsAndTheStoredCatalogue)
{
    // Stored as Home, Work, Club on purpose: the list must come up sorted, with each id still
    // beside its name.
    Open(QStringLiteral("Home;1;Work;2;Club;4"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Categories"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("cmdNew")->text(), QStringLiteral("&New"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("cmdEsc")->text(), QStringLiteral("Esc"));
    EXPECT_TRUE(dialog.findChild<QPushButton*>("cmdOK")->isDefault());
    EXPECT_EQ(Entries(), (QStringList{"Club=4", "Home=1", "Work=2"}));
    EXPECT_EQ(DialogState().NewCategoryId, 0);
}

TEST_F(CategoryEditor, NewGivesTheLowestFreeIdAndOkSavesTheList)
{
    Open(QStringLiteral("Home;1;Work;2;Club;4"));
    // The semicolon would split the catalogue and the second character is a control character;
    // both are dropped, and the entry is plain "Gym".
    answers = {QStringLiteral("Gym;\x01")};
    Click("cmdNew");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, GetMessageText(355));
    EXPECT_EQ(prompts[0].prompt, QString());
    EXPECT_EQ(prompts[0].defaultText, QString());
    // Ids 1, 2 and 4 are taken, so the gap at 3 is filled before 5 would be used.
    EXPECT_EQ(DialogState().NewCategoryId, 3);
    EXPECT_EQ(Entries(), (QStringList{"Club=4", "Gym=3", "Home=1", "Work=2"}));

    // Cancel and an empty answer change nothing.
    answers = {std::nullopt, QStringLiteral(";")};
    // The first click meets the Cancel, the second the lone semicolon, which is empty once the
    // separator is dropped.
    Click("cmdNew");
    Click("cmdNew");
    EXPECT_EQ(list()->count(), 4);

    Click("cmdOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(DialogState().DialogCancelled);
    EXPECT_EQ(DialogState().NewCategoryId, 3);
    // The catalogue is written in the order of the list, so the new entry is saved at its sorted
    // place and not at the end.
    EXPECT_EQ(Stored(14), QStringLiteral("Club;4;Gym;3;Home;1;Work;2"));
}

TEST_F(CategoryEditor, NewOnAnEmptyCatalogueGivesOneAndEscKeepsTheFile)
{
    // Null, so nothing is stored and the list starts empty; the first id handed out is then 1, as
    // 0 is the id of "< Unfiled >".
    Open(QString());
    answers = {QStringLiteral("First")};
    Click("cmdNew");
    EXPECT_EQ(DialogState().NewCategoryId, 1);
    // The new entry is a change: Esc asks first, and No keeps the editor open.
    shell.messages.clear();
    Click("cmdEsc");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(shell.messageTexts(),
              QStringList{GetMessageText(20) + QStringLiteral("\r\n\r\n   Edit Categories")});
    shell.answers = {MessageAnswer::Yes};
    Click("cmdEsc");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(DialogState().NewCategoryId, 1) << "kept after Esc";
    EXPECT_EQ(Stored(14), QString());
    // Catalogues are rows with fSec=10. None may exist after Esc, not even an empty one.
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=10")), 0);
}

TEST_F(CategoryEditor, RenameAndDeleteFollowTheIdRules)
{
    Open(QStringLiteral("Zero;0;Kept;255;Edit;9999;Home;1"));

    // With nothing selected, Rename answers with message 18 while Delete stays silent, so the
    // message count remains at 1.
    list()->clearSelection();
    Click("cmdRename");
    EXPECT_EQ(shell.messageTexts(), QStringList{GetMessageText(18)});
    Click("cmdDelete");
    EXPECT_EQ(shell.messages.size(), 1u) << "Delete with nothing selected says nothing";

    // Rename: not 0 or 9999; 255 may be renamed. The entry keeps its place and id.
    for (const char* name : {"Zero", "Edit"}) {
        Select(QLatin1String(name));
        Click("cmdRename");
    }
    // Neither id 0 nor id 9999 got as far as the input box.
    EXPECT_TRUE(prompts.empty());
    Select(QStringLiteral("Kept"));
    answers = {QStringLiteral("Always")};
    Click("cmdRename");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, GetMessageText(356));
    EXPECT_EQ(prompts[0].defaultText, QStringLiteral("Kept"));
    // "Always" would sort before "Edit", yet it stays between Home and Zero: a rename does not
    // sort the list again.
    EXPECT_EQ(Entries(), (QStringList{"Edit=9999", "Home=1", "Always=255", "Zero=0"}));

    // Delete: not 0 or 255; 9999 may be deleted after the question.
    shell.messages.clear();
    for (const char* name : {"Zero", "Always"}) {
        Select(QLatin1String(name));
        Click("cmdDelete");
    }
    EXPECT_TRUE(shell.messages.empty());
    Select(QStringLiteral("Home"));
    shell.answers = {MessageAnswer::Cancel};
    Click("cmdDelete");
    EXPECT_EQ(list()->count(), 4);
    // DialogFlag1 reports a deletion to the caller. Asking the question is not enough; it is
    // raised once the answer is OK.
    EXPECT_FALSE(DialogState().DialogFlag1);
    Select(QStringLiteral("Edit"));
    shell.answers = {MessageAnswer::Ok};
    Click("cmdDelete");
    // Two questions in all: the cancelled one for Home and the accepted one for Edit. Zero and
    // Always were turned down before any question.
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(shell.messages[1].text,
              GetMessageText(19) + "\r\n\r\n   \"Edit\": 0 records filed under it");
    EXPECT_EQ(shell.messages[1].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(shell.messages[1].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(DialogState().DialogFlag1);

    Click("cmdOK");
    EXPECT_TRUE(DialogState().DialogFlag1);
    // Saved as shown, with the renamed entry out of alphabetical order and the deleted one gone.
    EXPECT_EQ(Stored(14), QStringLiteral("Home;1;Always;255;Zero;0"));
}

// The delete question names the category and how many records are filed under it, counted over
// every user's rows of the section (of the budget edited, for the budget section); Cancel, which
// keeps the category, is its default.
TEST_F(CategoryEditor, DeleteNamesTheCategoryAndHowManyRecordsAreFiledUnderIt)
{
    // One record to file: section, sub and category go to fSec, fSub and fG1.
    struct Row {
        int section, sub, category;
        const char* categoryIds; // fT5; nullptr for Null
    };
    // In section 11 the list in fT5 decides, compared by whole numbers. Id 2 is in "1 2", "2" and
    // "3 12 2", which makes three, while "12" and " 1  21 " must not count. Id 1 is in "1 2" and,
    // in spite of the extra blanks, in " 1  21 ", which makes two.
    const Row rows[] = {
        {14, 0, 2, nullptr}, {14, 0, 2, nullptr},   {14, 0, 1, nullptr},  {15, 0, 2, nullptr},
        {11, 0, 1, "1 2"},   {11, 0, 2, "2"},       {11, 0, 3, "3 12 2"}, {11, 0, 0, nullptr},
        {11, 0, 12, "12"},   {17, 3, 2, nullptr},   {17, 3, 2, nullptr},  {17, 0, 2, nullptr},
        {12, 0, 2, nullptr}, {11, 0, 1, " 1  21 "},
    };
    for (const Row& r : rows)
        ExecuteOn(path, QStringLiteral("INSERT INTO tt (fSec, fSub, fG1, fT5) VALUES (?, ?, ?, ?)"),
                  {DbValue(r.section), DbValue(r.sub), DbValue(r.category),
                   r.categoryIds ? DbValue(r.categoryIds) : DbValue()});
    struct Case {
        int section;
        int budget;
        const char* catalogue;
        const char* chosen;
        const char* named;
    };
    const Case cases[] = {
        {14, 0, "Home;1;Work;2", "Work", "\"Work\": 2 records filed under it"},
        {14, 0, "Home;1;Work;2", "Home", "\"Home\": 1 record filed under it"},
        {15, 0, "Work;2", "Work", "\"Work\": 1 record filed under it"},
        // Contacts are filed under every category their list names.
        {11, 0, "Home;1;Work;2", "Work", "\"Work\": 3 records filed under it"},
        {11, 0, "Home;1;Work;2", "Home", "\"Home\": 2 records filed under it"},
        {17, 3, "Rent;2", "Rent", "\"Rent\": 2 records filed under it"},
        {17, 5, "Rent;2", "Rent", "\"Rent\": 0 records filed under it"},
    };
    for (const Case& c : cases) {
        // DialogResult carries the budget to edit. Budget 5 has no rows of its own and must give
        // 0, although budgets 3 and 0 have rows in the same section and category.
        DialogState().DialogResult = c.budget;
        frmEditCategories editor;
        ASSERT_EQ(SaveCategory(QLatin1String(c.catalogue), c.section, c.budget), 0);
        DialogState().CategorySection = c.section;
        editor.show();
        auto* entries = editor.findChild<QListWidget*>(QStringLiteral("CatList"));
        const QList<QListWidgetItem*> found =
            entries->findItems(QLatin1String(c.chosen), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        entries->setCurrentItem(found.front());
        // Messages and default buttons pile up across the rounds; cleared here, each round can
        // expect exactly one of both.
        shell.messages.clear();
        shell.defaultButtons.clear();
        shell.answers = {MessageAnswer::Cancel};
        QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("cmdDelete")),
                          Qt::LeftButton);
        const QString question = GetMessageText(19) + "\r\n\r\n   " + QLatin1String(c.named);
        EXPECT_EQ(shell.messageTexts(), QStringList{question}) << c.section << " " << c.chosen;
        ASSERT_EQ(shell.defaultButtons.size(), 1u);
        EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::Cancel);
        // The number of entries follows from the semicolons: one in "Work;2" gives 2 - 1 = 1
        // entry, three in "Home;1;Work;2" give 2.
        EXPECT_EQ(entries->count(), 2 - (QLatin1String(c.catalogue).count(';') == 1 ? 1 : 0))
            << "Cancel keeps the category";
    }
}

// A deletion touches only the list until OK. Leaving by Esc has to take back the flag too, or the
// caller would act on a category that is still stored.
TEST_F(CategoryEditor, DeleteThenEscKeepsTheCatalogueAndClearsTheFlag)
{
    Open(QStringLiteral("Home;1;Work;2"));
    Select(QStringLiteral("Work"));
    shell.answers = {MessageAnswer::Ok};
    Click("cmdDelete");
    EXPECT_TRUE(DialogState().DialogFlag1);
    shell.answers = {MessageAnswer::Yes};
    Click("cmdEsc");
    EXPECT_FALSE(DialogState().DialogFlag1);
    EXPECT_EQ(Stored(14), QStringLiteral("Home;1;Work;2"));
}

TEST_F(CategoryEditor, OkWithoutChangeStillWritesAndCtrlEnterIsOk)
{
    Open(QStringLiteral("Home;1"));
    // The catalogue text stays the same, so the column AE shows the write: 1 after the first save,
    // 3 once OK has written the existing row again.
    const std::int64_t before = CountRows(path, QStringLiteral("fSec=10 And AE=1"));
    EXPECT_EQ(before, 1);

    // The keys go to the list and not to a button, so the dialog has to recognise the shortcut
    // whichever control has the focus.
    QTest::keyClick(list(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(dialog.isVisible()) << "Ctrl+Shift+Enter is not OK";
    QTest::keyClick(list(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=10 And AE=3")), 1);
}

TEST_F(CategoryEditor, EditsTheCatalogueOfTheBudgetInDialogResult)
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Food;1"), 17, 0), 0);
    // Set before Open, which saves the catalogue under this budget.
    DialogState().DialogResult = 3;
    Open(QStringLiteral("Rent;1"), 17);
    EXPECT_EQ(Entries(), QStringList{"Rent=1"});
    answers = {QStringLiteral("Car")};
    Click("cmdNew");
    Click("cmdOK");
    // Id 1 is taken within budget 3, so Car gets 2; the catalogue of budget 0 stays untouched.
    EXPECT_EQ(Stored(17, 3), QStringLiteral("Car;2;Rent;1"));
    EXPECT_EQ(Stored(17, 0), QStringLiteral("Food;1"));

    // An empty DialogResult stands for budget 0.
    DialogState().DialogResult = QVariant();
    frmEditCategories second;
    DialogState().CategorySection = 17;
    second.show();
    EXPECT_EQ(second.findChild<QListWidget*>("CatList")->item(0)->text(), QStringLiteral("Food"));
    EXPECT_EQ(DialogState().DialogResult.toInt(), 0);
}

TEST_F(CategoryEditor, ListThatCouldNotBeReadIsNeverSavedOverTheCatalogue)
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1;Work;2"), 14, 0), 0);
    // With the database closed the editor's loading fails. Its list is then empty because of the
    // failure, and saving it would wipe two categories.
    Session().CurrentDatabase.Close();
    Open(QString());
    EXPECT_EQ(list()->count(), 0);
    Click("cmdOK");
    // OK is turned into a cancelled dialog, and the user sees one message for the whole course,
    // not one at loading and another at OK.
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(shell.messages.size(), 1u);
    // The check reads the file, so the database has to be open again.
    OpenCurrentDatabase();
    EXPECT_EQ(Stored(14), QStringLiteral("Home;1;Work;2"));
}
