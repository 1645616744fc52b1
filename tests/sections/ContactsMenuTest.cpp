// The Contacts menu's import from the other mail program and its tab-delimited export, in the
// main window with the address book's module and the imports plugged into it.
#include "contacts/view/ContactViewFixture.h"
#include "contacts/view/ContactsModule.h"
#include "exchange/AddressExport.h"
#include "exchange/FakeOutlook.h"
#include "exchange/view/ExchangeModule.h"
#include "exchange/view/OutlookImportView.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/window/SectionModule.h"
#include "shell/window/frmMDI.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTreeView>

using namespace kv;
using namespace kvtest;

namespace {

// Drives the Contacts menu end to end: a main window is built around a contacts module, a fake
// mail program stands behind the import, and scripted answers replace the user's dialogs. Each
// test fills the fake or stores a contact, triggers a menu entry by its object name, then reads
// the result from the contact list, the controls or the exported file. The constructor installs
// the fake and registers the modules before it creates and loads the window, and the destructor
// undoes this with the window going first.
class ContactsMenu : public ContactViewTest {
protected:
    ContactsMenu()
    {
        Session().CurrentUser.Number = 1;
        // Only a raw pointer is handed over; the fixture's shared_ptr keeps the fake alive, and
        // the destructor body clears the pointer before that member is destroyed.
        SetOutlookAutomation(outlook.get());
        RegisterSectionModule(module);
        RegisterSectionAddOn(std::make_shared<ExchangeModule>());
        main = std::make_unique<frmMDI>(QStringLiteral("11"),
                                        folder.file(QStringLiteral("instance.lock")));
        EXPECT_TRUE(main->MDIForm_Load());
        main->optSection_ButtonClick(ContactSectionCode);
    }
    ~ContactsMenu() override
    {
        main.reset();
        SetOutlookAutomation(nullptr);
        ClearSectionModules();
        // Settings reached through Session() outlive this fixture, so they go back to defaults for
        // the next test.
        Session().UserSettings = UserSettingsValues();
    }

    void Trigger(const char* entry)
    {
        auto* action = main->findChild<QAction*>(QLatin1String(entry));
        // A failed ASSERT leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_NE(action, nullptr) << entry;
        action->trigger();
    }
    QStringList Rows() const
    {
        QStringList rows;
        const QAbstractItemModel* model = module->Window()->List()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            rows << model->index(i, 0).data().toString();
        return rows;
    }
    // A file that is missing or cannot be opened gives the same empty array as an empty file, so
    // compare the result with non-empty bytes.
    static QByteArray FileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<FakeOutlook> outlook = std::make_shared<FakeOutlook>();
    std::shared_ptr<ContactsModule> module = std::make_shared<ContactsModule>();
    std::unique_ptr<frmMDI> main;
};

} // namespace

