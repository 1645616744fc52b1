// The address-book window driven headless on a real keyed database: the list and the pane, the
// category filter, adding, editing and deleting through the editor and the questions, the
// administrator's deletes, the keys, the pane's pop-up menu, and the failed load that must not
// leave a contact behind under another key.
#include "ContactViewFixture.h"
#include "calendar/records/AppointmentRecord.h"
#include "contacts/records/ContactStore.h"
#include "contacts/view/frmAddress.h"
#include "shell/controls/AddressBox.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowServices.h"
#include "storage/RandomValues.h"
#include "support/KeyTable.h"
#include "support/Screenshot.h"
#include "support/WindowSystemKeys.h"

#include <QListWidget>
#include <QMenu>
#include <QTextEdit>
#include <QTreeView>

using namespace kv;
using namespace kvtest;

namespace {

class AddressWindow : public ContactViewTest {
protected:
    AddressWindow()
    {
        Session().CurrentUser.Number = 1;
        MainWindowServices().StatusComment = [this](const QString& text) { status = text; };
        UiHooks().PopupMenu = [this](QMenu* menu) { popups << menu->objectName(); };
    }
    ~AddressWindow() override
    {
        window.reset();
        MainWindowServices() = MainWindowServicesValues();
        Session().UserSettings = UserSettingsValues();
    }

    std::int32_t Add(const QString& fileAs, const QString& ids = QString(), bool isPrivate = false)
    {
        Contact c;
        c.Values[ContactField::Owner] = 1;
        c.Values[ContactField::Private] = isPrivate;
        c.Values[ContactField::Spouse] = fileAs + QStringLiteral(" spouse");
        c.FileAs = fileAs;
        c.CategoryIds = ids;
        return Store(c);
    }

    frmAddress& Open()
    {
        window = std::make_unique<frmAddress>();
        window->resize(1200, 700);
        return *window;
    }

    QStringList Rows() const
    {
        QStringList rows;
        const QAbstractItemModel* model = window->List()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            rows << model->index(i, 0).data().toString();
        return rows;
    }
    QString Selected() const
    {
        const auto selected = window->List()->selectionModel()->selectedRows();
        return selected.isEmpty() ? QString() : selected.first().data().toString();
    }
    void ChooseFilter(int id)
    {
        Choose(window->CategoryFilter(), EntryOf(window->CategoryFilter(), id));
    }
    // The list's row of the name; -1 when it lists none.
    int Row(const QString& name) const
    {
        const QAbstractItemModel* model = window->List()->model();
        const auto found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        return found.isEmpty() ? -1 : found.first().row();
    }
    QString Cell(int row, int column) const
    {
        return window->List()->model()->index(row, column).data().toString();
    }
    void ClickRow(const QString& name)
    {
        const int row = Row(name);
        ASSERT_GE(row, 0);
        ProgrammaticChangeGuard quiet;
        window->List()->setCurrentIndex(window->List()->model()->index(row, 0));
        window->ListSelect_ItemClick(row);
    }
    // The editor's script: fill what set does, then OK.
    void EditorScript(std::function<void(frmEditAddress&)> set)
    {
        scripts.push_back([set](QDialog& dialog) {
            auto& editor = static_cast<frmEditAddress&>(dialog);
            set(editor);
            editor.cmdOK_Click();
        });
    }

