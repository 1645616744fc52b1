// The Palm imports as a user starts them: each section's Import menu entry of the main window,
// with the file dialog and the question answered, fills that section and its window.
#include "../exchange/PalmFileWriter.h"
#include "calendar/records/AppointmentRecord.h"
#include "contacts/records/ContactLayout.h"
#include "notes/records/NoteRows.h"
#include "notes/view/NoteDialogFixture.h"
#include "records/RecordRegistry.h"
#include "sections/ProgramSections.h"
#include "shell/services/MainWindowServices.h"
#include "shell/window/SectionModule.h"
#include "shell/window/frmMDI.h"
#include "storage/Categories.h"
#include "support/Screenshot.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QListWidget>
#include <QTextEdit>
#include <QTimeZone>
#include <QTreeWidget>
#include <algorithm>

using namespace kv;
using namespace kvtest;
namespace palm = kvtest::palm;

namespace {

class PalmImportMenus : public NoteDialogTest {
protected:
    PalmImportMenus()
    {
        ClearSectionModules();
        RegisterProgramSections();
    }
    ~PalmImportMenus() override
    {
        ClearSectionModules();
        MainWindowSlots() = MainWindowSlotTable();
    }

    QString Write(const std::string& bytes, const char* name)
    {
        const QString file = folder.file(QLatin1String(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return file;
    }

    std::int64_t Rows(int section) { return CountRows(path, QStringLiteral("fSec=?"), {section}); }

    // Shows the section, answers the dialog with the file and the question with OK, and runs
    // the entry.
    void RunEntry(frmMDI& main, int section, const char* entry, const QString& file)
    {
        main.optSection_ButtonClick(section);
        ASSERT_EQ(Session().CurrentSection, section) << entry;
        shell.fileAnswer = file;
        shell.answers = {MessageAnswer::Ok};
        shell.messages.clear();
        auto* action = main.findChild<QAction*>(QLatin1String(entry));
        ASSERT_NE(action, nullptr) << entry;
        ASSERT_TRUE(action->isEnabled()) << entry;
        action->trigger();
    }
};

std::int32_t PalmTime(int y, int m, int d, int h)
{
    return static_cast<std::int32_t>(
        QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC).toSecsSinceEpoch());
}

TEST_F(PalmImportMenus, EachSectionsEntryImportsItsFileIntoItsWindow)
{
    frmMDI main(QStringLiteral("0"), folder.file(QStringLiteral("instance.lock")));
    ASSERT_TRUE(main.MDIForm_Load());
    EXPECT_EQ(main.StartupFaults(), QStringList());

    const auto cats = palm::Categories({{"Errands", "Err"}});
    palm::Memo memo;
    memo.text = "Shopping\r\nmilk, eggs";
    memo.category = 1;
    RunEntry(main, MemoSectionCode, "mnuMemoImportPalm",
             Write(palm::MemoFile({memo}, cats).bytes, "memo.mpa"));
    EXPECT_EQ(shell.messageTexts(),
              (QStringList{QStringLiteral("1 records found. Start importing?"),
                           QStringLiteral("Palm Memopads imported successfully.")}));
    EXPECT_EQ(Rows(MemoSectionCode), 1);
    {
        auto* list = main.findChild<QListView*>(QStringLiteral("ListSelect"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 1);
        EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Shopping"));
    }

    palm::Todo todo;
    todo.description = "File taxes";
    todo.priority = 0;
    todo.category = 1;
    RunEntry(main, TaskSectionCode, "mnuTodoImportPalm",
             Write(palm::TodoFile({todo}, cats).bytes, "todo.tda"));
    EXPECT_EQ(shell.messageTexts().value(1),
              QStringLiteral("Palm Todo List imported successfully."));
    EXPECT_EQ(Rows(TaskSectionCode), 1);
    {
        auto* list = main.findChild<QTreeWidget*>(QStringLiteral("TodoList"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("File taxes"));
    }

    palm::Address address;
    address.lastName = "Smith";
    address.phones[0] = {0, "555-1"};
    RunEntry(main, ContactSectionCode, "mnuAddressImportPalm",
             Write(palm::AddressFile({address}).bytes, "address.aba"));
    EXPECT_EQ(shell.messageTexts().value(1),
              QStringLiteral("Palm Address File imported successfully."));
    EXPECT_EQ(Rows(ContactSectionCode), 1);
    {
        auto* list = main.findChild<QTreeView*>(QStringLiteral("ListSelect"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 1);
        EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Smith"));
    }

    palm::Appointment appointment;
    appointment.start = PalmTime(2024, 5, 6, 9);
    appointment.end = appointment.start + 3600;
    appointment.description = "Dentist";
    RunEntry(main, CalendarSectionCode, "mnuCalendarImportPalm",
             Write(palm::DatebookFile({appointment}).bytes, "datebook.dba"));
    EXPECT_EQ(shell.messageTexts().value(1),
              QStringLiteral("Palm Datebook imported successfully."));
    EXPECT_EQ(Rows(CalendarSectionCode), 1);

    // The categories of the files went to each section's own catalogue.
    for (int section : {MemoSectionCode, TaskSectionCode}) {
        QString catalogue;
        EXPECT_EQ(LoadCategories(section, std::nullopt, catalogue), 0);
        EXPECT_EQ(catalogue, QStringLiteral("Errands;1")) << section;
    }
}

// Palm Desktop's tab-delimited address export through the address book's entry: records end
// with CR LF, a note keeps its own line breaks, the end is reported, and the list lines and the
// custom labels a binary file brings are the same once the window is opened again.
TEST_F(PalmImportMenus, AddressExportsKeepNotesListLinesAndLabels)
{
    frmMDI main(QStringLiteral("0"), folder.file(QStringLiteral("instance.lock")));
    ASSERT_TRUE(main.MDIForm_Load());

    // Windows-1252 text, as Palm Desktop writes it.
    std::string line1(41, '\t');
    line1.insert(0, "M\xFCller");
    std::string line2 = "\xC5str\xF6m\tBirgitta\t\t\t\t555-7";
    line2 += std::string(13, '\t') +
             "\"Gr\xFC\xDF"
             "e\nbis bald\"" +
             std::string(23, '\t');
    ASSERT_EQ(std::count(line2.begin(), line2.end(), '\t'), 41);
    RunEntry(main, ContactSectionCode, "mnuAddressImportPalm",
             Write(line1 + "\r\n" + line2 + "\r\n", "address.txt"));
    EXPECT_EQ(shell.messageTexts(),
              QStringList{QStringLiteral("Palm Address File imported successfully.")});

    palm::Address palmContact;
    palmContact.lastName = "Zeller";
    palmContact.phones[0] = {0, "111"};
    palmContact.phones[1] = {0, "333"};
    palmContact.custom[0] = "Chess";
    RunEntry(main, ContactSectionCode, "mnuAddressImportPalm",
             Write(palm::AddressFile({palmContact}, {}, "Hobby\nPet\nCar\nShoe size").bytes,
                   "address.aba"));
    EXPECT_EQ(shell.messageTexts().value(1),
              QStringLiteral("Palm Address File imported successfully."));

    // The list sorts by the characters' codes, letter case aside.
    const QStringList expected{QStringLiteral("M\u00FCller|"), QStringLiteral("Zeller|333  [Work]"),
                               QStringLiteral("\u00C5str\u00F6m, Birgitta|555-7  [Home]")};
    const auto listed = [&] {
        // A window the section switch replaced goes first; its list would be found too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList lines;
        auto* list = main.findChild<QTreeView*>(QStringLiteral("ListSelect"));
        if (list == nullptr)
            return lines;
        const QAbstractItemModel* model = list->model();
        for (int i = 0; i < model->rowCount(); ++i)
            lines << model->index(i, 0).data().toString() + QLatin1Char('|') +
                         model->index(i, 1).data().toString();
        return lines;
    };
    const auto paneOf = [&](int row) {
        auto* list = main.findChild<QTreeView*>(QStringLiteral("ListSelect"));
        if (list == nullptr || row >= list->model()->rowCount())
            return QString();
        const QModelIndex index = list->model()->index(row, 0);
        list->setCurrentIndex(index);
        emit list->clicked(index);
        auto* pane = main.findChild<QTextEdit*>(QStringLiteral("showContact"));
        return pane == nullptr ? QString() : pane->toPlainText();
    };
    EXPECT_EQ(listed(), expected);
    EXPECT_TRUE(paneOf(2).contains(QStringLiteral("Gr\u00FC\u00DFe\nbis bald")));
    EXPECT_TRUE(paneOf(1).contains(QStringLiteral("Hobby:\tChess")));
    if (const QByteArray shots = qgetenv("KELVANE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        paneOf(2);
        main.resize(1600, 1000);
        QCoreApplication::processEvents();
        main.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/address-imported.png"));
    }

    // Another section and back, with the records read anew as after a lock: the address
    // window is made again from what is stored.
    main.optSection_ButtonClick(MemoSectionCode);
    WipeRecordCache();
    main.optSection_ButtonClick(ContactSectionCode);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(listed(), expected);
    EXPECT_TRUE(paneOf(1).contains(QStringLiteral("Hobby:\tChess")));
    if (const QByteArray shots = qgetenv("KELVANE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        main.resize(1600, 1000);
        QCoreApplication::processEvents();
        main.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/address-reopened.png"));
    }
}

// Hundreds of records reach the status line faster than a screen shows them: whichever counts
// it skips, it counts up, and when the end message comes it shows the last record's count.
TEST_F(PalmImportMenus, TheStatusLineEndsOnTheLastRecordsCount)
{
    constexpr int kMemos = 300;
    const QString last = QStringLiteral("Importing Record 300/300");
    // Each text the status line is given, with the number of boxes shown before it.
    std::vector<std::pair<QString, std::size_t>> comments;
    frmMDI main(QStringLiteral("0"), folder.file(QStringLiteral("instance.lock")));
    ASSERT_TRUE(main.MDIForm_Load());
    main.resize(1600, 1000);
    const auto statusLine = MainWindowServices().StatusComment;
    ASSERT_TRUE(statusLine);
    MainWindowServices().StatusComment = [&](const QString& text) {
        statusLine(text);
        comments.emplace_back(text, shell.messages.size());
        if (text == last)
            SaveScreenshot(main, QStringLiteral("palm-import-last-count"));
    };

    std::vector<palm::Memo> memos(kMemos);
    for (std::size_t i = 0; i < memos.size(); ++i)
        memos[i].text = "Memo " + std::to_string(i + 1);
    RunEntry(main, MemoSectionCode, "mnuMemoImportPalm",
             Write(palm::MemoFile(memos).bytes, "memo.mpa"));
    EXPECT_EQ(shell.messageTexts(),
              (QStringList{QStringLiteral("300 records found. Start importing?"),
                           QStringLiteral("Palm Memopads imported successfully.")}));
    EXPECT_EQ(Rows(MemoSectionCode), kMemos);

    // Between the question and the end message: the counts, rising.
    QStringList counted;
    int previous = 0;
    for (const auto& [text, boxes] : comments) {
        if (boxes != 1)
            continue;
        counted << text;
        const QStringList parts = text.split(QLatin1Char(' ')).value(2).split(QLatin1Char('/'));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Importing Record ")) && parts.size() == 2 &&
                    parts[1] == QStringLiteral("300") && parts[0].toInt() > previous)
            << text.toStdString();
        previous = parts.value(0).toInt();
    }
    ASSERT_FALSE(counted.isEmpty());
    EXPECT_EQ(counted.last(), last);
}

} // namespace
