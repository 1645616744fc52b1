// The search across sections over every section of the program: a record saved through its
// section's own record code is found by a word of its texts and not by a word that is no text of
// it, its row shows the section's item and detail, and Go To shows it in the section's window.
#include "budget/view/BudgetModule.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/DiaryRecord.h"
#include "calendar/view/CalendarModule.h"
#include "calendar/view/DiaryModule.h"
#include "contacts/records/ContactRecord.h"
#include "contacts/view/ContactsModule.h"
#include "notes/records/ConfidentialKinds.h"
#include "notes/records/ConfidentialRecord.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/TaskRecord.h"
#include "notes/view/ConfidentialModule.h"
#include "notes/view/MemoModule.h"
#include "notes/view/TaskModule.h"
#include "platform/DateTime.h"
#include "records/RecordCache.h"
#include "sections/ProgramSections.h"
#include "shell/AddressText.h"
#include "shell/DialogState.h"
#include "shell/ListHelpers.h"
#include "shell/MainWindowSlots.h"
#include "shell/SectionModule.h"
#include "shell/UiHooks.h"
#include "shell/frmFind.h"
#include "shell/frmMDI.h"
#include "storage/Categories.h"
#include "storage/DateUnits.h"
#include "storage/Encodings.h"
#include "storage/KeyedDatabaseFixture.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <functional>

using namespace kv;

namespace {

constexpr std::uint8_t kUser = 1;

template <class T> T* Child(QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

std::int32_t Minutes(const QDateTime& at)
{
    return DateToMinutes(QVariant(at)).value();
}

class SectionSearch : public kvtest::KeyedDatabaseTest {
public:
    template <class Module> Module& SectionOf(int code)
    {
        auto* module = dynamic_cast<Module*>(FindSectionModule(code));
        EXPECT_NE(module, nullptr);
        return *module;
    }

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
        ASSERT_EQ(SaveCategory(QStringLiteral("Family;3"), ContactSectionCode, 0), 0);
        ASSERT_EQ(SaveCategory(QStringLiteral("Herbs;5"), MemoSectionCode, 0), 0);
        ASSERT_EQ(SaveCategory(QStringLiteral("Errands;7"), TaskSectionCode, 0), 0);
        MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            if (scripts.empty()) {
                ADD_FAILURE() << "no script for " << dialog.objectName().toStdString();
                dialog.reject();
            } else {
                const auto script = scripts.front();
                scripts.pop_front();
                script(dialog);
            }
            return dialog.result();
        };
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
        QStringList rows;
        scripts.push_back([&](QDialog& dialog) {
            Child<QAbstractButton>(dialog, "cmdDeselect")->click();
            const QByteArray box = "PinApp_" + QByteArray::number(code - 11);
            Child<QCheckBox>(dialog, box.constData())->setChecked(true);
            Child<QLineEdit>(dialog, "txtFind")->setText(text);
            Child<QAbstractButton>(dialog, "cmdFind")->click();
            auto* list = Child<QTreeWidget>(dialog, "LV");
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QTreeWidgetItem* item = list->topLevelItem(row);
                rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') +
                            item->text(2);
            }
            if (goTo && list->topLevelItemCount() > 0) {
                list->setCurrentItem(list->topLevelItem(0));
                Child<QAbstractButton>(dialog, "cmdGoto")->click();
            } else {
                dialog.reject();
            }
        });
        main->RunOperation(QStringLiteral("frmFind"));
        return rows;
    }

    std::unique_ptr<frmMDI> main;
    std::deque<std::function<void(QDialog&)>> scripts;
    QStringList messages;
};

// One section's record: saved through its record code, then looked for.
struct SearchCase {
    const char* name;
    int code;
    std::function<std::int32_t()> add; // saves the record, returns its key
    QString found;                     // a word of a searched text
    QString notFound;                  // a word the record shows or files under, never searched
    QString row;                       // the expected "Section|Item|Spec"
    std::function<void(SectionSearch&, std::int32_t key)> shown; // checks the go-to
};

std::int32_t AddContact()
{
    Contact c;
    c.Values[ContactField::Owner] = kUser;
    c.Values[ContactField::Spouse] = QStringLiteral("Bertram Oakes");
    c.Values[ContactField::BusinessTelephoneNumber] = QStringLiteral("555 0199");
    c.FileAs = QStringLiteral("Quill, Ada");
    c.CategoryIds = QStringLiteral("3");
    EXPECT_EQ(SaveContact(Session().CurrentDatabase, c, &CheckEmailPattern), 0);
    return c.Key;
}

std::int32_t AddAppointment()
{
    AppointmentRecord a;
    a.Owner = kUser;
    a.Start = Minutes(QDateTime(QDate(2024, 5, 20), QTime(9, 30)));
    a.End = a.Start + 60;
    a.Subject = QStringLiteral("Dentist");
    a.Location = QStringLiteral("Harbour Street");
    a.Notes = QStringLiteral("bring the card");
    EXPECT_EQ(SaveAppointment(Session().CurrentDatabase, a), 0);
    return a.Key;
}

std::int32_t AddDiaryEntry()
{
    const DiarySave save = SaveDiaryEntry(Session().CurrentDatabase, -1, kUser, QDate(2024, 3, 7),
                                          QStringLiteral("Walked to the lighthouse"));
    EXPECT_EQ(save.Message, 0);
    return save.Key;
}

std::int32_t AddMemo()
{
    MemoRecord m;
    m.Subject = QStringLiteral("Garden plan");
    m.Memo = QStringLiteral("plant two quinces");
    m.Category = 5;
    EXPECT_EQ(SaveMemo(Session().CurrentDatabase, m, kUser, QDateTime::currentDateTime()).Message,
              0);
    return m.Key;
}