    std::unique_ptr<frmAddress> window;
    QString status;
    QStringList popups;
};

TEST_F(AddressWindow, ListsTheFilterAndShowsTheFirstContact)
{
    Add(QStringLiteral("Carter"), QStringLiteral("3"));
    Add(QStringLiteral("Adams"));
    Add(QStringLiteral("Baker"), QStringLiteral("5 3"));
    Add(QStringLiteral("Hidden"), QStringLiteral("3"), true);
    Session().ShowPrivate = false;
    Open();

    EXPECT_EQ(Rows(), (QStringList{"Adams", "Baker", "Carter"}));
    EXPECT_EQ(Selected(), QStringLiteral("Adams"));
    EXPECT_EQ(window->NameLine()->text(), QStringLiteral(" Adams"));
    EXPECT_TRUE(window->Pane()->toPlainText().startsWith(QStringLiteral("Spouse:\tAdams spouse")));
    EXPECT_EQ(status, QStringLiteral("3 contacts in <<  All  >>"));

    ChooseFilter(3);
    EXPECT_EQ(Rows(), (QStringList{"Baker", "Carter"}));
    EXPECT_EQ(Selected(), QStringLiteral("Baker"));
    EXPECT_EQ(Session().UserSettings.ContactCategory, 3);
    EXPECT_TRUE(
        window->Pane()->toPlainText().endsWith(QStringLiteral("Category: Friends, Family")));

    ChooseFilter(0);
    EXPECT_EQ(Rows(), QStringList{"Adams"});
    EXPECT_TRUE(status.startsWith(QStringLiteral("1 contact in <"))) << status.toStdString();
    ChooseFilter(7);
    EXPECT_EQ(Rows(), QStringList());
    EXPECT_EQ(status, QStringLiteral("0 contacts in <Work>"));
    EXPECT_FALSE(Child<QWidget>(*window, "cmdEdit")->isEnabled());
    EXPECT_FALSE(window->Pane()->isVisibleTo(window.get()));

    // The filter is kept for the next load when the user lists the category used last.
    window.reset();
    Session().UserSettings.CatShow = 1;
    Open();
    EXPECT_EQ(GetSelectedCategoryId(window->CategoryFilter()), 7);
}

TEST_F(AddressWindow, AddEditAndDeleteAreBackAfterARestart)
{
    Add(QStringLiteral("Adams"), QStringLiteral("3"));
    Open();
    ChooseFilter(3);

    EditorScript([](frmEditAddress& e) {
        Box(e, "ctlFirstName")->setText(QStringLiteral("Zoe"));
        Box(e, "ctlLastName")->setText(QStringLiteral("Young"));
        Box(e, "ctlCom_4")->setText(QStringLiteral("zoe@example.org"));
    });
    QTest::keyClick(window->List(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(Rows(), (QStringList{"Adams", "Young, Zoe"}));
    EXPECT_EQ(Selected(), QStringLiteral("Young, Zoe"));
    EXPECT_EQ(Cell(Row(QStringLiteral("Young, Zoe")), 1),
              QStringLiteral("zoe@example.org  [E-Mail]"));

    // An edit that moves the contact to another category switches the filter to it.
    EditorScript([](frmEditAddress& e) {
        Box(e, "ctlSpouse")->setText(QStringLiteral("Yan"));
        Child<QLineEdit>(e, "ctlCategories")->setText(QStringLiteral("5"));
    });
    window->cmdEdit_Click();
    EXPECT_EQ(GetSelectedCategoryId(window->CategoryFilter()), 5);
    EXPECT_EQ(Rows(), QStringList{"Young, Zoe"});
    EXPECT_TRUE(window->Pane()->toPlainText().contains(QStringLiteral("Spouse:\tYan")));

    // Delete asks with the name; Cancel keeps the contact.
    ChooseFilter(-1);
    ClickRow(QStringLiteral("Adams"));
    shell.answers = {MessageAnswer::Cancel};
    window->cmdDelete_Click();
    EXPECT_EQ(Rows().size(), 2);
    shell.answers = {MessageAnswer::Ok};
    window->cmdDelete_Click();
    EXPECT_EQ(Messages().last(),
              QStringLiteral("Confirm deletion of this contact?\r\n\r\n   Adams"));
    EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::Cancel);
    EXPECT_EQ(shell.messages.back().icon, MessageIcon::Exclamation);
    EXPECT_EQ(Rows(), QStringList{"Young, Zoe"});
    EXPECT_EQ(Selected(), QStringLiteral("Young, Zoe"));

    // A restart: the cache is gone and the file opened anew.
    window.reset();
    WipeRecordCache();
    Session().CurrentDatabase.Close();
    OpenCurrentDatabase();
    Open();
    ChooseFilter(-1);
    EXPECT_EQ(Rows(), QStringList{"Young, Zoe"});
    EXPECT_TRUE(window->Pane()->toPlainText().contains(QStringLiteral("Spouse:\tYan")));
    EXPECT_TRUE(window->Pane()->toPlainText().contains(QStringLiteral("zoe@example.org")));
}

// Ctrl+N and a name typed straight after it, as a keyboard sends them (support/
// WindowSystemKeys.h): the keys typed while the editor opens reach its first box, in order. The
// editor opens in its own modal loop, as in the program.
TEST_F(AddressWindow, ANameTypedWhileTheEditorOpensReachesIt)
{
#ifndef KELVANE_QT_WINDOW_EVENTS
    GTEST_SKIP() << "this build does not reach the window system's queue";
#else
    MainWindowSlots().ShowModal = nullptr;
    Open();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->List()->setFocus();
    const QString typed = QStringLiteral("J\u00FCrgen");

    TypedEditorWatch<frmEditAddress> watch(
        typed.size(), [](frmEditAddress& editor) { return Box(editor, "ctlFirstName")->text(); });
    QueueKey(Qt::Key_N, Qt::ControlModifier, QString(QChar(14)));
    for (const QChar c : typed)
        QueueCharacter(c);
    EXPECT_TRUE(watch.Ended());
    ASSERT_EQ(watch.Seen(), typed);
    EXPECT_EQ(Rows(), QStringList{typed});
#endif
}

TEST_F(AddressWindow, AFailedLoadLeavesNoContactToWriteUnderAnotherKey)
{
    const std::int32_t adams = Add(QStringLiteral("Adams"));
    const std::int32_t baker = Add(QStringLiteral("Baker"));
    Open();
    ASSERT_EQ(window->CurrentContactKey(), adams);
    Session().CurrentDatabase.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                                      {DbValue(RandomByteString(40)), DbValue(baker)});

    ClickRow(QStringLiteral("Baker"));
    EXPECT_EQ(Messages().last(), QStringLiteral("No record found"));
    EXPECT_EQ(window->CurrentContactKey(), 0);
    // Edit opens no editor (no script is queued) and writes nothing.
    window->cmdEdit_Click();
    EXPECT_EQ(Messages().count(QStringLiteral("No record found")), 2);
    EXPECT_EQ(Stored(adams).Values[ContactField::Spouse], QVariant(QStringLiteral("Adams spouse")));
}

TEST_F(AddressWindow, EditThatHidesTheContactRefillsTheList)
{
    Add(QStringLiteral("Adams"));
    Add(QStringLiteral("Baker"));
    Session().ShowPrivate = false;
    Open();
    ClickRow(QStringLiteral("Baker"));
    EditorScript([](frmEditAddress& e) { Child<QCheckBox>(e, "ctlPrivate")->setChecked(true); });
    QTest::keyClick(window->List(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Rows(), QStringList{"Adams"});
    EXPECT_EQ(Selected(), QStringLiteral("Adams"));
}

// The birthday and anniversary a save changed go into the calendar with the contact, as the
// user's settings ask; an edit that leaves the dates alone adds no row.
TEST_F(AddressWindow, SavingADateTheUserChangedAddsItsCalendarRow)
{
    const auto subjects = [] {
        QStringList found;
        Database& db = Session().CurrentDatabase;
        std::vector<std::int32_t> keys;
        for (Recordset rs = db.OpenRecordset(
                 QStringLiteral("SELECT fPK FROM tt WHERE fSec=12 ORDER BY fPK"), dbOpenSnapshot);
             !rs.Eof(); rs.MoveNext())
            keys.push_back(static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger()));
        for (const std::int32_t key : keys) {
            AppointmentRecord read;
            EXPECT_EQ(LoadAppointment(db, key, read), AppointmentLoad::Loaded);
            found << read.Subject + (read.Private ? QStringLiteral(" private") : QString());
        }
        found.sort();
        return found;
    };
    Session().UserSettings.Birthday2Calendar = true;
    Session().UserSettings.Anniversary2Calendar = false;
    Open();
    EditorScript([](frmEditAddress& e) {
        Box(e, "ctlFirstName")->setText(QStringLiteral("Zoe"));
        Box(e, "ctlLastName")->setText(QStringLiteral("Young"));
        Box(e, "ctlBirthday")->setText(QStringLiteral("3/14/1990"));
        Box(e, "ctlAnniversary")->setText(QStringLiteral("6/1/2015"));
        Child<QCheckBox>(e, "ctlPrivate")->setChecked(true);
    });
    window->cmdAdd_Click();
    EXPECT_EQ(Rows(), QStringList{"Young, Zoe"});
    EXPECT_EQ(subjects(), QStringList{"Young, Zoe (Birthday) private"});

    EditorScript([](frmEditAddress& e) { Box(e, "ctlSpouse")->setText(QStringLiteral("Yan")); });
    window->cmdEdit_Click();
    EXPECT_EQ(subjects().size(), 1);

    Session().UserSettings.Anniversary2Calendar = true;
    EditorScript([](frmEditAddress& e) {
        Box(e, "ctlAnniversary")->setText(QStringLiteral("6/2/2015"));
        Child<QCheckBox>(e, "ctlPrivate")->setChecked(false);
    });
    window->cmdEdit_Click();
    EXPECT_EQ(subjects(),
              (QStringList{"Young, Zoe (Anniversary)", "Young, Zoe (Birthday) private"}));
}

TEST_F(AddressWindow, DeletingAllOrACategoryIsForTheAdministrator)
{
    Add(QStringLiteral("Adams"), QStringLiteral("3"));
    Add(QStringLiteral("Baker"), QStringLiteral("5 3"));
    Add(QStringLiteral("Carter"), QStringLiteral("5"));
    Session().CurrentUser.IsAdministrator = false;
    Open();
    window->mnuAddressDeleteAll(false);
    EXPECT_EQ(Messages().last(), QStringLiteral("Procedure Allowed Only to Administrator"));
    EXPECT_EQ(Rows().size(), 3);

    Session().CurrentUser.IsAdministrator = true;
    ChooseFilter(3);
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Cancel};
    window->mnuAddressDeleteAll(true);
    EXPECT_EQ(ListContacts(Session().CurrentDatabase, -1, true).size(), 3u);
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    window->mnuAddressDeleteAll(true);
    // Both questions name the category and how many contacts go; Cancel is their default.
    const QString family = QStringLiteral("\r\n\r\n   2 contacts in the category Family");
    EXPECT_EQ(Messages().mid(Messages().size() - 2),
              (QStringList{"Confirm deletion of ALL records in this CATEGORY!" + family,
                           "Are you sure?" + family}));
    for (std::size_t i = shell.defaultButtons.size() - 2; i < shell.defaultButtons.size(); ++i)
        EXPECT_EQ(shell.defaultButtons[i].second, MessageAnswer::Cancel);
    EXPECT_EQ(Rows(), QStringList{"Carter"});