TEST_F(ContactsMenu, ImportedContactsAndTheirNewCategoryShowInTheWindow)
{
    ASSERT_NE(module->Window(), nullptr);
    EXPECT_EQ(Rows(), QStringList());
    outlook->contacts->Add(OutlookItemClass::Contact)
        ->Set("FirstName", QStringLiteral("Ann"))
        .Set("LastName", QStringLiteral("Smith"))
        .Set("FileAs", QStringLiteral("Smith, Ann"))
        .Set("Categories", QStringLiteral("Work;Travel"));
    // One contact lies in a nested folder, so the import must descend to reach both: 1 at the top
    // plus 1 below gives 2 rows.
    auto subfolder = std::make_shared<FakeFolder>();
    subfolder->Add(OutlookItemClass::Contact)->Set("FileAs", QStringLiteral("Baker"));
    outlook->contacts->folders.push_back(subfolder);

    shell.answers = {MessageAnswer::Ok}; // "2 records found. Start importing?"
    Trigger("mnuAddressImportOutlook");

    // Baker was added last but is expected first, so this checks the list's sorting as well as the
    // import.
    EXPECT_EQ(Rows(), (QStringList{"Baker", "Smith, Ann"}));
    QComboBox* filter = module->Window()->CategoryFilter();
    // findText matches the whole entry and gives -1 when there is none, so "Work;Travel" taken
    // over as a single category would fail here.
    EXPECT_GE(filter->findText(QStringLiteral("Travel")), 0);
    EXPECT_TRUE(module->Window()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ContactsMenu, AfterAnImportIntoAnEmptyBookTheSelectedContactCanBeEditedAndDeleted)
{
    // QMenu is tested before QWidget because it is one too, and its entry's state lives in
    // menuAction(). An unknown name fails the EXPECT and then yields false.
    const auto enabled = [this](const char* name) {
        QObject* control = main->findChild<QObject*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        if (auto* menu = qobject_cast<QMenu*>(control))
            return menu->menuAction()->isEnabled();
        if (auto* widget = qobject_cast<QWidget*>(control))
            return widget->isEnabled();
        auto* action = qobject_cast<QAction*>(control);
        return action && action->isEnabled();
    };
    // An empty address book: nothing to edit or delete.
    for (const char* name : {"cmdEdit", "cmdDelete", "mnuAddressEdit", "mnuAddressDelete"})
        EXPECT_FALSE(enabled(name)) << name;

    outlook->contacts->Add(OutlookItemClass::Contact)
        ->Set("FileAs", QStringLiteral("Zahnärztin Weiß"));
    outlook->contacts->Add(OutlookItemClass::Contact)
        ->Set("FileAs", QStringLiteral("Győri rendelő"));
    shell.answers = {MessageAnswer::Ok};
    Trigger("mnuAddressImportOutlook");

    ASSERT_EQ(Rows().size(), 2);
    // With no current entry the row would be -1, so 0 shows that the import itself selected a
    // contact; the test never clicks the list.
    EXPECT_EQ(module->Window()->List()->currentIndex().row(), 0) << "the first contact is shown";
    for (const char* name :
         {"cmdAdd", "cmdEdit", "cmdDelete", "mnuAddressAdd", "mnuAddressEdit", "mnuAddressDelete"})
        EXPECT_TRUE(enabled(name)) << name;
}

TEST_F(ContactsMenu, ExportWritesTheAddressBookAndReportsAFailedWrite)
{
    Contact ann;
    // Matches the current user's number set in the fixture's constructor.
    ann.Values[ContactField::Owner] = 1;
    ann.Values[ContactField::FirstName] = QStringLiteral("Ann");
    ann.Values[ContactField::LastName] = QStringLiteral("Smith");
    ann.FileAs = QStringLiteral("Smith, Ann");
    Store(ann);

    const QString path = folder.file(QString::fromLatin1(AddressExportFileName));
    shell.fileAnswer = path;
    Trigger("mnuAddressExportTab");
    ASSERT_EQ(shell.fileDialogs.size(), 1u);
    // ASSERT rather than EXPECT, since messages[0] is read next and must exist.
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, QStringLiteral("The address book was exported to:\n") +
                                          QDir::toNativeSeparators(path));
    // Cleared so that the count of 1 after the second export covers that export's message alone.
    shell.messages.clear();
    // Built with the program's own header and line functions, so this pins the file to one header
    // followed by one record, not the column layout.
    const QByteArray expected = AddressExportHeader() + AddressExportLine(ann.Values);
    EXPECT_EQ(FileBytes(path), expected);

    // A path no file can be made at: the failure is said and nothing is written.
    const QString unwritable = path + QStringLiteral("/out.txt");
    // The first export made path a regular file, so it cannot also act as the directory holding
    // out.txt.
    shell.fileAnswer = unwritable;
    Trigger("mnuAddressExportTab");
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.startsWith(QStringLiteral("The file could not be written")));
    EXPECT_TRUE(shell.messages[0].text.contains(unwritable));
    // The earlier export must survive the failed one byte for byte.
    EXPECT_EQ(FileBytes(path), expected);
    EXPECT_TRUE(module->Window()->isEnabled());
}
