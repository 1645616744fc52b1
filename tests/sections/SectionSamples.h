#pragma once
// A record of every section but the budget, saved through the section's own record code, with the
// words the search finds it by and what its hit shows; shared by the search and walk-through tests.
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/BudgetModule.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/DiaryRecord.h"
#include "calendar/view/CalendarModule.h"
#include "calendar/view/DiaryModule.h"
#include "contacts/records/ContactRecord.h"
#include "contacts/records/ContactStore.h"
#include "contacts/view/ContactsModule.h"
#include "notes/records/ConfidentialKinds.h"
#include "notes/records/ConfidentialRecord.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/NoteStores.h"
#include "notes/records/TaskRecord.h"
#include "notes/view/ConfidentialModule.h"
#include "notes/view/MemoModule.h"
#include "notes/view/TaskModule.h"
#include "platform/DateTime.h"
#include "sections/ProgramSections.h"
#include "shell/controls/ListHelpers.h"
#include "shell/services/AddressText.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/UiHooks.h"
#include "shell/window/SectionModule.h"
#include "shell/window/frmFind.h"
#include "shell/window/frmMDI.h"
#include "storage/Categories.h"
#include "storage/Currency.h"
#include "storage/DateUnits.h"
#include "storage/Encodings.h"
#include "storage/Session.h"
#include "support/NamedControls.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace kvtest::samples {

using namespace kv;
// The samples' users reach the controls by name through this namespace.
using kvtest::Child;

constexpr std::uint8_t kUser = 1;

// The samples belong to the user working in the database.
inline std::uint8_t Owner()
{
    return Session().CurrentUser.Number;
}

inline std::int32_t Minutes(const QDateTime& at)
{
    return DateToMinutes(QVariant(at)).value();
}

template <class Module> Module& SectionOf(int code)
{
    auto* module = dynamic_cast<Module*>(FindSectionModule(code));
    EXPECT_NE(module, nullptr);
    return *module;
}

// Modal dialogs answered by scripts, one per showing in order; a dialog with no script left
// fails the test and is cancelled.
struct ModalScripts {
    std::deque<std::function<void(QDialog&)>> queue;

    int Run(QDialog& dialog)
    {
        if (queue.empty()) {
            ADD_FAILURE() << "no script for " << dialog.objectName().toStdString();
            dialog.reject();
        } else {
            const auto script = queue.front();
            queue.pop_front();
            script(dialog);
        }
        return dialog.result();
    }
};

// Edit > Find through the main window: choose ticks the sections, the text is searched, and the
// rows come back as "Section|Item|Spec". With goTo the first row's hit is opened; seen, when
// given, looks at the dialog with its hits first.
inline QStringList FindRows(kv::frmMDI& main, ModalScripts& modals,
                            const std::function<void(QDialog&)>& choose, const QString& text,
                            bool goTo, const std::function<void(QDialog&)>& seen = {})
{
    QStringList rows;
    modals.queue.push_back([&](QDialog& dialog) {
        choose(dialog);
        Child<QLineEdit>(dialog, "txtFind")->setText(text);
        Child<QAbstractButton>(dialog, "cmdFind")->click();
        auto* list = Child<QTreeWidget>(dialog, "LV");
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = list->topLevelItem(row);
            rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') +
                        item->text(2);
        }
        if (seen)
            seen(dialog);
        if (goTo && list->topLevelItemCount() > 0) {
            list->setCurrentItem(list->topLevelItem(0));
            Child<QAbstractButton>(dialog, "cmdGoto")->click();
        } else {
            dialog.reject();
        }
    });
    main.RunOperation(QStringLiteral("frmFind"));
    EXPECT_TRUE(modals.queue.empty());
    return rows;
}

// The sections' stores, as the program registers them before the first opening, all empty.
inline void RegisterSectionStores()
{
    kv::ContactCache();
    kv::AppointmentCache();
    kv::DiaryCache();
    kv::MemoCache();
    kv::TaskCache();
    kv::ConfidentialCache();
    kv::BudgetCache();
    kv::WipeRecordCache();
}

// The categories the samples file under.
inline void AddSampleCategories()
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Family;3"), ContactSectionCode, 0), 0);
    ASSERT_EQ(SaveCategory(QStringLiteral("Herbs;5"), MemoSectionCode, 0), 0);
    ASSERT_EQ(SaveCategory(QStringLiteral("Errands;7"), TaskSectionCode, 0), 0);
}

// One section's record: saved through its record code, then looked for.
struct SearchCase {
    const char* name;
    int code;
    std::function<std::int32_t()> add; // saves the record, returns its key
    QString found;                     // a word of a searched text
    QString notFound;                  // a word the record shows or files under, never searched
    QString row;                       // the expected "Section|Item|Spec"
    std::function<void(std::int32_t key)> shown; // checks the go-to
};

inline std::int32_t AddContact()
{
    Contact c;
    c.Values[ContactField::Owner] = Owner();
    c.Values[ContactField::Spouse] = QStringLiteral("Bertram Oakes");
    c.Values[ContactField::BusinessTelephoneNumber] = QStringLiteral("555 0199");
    c.FileAs = QStringLiteral("Quill, Ada");
    c.CategoryIds = QStringLiteral("3");
    EXPECT_EQ(SaveContact(Session().CurrentDatabase, c, &CheckEmailPattern), 0);
    return c.Key;
}