    // "All in Category" under the All entry deletes everything and the category lists.
    ChooseFilter(-1);
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    window->mnuAddressDeleteAll(true);
    const QString every = QStringLiteral("\r\n\r\n   1 contact of every category");
    EXPECT_EQ(Messages().mid(Messages().size() - 2),
              (QStringList{"Confirm deletion of ALL records!" + every, "Are you sure?" + every}));
    EXPECT_EQ(Rows(), QStringList());
    EXPECT_EQ(window->CategoryFilter()->count(), 2); // All and Unfiled
    EXPECT_TRUE(window->NameLine()->text().isEmpty());
}

TEST_F(AddressWindow, ThePaneOffersMailForAnAddressUnderThePointer)
{
    QWidget owner;
    MainWindowServices().AddressBoxMenu = BuildAddressBoxMenu(&owner);
    Contact c;
    c.Values[ContactField::Owner] = 1;
    c.Values[ContactField::Email1Address] = QStringLiteral("ann@example.org");
    c.FileAs = QStringLiteral("Ann");
    Store(c);
    Open();
    window->show();
    QCoreApplication::processEvents();
    QTextEdit* pane = window->Pane();
    const int at = static_cast<int>(pane->toPlainText().indexOf(QStringLiteral("ann@")) + 2);
    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(at);
    pane->setTextCursor(cursor);
    window->showContact_MouseDown(pane->viewport()->mapTo(pane, pane->cursorRect(cursor).center()));
    EXPECT_EQ(popups, QStringList{"mnuAddressBoxRC"});
    EXPECT_EQ(DialogState().DialogResult.toString(), QStringLiteral("ann@example.org"));
}

} // namespace