std::int32_t AddTask(bool completed, bool due)
{
    TaskRecord t;
    t.Subject = completed ? QStringLiteral("Renew passport") : QStringLiteral("Pay rent");
    t.Note = QStringLiteral("photo booth");
    t.Category = 7;
    t.Completed = completed;
    t.CompletionDate = QDate(2024, 4, 2);
    t.HasDueDate = due;
    t.DueDate = QDate(2024, 6, 1);
    EXPECT_EQ(SaveTask(Session().CurrentDatabase, t, kUser).Message, 0);
    return t.Key;
}

std::int32_t AddConfidential()
{
    ConfidentialRecord r;
    r.Kind = 3;
    r.Fields[0] = QStringLiteral("Bank login");
    r.Fields[1] = QStringLiteral("quimby");
    r.Notes = QStringLiteral("ask the teller");
    EXPECT_EQ(
        SaveConfidential(Session().CurrentDatabase, r, kUser, QDateTime::currentDateTime()).Message,
        0);
    return r.Key;
}

std::int32_t CurrentTreeKey(QTreeWidget* list, int column, int role)
{
    QTreeWidgetItem* item = list ? list->currentItem() : nullptr;
    return item ? item->data(column, role).toString().toInt() : 0;
}

void ContactShown(SectionSearch& test, std::int32_t key)
{
    frmAddress* window = test.SectionOf<ContactsModule>(ContactSectionCode).Window();
    ASSERT_NE(window, nullptr);
    // Every category is listed, the contact's row chosen and its card shown.
    EXPECT_EQ(Child<QComboBox>(*window, "cboCategories")->currentIndex(), 0);
    EXPECT_EQ(CurrentTreeKey(Child<QTreeWidget>(*window, "ListSelect"), 0, ListViewTagRole), key);
    EXPECT_EQ(window->CurrentContactKey(), key);
}

void AppointmentShown(SectionSearch& test, std::int32_t)
{
    frmCalendar* window = test.SectionOf<CalendarModule>(CalendarSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Child<QCalendarWidget>(*window, "calDate")->selectedDate(), QDate(2024, 5, 20));
    EXPECT_EQ(CalendarState().CurrentView, CalendarView::Day);
    EXPECT_EQ(Session().UserSettings.CalView, CalendarView::Week);
}

void DiaryShown(SectionSearch& test, std::int32_t)
{
    frmDiary* window = test.SectionOf<DiaryModule>(DiarySectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Child<QCalendarWidget>(*window, "calDate")->selectedDate(), QDate(2024, 3, 7));
    EXPECT_EQ(Session().UserSettings.DiaryShow, 1);
}

void MemoShown(SectionSearch& test, std::int32_t key)
{
    frmNotepad* window = test.SectionOf<MemoModule>(MemoSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Child<QComboBox>(*window, "cboCategories")->currentData().toInt(), 5);
    QListWidgetItem* item = Child<QListWidget>(*window, "ListSelect")->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data(Qt::UserRole).toInt(), key);
    EXPECT_EQ(Child<QLineEdit>(*window, "txtSubject")->text(), QStringLiteral("Garden plan"));
}

void TaskShown(SectionSearch& test, std::int32_t key)
{
    frmTodo* window = test.SectionOf<TaskModule>(TaskSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Child<QComboBox>(*window, "cboCategories")->currentData().toInt(), 7);
    EXPECT_TRUE(Child<QCheckBox>(*window, "ShowCompleted")->isChecked());
    QTreeWidgetItem* item = Child<QTreeWidget>(*window, "TodoList")->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0), QStringLiteral("Renew passport"));
    (void)key;
}

void ConfidentialShown(SectionSearch& test, std::int32_t key)
{
    frmClassified* window = test.SectionOf<ConfidentialModule>(ConfidentialSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Child<QAbstractButton>(*window, "cat_3")->isChecked());
    EXPECT_EQ(window->ShownRecord(), std::optional<std::int32_t>(key));
}

} // namespace

TEST_F(SectionSearch, EachSectionFindsItsRecordByItsTextsAndShowsItsHit)
{
    const SearchCase cases[] = {
        {"contact", ContactSectionCode, AddContact, QStringLiteral("oakes"),
         QStringLiteral("Family"), QStringLiteral("Contacts|Quill, Ada|555 0199  [Work]"),
         ContactShown},
        {"appointment", CalendarSectionCode, AddAppointment, QStringLiteral("harbour"),
         QStringLiteral("9:30"), QStringLiteral("Calendar|Dentist|5/20/24 9:30 AM"),
         AppointmentShown},
        {"diary entry", DiarySectionCode, AddDiaryEntry, QStringLiteral("lighthouse"),
         QStringLiteral("3/7/24"), QStringLiteral("Diary|3/7/24|"), DiaryShown},
        {"memo", MemoSectionCode, AddMemo, QStringLiteral("QUINCE"), QStringLiteral("Herbs"),
         QStringLiteral("Memos|Garden plan|"), MemoShown},
        {"task", TaskSectionCode, [] { return AddTask(true, true); }, QStringLiteral("booth"),
         QStringLiteral("Errands"), QStringLiteral("Tasks|Renew passport|Completed"), TaskShown},
        {"confidential record", ConfidentialSectionCode, AddConfidential, QStringLiteral("teller"),
         ConfidentialKindHeading(3), QStringLiteral("Confidential|Bank login|"), ConfidentialShown},
    };
    std::vector<std::int32_t> keys;
    for (const SearchCase& c : cases)
        keys.push_back(c.add());
    Start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const SearchCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.code, c.notFound), QStringList());
        EXPECT_EQ(Find(c.code, c.found, true), QStringList{c.row});
        EXPECT_EQ(Session().CurrentSection, c.code);
        c.shown(*this, keys[i]);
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