inline std::int32_t AddAppointment()
{
    AppointmentRecord a;
    a.Owner = Owner();
    a.Start = Minutes(QDateTime(QDate(2024, 5, 20), QTime(9, 30)));
    a.End = a.Start + 60;
    a.Subject = QStringLiteral("Dentist");
    a.Location = QStringLiteral("Harbour Street");
    a.Notes = QStringLiteral("bring the card");
    EXPECT_EQ(SaveAppointment(Session().CurrentDatabase, a), 0);
    return a.Key;
}

inline std::int32_t AddDiaryEntry()
{
    const DiarySave save = SaveDiaryEntry(Session().CurrentDatabase, -1, Owner(), QDate(2024, 3, 7),
                                          QStringLiteral("Walked to the lighthouse"));
    EXPECT_EQ(save.Message, 0);
    return save.Key;
}

inline std::int32_t AddMemo()
{
    MemoRecord m;
    m.Subject = QStringLiteral("Garden plan");
    m.Memo = QStringLiteral("plant two quinces");
    m.Category = 5;
    EXPECT_EQ(SaveMemo(Session().CurrentDatabase, m, Owner(), QDateTime::currentDateTime()).Message,
              0);
    return m.Key;
}

inline std::int32_t AddTask(bool completed, bool due)
{
    TaskRecord t;
    t.Subject = completed ? QStringLiteral("Renew passport") : QStringLiteral("Pay rent");
    t.Note = QStringLiteral("photo booth");
    t.Category = 7;
    t.Completed = completed;
    t.CompletionDate = QDate(2024, 4, 2);
    t.HasDueDate = due;
    t.DueDate = QDate(2024, 6, 1);
    EXPECT_EQ(SaveTask(Session().CurrentDatabase, t, Owner()).Message, 0);
    return t.Key;
}

inline std::int32_t AddConfidential()
{
    ConfidentialRecord r;
    r.Kind = 3;
    r.Fields[0] = QStringLiteral("Bank login");
    r.Fields[1] = QStringLiteral("quimby");
    r.Notes = QStringLiteral("ask the teller");
    EXPECT_EQ(SaveConfidential(Session().CurrentDatabase, r, Owner(), QDateTime::currentDateTime())
                  .Message,
              0);
    return r.Key;
}

// A transaction of the first budget, saved through the budget's record code.
inline std::int32_t AddBudgetTransaction()
{
    BudgetTransaction t = InitTransaction(Session().CurrentUser.Number, 0, QDate(2023, 3, 9));
    t.Amount = *ParseAmount(QStringLiteral("12.50"));
    t.DCWB = 1;
    t.Description = QStringLiteral("rent");
    t.Note = QStringLiteral("to Kowalski");
    EXPECT_EQ(SaveTransaction(Session().CurrentDatabase, t, 0), 0);
    return t.Key;
}

inline std::int32_t CurrentTreeKey(QAbstractItemView* list, int column, int role)
{
    const QModelIndex current = list ? list->currentIndex() : QModelIndex();
    return current.isValid() ? current.siblingAtColumn(column).data(role).toString().toInt() : 0;
}

inline void ContactShown(std::int32_t key)
{
    frmAddress* window = SectionOf<ContactsModule>(ContactSectionCode).Window();
    ASSERT_NE(window, nullptr);
    // Every category is listed, the contact's row chosen and its card shown.
    EXPECT_EQ(Child<QComboBox>(*window, "cboCategories")->currentIndex(), 0);
    EXPECT_EQ(CurrentTreeKey(Child<QTreeView>(*window, "ListSelect"), 0, ListViewTagRole), key);
    EXPECT_EQ(window->CurrentContactKey(), key);
}

inline void AppointmentShown(std::int32_t)
{
    frmCalendar* window = SectionOf<CalendarModule>(CalendarSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Child<QCalendarWidget>(*window, "calDate")->selectedDate(), QDate(2024, 5, 20));
    EXPECT_EQ(CalendarState().CurrentView, CalendarView::Day);
    EXPECT_EQ(Session().UserSettings.CalView, CalendarView::Week);
}

inline void DiaryShown(std::int32_t)
{
    frmDiary* window = SectionOf<DiaryModule>(DiarySectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Child<QCalendarWidget>(*window, "calDate")->selectedDate(), QDate(2024, 3, 7));
    EXPECT_EQ(Session().UserSettings.DiaryShow, 1);
}

inline void MemoShown(std::int32_t key)
{
    frmNotepad* window = SectionOf<MemoModule>(MemoSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Child<QComboBox>(*window, "cboCategories")->currentData().toInt(), 5);
    const QModelIndex current = Child<QListView>(*window, "ListSelect")->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data(Qt::UserRole).toInt(), key);
    EXPECT_EQ(Child<QLineEdit>(*window, "txtSubject")->text(), QStringLiteral("Garden plan"));
}

inline void TaskShown(std::int32_t key)
{
    frmTodo* window = SectionOf<TaskModule>(TaskSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Child<QComboBox>(*window, "cboCategories")->currentData().toInt(), 7);
    EXPECT_TRUE(Child<QCheckBox>(*window, "ShowCompleted")->isChecked());
    QTreeWidgetItem* item = Child<QTreeWidget>(*window, "TodoList")->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0), QStringLiteral("Renew passport"));
    (void)key;
}

inline void ConfidentialShown(std::int32_t key)
{
    frmClassified* window = SectionOf<ConfidentialModule>(ConfidentialSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Child<QAbstractButton>(*window, "cat_3")->isChecked());
    EXPECT_EQ(window->ShownRecord(), std::optional<std::int32_t>(key));
}

// One record of each section but the budget, with what the search shows of it.
inline std::vector<SearchCase> SampleCases()
{
    return {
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
}

} // namespace kvtest::samples