namespace {

// The pane names every category of a contact just saved, also one made in the editor itself,
// without the contact being selected again.
TEST_F(AddressWindow, ThePaneNamesTheCategoriesOfAContactJustSaved)
{
    Add(QStringLiteral("Adams"), QStringLiteral("3"));
    Open();
    EditorScript([](frmEditAddress& e) {
        Box(e, "ctlSpouse")->setText(QStringLiteral("Ann"));
        Child<QLineEdit>(e, "ctlCategories")->setText(QStringLiteral("3 5"));
    });
    window->cmdEdit_Click();
    EXPECT_TRUE(window->Pane()->toPlainText().endsWith(QStringLiteral("Category: Family, Friends")))
        << window->Pane()->toPlainText().toStdString();

    EditorScript([](frmEditAddress& e) {
        Box(e, "ctlFirstName")->setText(QStringLiteral("Zoe"));
        Box(e, "ctlLastName")->setText(QStringLiteral("Young"));
        Child<QLineEdit>(e, "ctlCategories")->setText(QStringLiteral("7 5"));
    });
    window->cmdAdd_Click();
    EXPECT_EQ(Selected(), QStringLiteral("Young, Zoe"));
    EXPECT_TRUE(window->Pane()->toPlainText().endsWith(QStringLiteral("Category: Work, Friends")));

    // A category made with "..." in the editor and added to the contact.
    inputAnswer = QStringLiteral("Club");
    shell.answers = {MessageAnswer::Yes};
    scripts.push_back([this](QDialog& dialog) {
        auto& e = static_cast<frmEditAddress&>(dialog);
        scripts.push_front([](QDialog& categories) {
            categories.show();
            Click(categories, "cmdNew");
            Click(categories, "cmdOK");
        });
        e.cmdEditCat_Click();
        e.cmdOK_Click();
    });
    window->cmdEdit_Click();
    EXPECT_TRUE(
        window->Pane()->toPlainText().endsWith(QStringLiteral("Category: Work, Friends, Club")))
        << window->Pane()->toPlainText().toStdString();
    window->resize(1600, 1000);
    window->show();
    SaveScreenshot(*window, QStringLiteral("frmAddress-categories"));
}

// A name with characters the stored form has no place for: OK names them and the user goes
// back or stores them as "?"; the list shows what a restart shows, and Find matches the name as
// typed.
TEST_F(AddressWindow, CharactersThatCannotBeStoredAreNamedBeforeTheSave)
{
    Open();
    const auto typeName = [](frmEditAddress& e) {
        Box(e, "ctlLastName")->setText(QStringLiteral("Dvořák"));
        Box(e, "ctlCompanyName")->setText(QStringLiteral("Łódź Café SA"));
    };
    // Go back: the dialog stays open and nothing is stored; leaving it then discards the name.
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    scripts.push_back([&](QDialog& dialog) {
        auto& e = static_cast<frmEditAddress&>(dialog);
        typeName(e);
        e.cmdOK_Click();
        EXPECT_TRUE(e.result() != QDialog::Accepted);
        EXPECT_EQ(Box(e, "ctlLastName")->text(), QStringLiteral("Dvořák"));
        EXPECT_EQ(Messages().last(), QStringLiteral("These characters cannot be stored: ř  Ł  ź\r\n"
                                                    "\r\nStore each of them as \"?\"? No goes back "
                                                    "to the text."));
        EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::No);
        e.reject();
    });
    window->cmdAdd_Click();
    EXPECT_EQ(Rows(), QStringList());

