// The search across sections over every section of the program: a record saved through its
// section's own record code is found by a word of its texts and not by a word that is no text of
// it, its row shows the section's item and detail, and Go To shows it in the section's window.
#include "SectionSamples.h"
#include "storage/KeyedDatabaseFixture.h"

using namespace kv;

namespace {

using namespace kvtest::samples;

class SectionSearch : public kvtest::KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DialogState() = DialogStateValues();
        NewFile();
        kvtest::OpenCurrentDatabase();
        WipeRecordCache();
        Session().ShowPrivate = true;
        Session().CurrentUser.Number = kUser;
        Session().UserSettings.CalView = CalendarView::Week;
        Session().UserSettings.DiaryShow = 1;
        AddSampleCategories();
        MainWindowSlots().ShowModal = [this](QDialog& dialog) { return modals.Run(dialog); };
        UiHooks().ShowMessage = [this](const QString& text) { messages << text; };
    }
    void TearDown() override
    {
        main.reset();
        ClearSectionModules();
        MainWindowSlots() = MainWindowSlotTable();
        UiHooks() = DefaultUiHooks();
        DialogState() = DialogStateValues();
        WipeRecordCache();
        QLocale::setDefault(QLocale::c());
    }

    void Start()
    {
        ClearSectionModules();
        RegisterProgramSections();
        main = std::make_unique<frmMDI>(QStringLiteral("0"),
                                        folder.file(QStringLiteral("instance.lock")));
        ASSERT_TRUE(main->MDIForm_Load());
        InstallFind();
        // The calendar lays itself out only in a shown main window of a workable size.
        main->resize(1280, 900);
        main->show();
    }

    // Searches the one section's box for the text; the rows as "Section|Item|Spec". With goTo
    // the first row's hit is opened.
    QStringList Find(int code, const QString& text, bool goTo = false)
    {
        const auto choose = [code](QDialog& dialog) {
            Child<QAbstractButton>(dialog, "cmdDeselect")->click();
            const QByteArray box = "PinApp_" + QByteArray::number(code - 11);
            Child<QCheckBox>(dialog, box.constData())->setChecked(true);
        };
        return FindRows(*main, modals, choose, text, goTo);
    }

    std::unique_ptr<frmMDI> main;
    ModalScripts modals;
    QStringList messages;
};

} // namespace

TEST_F(SectionSearch, EachSectionFindsItsRecordByItsTextsAndShowsItsHit)
{
    const std::vector<SearchCase> cases = SampleCases();
    std::vector<std::int32_t> keys;
    for (const SearchCase& c : cases)
        keys.push_back(c.add());
    Start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SearchCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.code, c.notFound), QStringList());
        EXPECT_EQ(Find(c.code, c.found, true), QStringList{c.row});
        EXPECT_EQ(Session().CurrentSection, c.code);
        c.shown(keys[i]);
    }
    EXPECT_EQ(messages, QStringList());
}

TEST_F(SectionSearch, ATasksDetailIsItsStateOrItsDueDay)
{
    AddTask(true, true);
    AddTask(false, true);
    TaskRecord open;
    open.Subject = QStringLiteral("Call the booth maker");
    ASSERT_EQ(SaveTask(Session().CurrentDatabase, open, kUser).Message, 0);
    // A task without text is listed with its section only.
    TaskRecord blank;
    blank.Note = QStringLiteral("booth without a title");
    ASSERT_EQ(SaveTask(Session().CurrentDatabase, blank, kUser).Message, 0);
    Start();
    QStringList rows = Find(TaskSectionCode, QStringLiteral("booth"));
    rows.sort(); // rows come in the order of their keys, which are random
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Tasks|Call the booth maker|"),
                                 QStringLiteral("Tasks|Pay rent|Due 6/1/24"),
                                 QStringLiteral("Tasks|Renew passport|Completed"),
                                 QStringLiteral("Tasks||")}));
}

TEST_F(SectionSearch, TheDiaryListsTheUsersOwnDaysOnly)
{
    AddDiaryEntry();
    ASSERT_EQ(SaveDiaryEntry(Session().CurrentDatabase, -1, kUser + 1, QDate(2024, 3, 8),
                             QStringLiteral("Another lighthouse"))
                  .Message,
              0);
    Start();
    EXPECT_EQ(Find(DiarySectionCode, QStringLiteral("lighthouse")),
              QStringList{QStringLiteral("Diary|3/7/24|")});
}

TEST_F(SectionSearch, AContactSavedAfterASearchIsFoundByItsTexts)
{
    AddContact();
    Start();
    ASSERT_EQ(Find(ContactSectionCode, QStringLiteral("oakes")).size(), 1);
    // The cache is current now: the next contact reaches it through its writer, not a new read.
    Contact c;
    c.Values[ContactField::Owner] = kUser;
    c.Values[ContactField::HomeAddressCity] = QStringLiteral("Oakesbury");
    c.FileAs = QStringLiteral("Zeller, Bo");
    ASSERT_EQ(SaveContact(Session().CurrentDatabase, c, &CheckEmailPattern), 0);
    QStringList rows = Find(ContactSectionCode, QStringLiteral("oakes"));
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Contacts|Quill, Ada|555 0199  [Work]"),
                                 QStringLiteral("Contacts|Zeller, Bo|")}));
}