    shell.answers = {MessageAnswer::Yes};
    EditorScript(typeName);
    window->cmdAdd_Click();
    EXPECT_EQ(Rows(), QStringList{"Dvo?ák"});
    EXPECT_TRUE(window->Pane()->toPlainText().startsWith(QStringLiteral("?ód? Café SA")));

    window.reset();
    WipeRecordCache();
    Session().CurrentDatabase.Close();
    OpenCurrentDatabase();
    Open();
    EXPECT_EQ(Rows(), QStringList{"Dvo?ák"});
    window->resize(1600, 1000);
    window->show();
    SaveScreenshot(*window, QStringLiteral("frmAddress-after-restart"));
}

// The import's end leaves the status line with the count of the contacts listed, as every
// other refill does. The import stands in for the real ones: it holds the window busy, stores a
// contact, asks for the refill, and its end clears the status line as theirs does.
TEST_F(AddressWindow, TheContactCountStaysAfterAnImport)
{
    Add(QStringLiteral("Adams"));
    Open();
    QWidget* busyWindow = nullptr;
    window->RunImport([&](QWidget* importWindow, const std::function<void()>& reload) {
        busyWindow = importWindow;
        SetBusy(importWindow, true);
        Add(QStringLiteral("Baker"));
        reload();
        SetBusy(importWindow, false);
    });
    EXPECT_EQ(busyWindow, window.get());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_EQ(status, QStringLiteral("2 contacts in <<  All  >>"));
    window->resize(1600, 1000);
    window->show();
    SaveScreenshot(*window, QStringLiteral("frmAddress-after-import"));
}

} // namespace

TEST_F(AddressWindow, NoKeyComesBackToTheControlsWhoseKeysTheWindowTakes)
{
    Add(QStringLiteral("Adams"));
    frmAddress& w = Open();
    w.show();
    // The window takes Ctrl+N, Ctrl+E and Ctrl+D from its controls and opens the list of the
    // category filter on any key; every other key goes on as usual.
    for (QWidget* control :
         {static_cast<QWidget*>(w.CategoryFilter()), static_cast<QWidget*>(w.List())}) {
        ExpectEachKeyArrivesOnce(control, control->objectName().toLatin1().constData(),
                                 [&w, this](QWidget* target) {
                                     // Enter or F2 on the list opens the editor.
                                     if (scripts.empty())
                                         scripts.push_back([](QDialog& d) { d.reject(); });
                                     w.CategoryFilter()->hidePopup();
                                     target->setFocus();
                                     return target;
                                 });
    }
    scripts.clear();
    // Ctrl+E is handed from the list to the window once: one editor, left with Esc.
    ClickRow(QStringLiteral("Adams"));
    int editors = 0;
    scripts.push_back([&editors](QDialog& dialog) {
        ++editors;
        dialog.reject();
    });
    KeyDeliveryCounter counter(w.List());
    QTest::keyClick(w.List(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(editors, 1);
    EXPECT_LE(counter.presses, 1);
}

// The status line's count follows every change of the list: an add, a single delete (down to
// none left under a filter) and the delete of all.
TEST_F(AddressWindow, TheContactCountFollowsEveryChange)
{
    Add(QStringLiteral("Adams"), QStringLiteral("3"));
    Add(QStringLiteral("Baker"), QStringLiteral("5 3"));
    Open();
    EXPECT_EQ(status, QStringLiteral("2 contacts in <<  All  >>"));

    EditorScript([](frmEditAddress& e) {
        Box(e, "ctlFirstName")->setText(QStringLiteral("Zoe"));
        Box(e, "ctlLastName")->setText(QStringLiteral("Young"));
    });
    window->cmdAdd_Click();
    EXPECT_EQ(status, QStringLiteral("3 contacts in <<  All  >>"));

    ClickRow(QStringLiteral("Adams"));
    shell.answers = {MessageAnswer::Ok};
    window->cmdDelete_Click();
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_EQ(status, QStringLiteral("2 contacts in <<  All  >>"));

    // Under a category's filter the count names what is listed.
    ChooseFilter(5);
    EXPECT_EQ(status, QStringLiteral("1 contact in <Friends>"));
    ClickRow(QStringLiteral("Baker"));
    shell.answers = {MessageAnswer::Ok};
    window->cmdDelete_Click();
    EXPECT_EQ(Rows(), QStringList());
    EXPECT_EQ(status, QStringLiteral("0 contacts in <Friends>"));

    ChooseFilter(-1);
    EXPECT_EQ(status, QStringLiteral("1 contact in <<  All  >>"));
    Session().CurrentUser.IsAdministrator = true;
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    window->mnuAddressDeleteAll(false);
    EXPECT_EQ(Rows(), QStringList());
    EXPECT_EQ(status, QStringLiteral("0 contacts in <<  All  >>"));
}

// A category renamed in the editor while the list is filtered on it: the list stays, and the
// count names the category by its new name.
TEST_F(AddressWindow, TheCountNamesACategoryRenamedInTheEditor)
{
    Add(QStringLiteral("Adams"), QStringLiteral("3"));
    Add(QStringLiteral("Baker"), QStringLiteral("5 3"));
    Open();
    ChooseFilter(3);
    EXPECT_EQ(status, QStringLiteral("2 contacts in <Family>"));
    inputAnswer = QStringLiteral("Kin");
    scripts.push_back([](QDialog& dialog) {
        dialog.show(); // the editor reads the catalogue as it is shown
        auto* entries = dialog.findChild<QListWidget*>(QStringLiteral("CatList"));
        const auto found = entries->findItems(QStringLiteral("Family"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        entries->setCurrentItem(found.front());
        Click(dialog, "cmdRename");
        Click(dialog, "cmdOK");
    });
    window->cmdEditCat_Click();
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(Rows(), (QStringList{"Adams", "Baker"}));
    EXPECT_EQ(status, QStringLiteral("2 contacts in <Kin>"));
}

// The keyboard moves through the list as clicks do: the arrow keys and a typed letter (the
// first name starting with it) each load and show the contact of the row they reach; a click
// on a row does the same, and the pop-up menu's row becomes the current one.
TEST_F(AddressWindow, KeysAndClicksOnTheListLoadTheirRowsContact)
{
    const std::int32_t adams = Add(QStringLiteral("Adams"));
    const std::int32_t baker = Add(QStringLiteral("Baker"));
    const std::int32_t carter = Add(QStringLiteral("Carter"));
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ChooseFilter(-1);
    ASSERT_EQ(Rows(), (QStringList{"Adams", "Baker", "Carter"}));
    EXPECT_EQ(window->CurrentContactKey(), adams);
    window->List()->setFocus();

    struct Step {
        std::function<void()> act;
        std::int32_t key;
        const char* name;
    };
    QTreeView* list = window->List();
    const auto rowCenter = [list](int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    };
    const Step steps[] = {
        {[list] { QTest::keyClick(list, Qt::Key_Down); }, baker, "Baker"},
        {[list] { QTest::keyClick(list, Qt::Key_End); }, carter, "Carter"},
        {[list] { QTest::keyClick(list, Qt::Key_Up); }, baker, "Baker"},
        {[list] { QTest::keyClicks(list, QStringLiteral("a")); }, adams, "Adams"},
        {[&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(2)); }, carter,
         "Carter"},
        {[&] { window->ListSelect_MouseDown(rowCenter(1)); }, baker, "Baker"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(window->CurrentContactKey(), step.key) << step.name;
        EXPECT_EQ(Selected(), QString::fromLatin1(step.name));
        EXPECT_EQ(window->NameLine()->text(), QLatin1Char(' ') + QString::fromLatin1(step.name));
        EXPECT_TRUE(window->Pane()->toPlainText().contains(QString::fromLatin1(step.name) +
                                                           QStringLiteral(" spouse")))
            << step.name;
    }
}
