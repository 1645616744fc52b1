// The idle time-out ("Hide All Data") with a record's editor open and changed, and another
// window standing above it: the discard question, the question on characters the file cannot
// keep, a message, a file dialog, a date box's note, an open drop-down list, the category editor,
// and the payment modes three deep. Whatever stands above goes with its keeping answer (or is
// covered with the editor), the editor is covered, and while it waits for the passphrase no
// widget in sight shows a text of the record or what was typed, and the process's memory holds
// no text of the record loaded (MarkedRecords.h): not the editor, not the section window behind
// it, not the caches. The countdown is held meanwhile; the passphrase gives everything back and
// the countdown runs again.
#include "MarkedRecords.h"
#include "SectionSamples.h"
#include "WholeProgramFixture.h"
#include "shell/controls/InputNote.h"
#include "shell/dialogs/frmInputbox.h"
#include "shell/guards/EditorFrame.h"
#include "shell/guards/IdleMonitor.h"
#include "shell/services/ShellState.h"
#include "shell/services/StorableText.h"
#include "shell/services/UiHooks.h"
#include "shell/window/QtShellServices.h"
#include "storage/ForwardingShell.h"
#include "support/ModalBound.h"
#include "texts/MessageTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QWindow>
#include <functional>
#include <utility>
#include <vector>

// A namespace of its own: the sections' tests are compiled together.
namespace covered_editors {

using namespace kv;
using namespace kvtest::samples;
using namespace kvtest::marked;

const QString kCoverPassphrase = QStringLiteral("Seven quiet harbours at dusk");
// What the user types into the record, with a character the file's code page cannot keep.
const QString kTyped = QStringLiteral("Gy\u0151ri ut\u00f3irat");
const QString kTypedDate = QStringLiteral("32/13/27");
const QString kTypedName = QStringLiteral("Ny\u00e1ri \u0151rs\u00e9g");

// The program's own message boxes and file dialog, real windows over the editor; the rest of
// the user is scripted.
class RealBoxesShell final : public kvtest::ForwardingShell {
public:
    explicit RealBoxesShell(kvtest::ScriptedQtShell& scripted)
        : ForwardingShell(scripted), scripted_(scripted), real_(5)
    {
    }

    // Off: the scripted answers, with no window.
    bool realBoxes = true;
    // The first line of each box shown (never a record's text, which goes on the lines after),
    // and the titles of the file dialogs.
    QStringList shown;

    MessageAnswer ShowMessage(const QString& text, MessageButtons buttons,
                              MessageIcon icon) override
    {
        if (!realBoxes)
            return scripted_.ShowMessage(text, buttons, icon);
        shown << text.section(QStringLiteral("\r\n"), 0, 0);
        return real_.ShowMessage(text, buttons, icon);
    }
    MessageAnswer ShowMessageWithDefault(const QString& text, MessageButtons buttons,
                                         MessageIcon icon, MessageAnswer preferred) override
    {
        if (!realBoxes)
            return scripted_.ShowMessage(text, buttons, icon);
        shown << text.section(QStringLiteral("\r\n"), 0, 0);
        return real_.ShowMessageWithDefault(text, buttons, icon, preferred);
    }
    std::optional<QString> ShowFileDialog(const FileDialogRequest& request) override
    {
        if (!realBoxes)
            return scripted_.ShowFileDialog(request);
        shown << request.Title;
        return real_.ShowFileDialog(request);
    }

private:
    kvtest::ScriptedQtShell& scripted_;
    QtShellServices real_;
};

// Every text a widget in sight shows (under within, when given): boxes, labels, drop-downs,
// list entries and their tips, tool tips and window titles.
QStringList TextsInSight(const QWidget* within = nullptr)
{
    QStringList texts;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!widget->isVisible() || (within && widget != within && !within->isAncestorOf(widget)))
            continue;
        texts << widget->toolTip() << widget->windowTitle();
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            texts << line->text() << line->displayText();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            texts << plain->toPlainText();
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            texts << rich->toPlainText();
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            texts << combo->currentText();
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            const QAbstractItemModel* model = view->model();
            std::vector<QModelIndex> pending = {QModelIndex()};
            while (model && !pending.empty()) {
                const QModelIndex parent = pending.back();
                pending.pop_back();
                for (int row = 0; row < model->rowCount(parent); ++row) {
                    for (int column = 0; column < model->columnCount(parent); ++column) {
                        const QModelIndex cell = model->index(row, column, parent);
                        texts << cell.data(Qt::DisplayRole).toString()
                              << cell.data(Qt::ToolTipRole).toString();
                    }
                    pending.push_back(model->index(row, 0, parent));
                }
            }
        }
    }
    texts << QToolTip::text();
    return texts;
}

// The texts in sight that show a record's marker or one of the typed texts.
QStringList Revealing(const QStringList& typed)
{
    QStringList found;
    for (const QString& text : TextsInSight()) {
        bool reveals = text.contains(QLatin1String("zWpX"));
        for (const QString& t : typed)
            reveals = reveals || (!t.isEmpty() && text.contains(t));
        if (reveals)
            found << text.right(60);
    }
    return found;
}

QByteArray Digest(const QString& text)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2),
        QCryptographicHash::Sha256);
}

EditorFrame* InnermostEditor()
{
    const QList<EditorFrame*> open = EditorFrame::OpenEditors();
    return open.isEmpty() ? nullptr : open.back();
}

template <class T> T* Named(QWidget& parent, const QString& name)
{
    return parent.findChild<T*>(name);
}

// Types into a box that shows a record's text.
void TypeIntoRecord(QWidget* box, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        // Over the first characters, so that a box at its longest takes the text whole and the
        // record's marker stays.
        line->setSelection(0, static_cast<int>(text.size()));
        line->insert(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        plain->moveCursor(QTextCursor::End);
        plain->insertPlainText(text);
    }
}

class CoveredEditors : public kvtest::WholeProgramFixture {
public:
    // The user's idle minute has passed: the time-out's first tick.
    void FirstTick()
    {
        Session().UserSettings.IdleMinutes = 1;
        Session().UserSettings.IdleAction = 1;
        ShellState().IdleResetFlag = false;
        ShellState().LastActivityTick = SteadyMilliseconds() - 120000;
        window->Idle()->timerTimeout_Timer();
    }
    // The ticks that follow, once the code beneath the closed windows went on.
    void LaterTick()
    {
        Settle();
        window->Idle()->timerTimeout_Timer();
    }
    QString Countdown() const
    {
        auto* panel = window->findChild<QLabel*>(QStringLiteral("autoshutoff"));
        return panel ? panel->text() : QString();
    }

    RealBoxesShell* boxes = nullptr;
    // Runs inside the next editor the program shows.
    std::function<void()> inEditor;

protected:
    void SetUp() override
    {
        WholeProgramFixture::SetUp();
        shell.answers = {MessageAnswer::Yes};
        shell.entries = {kCoverPassphrase};
        PrepareStart();
        MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("frmTip")) {
                dialog.reject();
                return dialog.result();
            }
            if (inEditor && dynamic_cast<EditorFrame*>(&dialog)) {
                auto run = std::move(inEditor);
                inEditor = nullptr;
                QTimer::singleShot(0, &dialog, run);
            }
            return dialog.exec();
        };
        ShowStarted();
        ASSERT_TRUE(Session().DatabaseOpen);
        Session().ShowPrivate = true;
        window->HideShow();
        Session().UserSettings.IdleMinutes = 0;
        UiHooks() = DefaultUiHooks();
        UiHooks().InputBox = AskInPrompt;
        boxes_ = std::make_unique<RealBoxesShell>(shell);
        boxes = boxes_.get();
        InstallShellServices(boxes);
    }
    void TearDown() override
    {
        InstallShellServices(&shell);
        Session().UserSettings.IdleMinutes = 0;
        WholeProgramFixture::TearDown();
        boxes_.reset();
    }

public:
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // The section's first record selected as the user selects it.
    static void SelectFirstRecord(QWidget* shown)
    {
        for (auto* list : shown->findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || !list->model() || list->model()->rowCount() == 0)
                continue;
            const QModelIndex first = list->model()->index(0, 0);
            list->scrollTo(first);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(first).center());
            Settle();
        }
    }

    void Trigger(const char* action)
    {
        auto* entry = window->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(entry, nullptr) << action;
        entry->trigger();
    }

private:
    std::unique_ptr<RealBoxesShell> boxes_;
};

// A window that stands above the changed editor when the time is up. open runs inside the
// editor's loop: it opens the window and has the first tick come while the window stands; it
// returns the texts typed into the window, and calls covered, where the editors stand covered,
// from wherever that is.
struct Above {
    const char* name;
    std::function<void(CoveredEditors& t, EditorFrame& editor, QStringList& typed,
                       const std::function<void()>& covered)>
        open;
};

void TickWithinTheNextWindow(CoveredEditors& t)
{
    QTimer::singleShot(0, [&t] { t.FirstTick(); });
}

void Press(QWidget& dialog, const char* name)
{
    auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Runs inside the prompt that opens next: types the text, then the rest.
void InTheNextPrompt(const QString& text, std::function<void(frmInputbox&)> then)
{
    QTimer::singleShot(0, [text, then] {
        auto* prompt = dynamic_cast<frmInputbox*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        auto* box = prompt->findChild<QLineEdit*>(QStringLiteral("txtInput"));
        box->setText(text);
        then(*prompt);
    });
}

Above TheDiscardQuestion()
{
    return {"the discard question",
            [](CoveredEditors& t, EditorFrame& editor, QStringList&, const auto& covered) {
                TickWithinTheNextWindow(t);
                Press(editor, "cmdEsc");
                const QString asked = t.boxes->shown.isEmpty() ? QString() : t.boxes->shown.back();
                EXPECT_TRUE(asked.startsWith(GetMessageText(20))) << asked.toStdString();
                EXPECT_TRUE(editor.isVisible()) << "the question closed with No";
                t.LaterTick();
                covered();
            }};
}

Above TheStorableCharactersQuestion()
{
    return {"the storable-characters question",
            [](CoveredEditors& t, EditorFrame& editor, QStringList&, const auto& covered) {
                TickWithinTheNextWindow(t);
                Press(editor, "cmdOK");
                const QString question = UnstorableTextQuestion({QStringLiteral("\u0151")}, false)
                                             .section(QStringLiteral("\r\n"), 0, 0);
                EXPECT_TRUE(t.boxes->shown.contains(question))
                    << t.boxes->shown.join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(editor.isVisible()) << "the question closed going back";
                t.LaterTick();
                covered();
            }};
}

Above AMessage()
{
    return {"a message",
            [](CoveredEditors& t, EditorFrame& editor, QStringList&, const auto& covered) {
                TickWithinTheNextWindow(t);
                ShowOkMessage(GetMessageText(16));
                EXPECT_TRUE(editor.isVisible());
                t.LaterTick();
                covered();
            }};
}

Above AFileDialog()
{
    return {"a file dialog",
            [](CoveredEditors& t, EditorFrame& editor, QStringList&, const auto& covered) {
                TickWithinTheNextWindow(t);
                FileDialogRequest request;
                request.Title = QStringLiteral("Import Palm Memo Pad");
                request.Filter = QStringLiteral("Memo Pad (*.mpa)|*.mpa");
                EXPECT_EQ(Shell().ShowFileDialog(request), std::nullopt) << "cancelled";
                EXPECT_TRUE(editor.isVisible());
                t.LaterTick();
                covered();
            }};
}

// A date typed that names no date: the box's note quotes it.
Above ADateBoxNote()
{
    return {"a date box's note",
            [](CoveredEditors& t, EditorFrame& editor, QStringList& typed, const auto& covered) {
                QWidget* box = nullptr;
                for (QDateEdit* date : editor.findChildren<QDateEdit*>())
                    if (date->isVisible() && date->isEnabled() && !box)
                        box = date;
                if (auto* birthday = Named<QLineEdit>(editor, QStringLiteral("ctlBirthday"))) {
                    // The contact's dates are line boxes, read as the box is left.
                    box = birthday;
                    birthday->setText(kTypedDate);
                    QFocusEvent leaving(QEvent::FocusOut);
                    QApplication::sendEvent(birthday, &leaving);
                } else {
                    ASSERT_NE(box, nullptr);
                    box->setFocus();
                    QTest::keyClicks(box, kTypedDate);
                    // Leaving the box reads it (Enter would go on to the editor's OK).
                    QTest::keyClick(box, Qt::Key_Tab);
                }
                typed << kTypedDate;
                const QString note = ShownInputNote(box);
                ASSERT_TRUE(note.contains(kTypedDate)) << note.toStdString();
                t.FirstTick();
                t.LaterTick();
                EXPECT_TRUE(ShownInputNote(box).isEmpty()) << "no note over the cover";
                // The typed date comes back into its box with the rest (TextsInSight).
                covered();
            }};
}

Above AnOpenDropDown()
{
    return {"an open drop-down list",
            [](CoveredEditors& t, EditorFrame& editor, QStringList&, const auto& covered) {
                QComboBox* list = nullptr;
                for (QComboBox* combo : editor.findChildren<QComboBox*>())
                    if (combo->isVisible() && combo->isEnabled() && !list)
                        list = combo;
                ASSERT_NE(list, nullptr);
                list->showPopup();
                ASSERT_NE(QApplication::activePopupWidget(), nullptr);
                t.FirstTick();
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
                t.LaterTick();
                covered();
            }};
}

// The category editor opened from the record's editor; with a name, a new category typed into
// its prompt, so that it holds changes of its own and is covered with the record's editor.
Above TheCategoryEditor(bool withName)
{
    return {
        withName ? "the category editor holding a new name" : "the category editor",
        [withName](CoveredEditors& t, EditorFrame& editor, QStringList& typed,
                   const auto& covered) {
            bool reached = false;
            QTimer::singleShot(0, [&t, &typed, &reached, withName, covered] {
                auto* categories = dynamic_cast<EditorFrame*>(QApplication::activeModalWidget());
                ASSERT_NE(categories, nullptr);
                EXPECT_EQ(categories->objectName(), QLatin1String("frmEditCategories"));
                reached = true;
                if (!withName) {
                    t.FirstTick();
                    return;
                }
                typed << kTypedName;
                InTheNextPrompt(kTypedName, [](frmInputbox& prompt) { Press(prompt, "cmdOK"); });
                Press(*categories, "cmdNew");
                t.FirstTick();
                EXPECT_TRUE(categories->Covered());
                covered();
            });
            Press(editor, "cmdEditCat");
            EXPECT_TRUE(reached);
            if (!withName) {
                t.LaterTick();
                covered();
            }
        }};
}

// The payment modes opened from the transaction editor, and their prompt for a new mode's name
// over them, a name typed: three editors deep, all covered.
Above ThePaymentModesThreeDeep()
{
    return {
        "the payment modes three deep",
        [](CoveredEditors& t, EditorFrame& editor, QStringList& typed, const auto& covered) {
            typed << kTypedName;
            bool reached = false;
            QTimer::singleShot(0, [&t, &reached, covered] {
                auto* modes = dynamic_cast<EditorFrame*>(QApplication::activeModalWidget());
                ASSERT_NE(modes, nullptr);
                EXPECT_EQ(modes->objectName(), QLatin1String("frmEditBudgetPaymode"));
                QTimer::singleShot(0, [&t, &reached, covered] {
                    auto* prompt = dynamic_cast<frmInputbox*>(QApplication::activeModalWidget());
                    ASSERT_NE(prompt, nullptr);
                    prompt->findChild<QLineEdit*>(QStringLiteral("txtInput"))->setText(kTypedName);
                    reached = true;
                    t.FirstTick();
                    EXPECT_EQ(EditorFrame::OpenEditors().size(), 3);
                    covered();
                });
                Press(*modes, "cmdNew");
            });
            Press(editor, "cmdEditPayment");
            EXPECT_TRUE(reached);
        }};
}

// A section's record and its editor.
struct SectionCase {
    const char* name;
    // What a question on the covered editor names in place of the record.
    const char* kind;
    int code;
    std::function<Marked()> add;
    // Selects the record and opens its editor; returns when the editor has closed.
    std::function<void(CoveredEditors& t)> open;
    const char* box; // the box typed into
    std::vector<Above> above;
};

std::vector<SectionCase> Sections()
{
    const auto firstRecord = [](const char* action) {
        return [action](CoveredEditors& t) {
            CoveredEditors::SelectFirstRecord(MainWindow()->CurrentSectionWindow());
            t.Trigger(action);
        };
    };
    const std::vector<Above> everywhere = {TheDiscardQuestion(), TheStorableCharactersQuestion(),
                                           AMessage(), AFileDialog()};
    const auto with = [&everywhere](std::vector<Above> more) {
        std::vector<Above> all = everywhere;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    return {
        {"task", "a changed task", TaskSectionCode, AddMarkedTask, firstRecord("mnuTodoEdit"),
         "ctlTask", with({TheCategoryEditor(false), AnOpenDropDown()})},
        {"memo", "a changed memo", MemoSectionCode, AddMarkedMemo, firstRecord("mnuMemoEdit"),
         "ctlSubject", with({TheCategoryEditor(true), AnOpenDropDown()})},
        {"confidential record", "a changed confidential record", ConfidentialSectionCode,
         AddMarkedConfidential,
         [](CoveredEditors&) {
             frmClassified* w = SectionOf<ConfidentialModule>(ConfidentialSectionCode).Window();
             w->cat_Click(1);
             CoveredEditors::Settle();
             Child<QPushButton>(*w, "cmdEdit")->click();
         },
         "txtCtl_0", with({})},
        {"contact", "a changed contact", ContactSectionCode, AddMarkedContact,
         firstRecord("mnuAddressEdit"), "ctlLastName",
         with({ADateBoxNote(), TheCategoryEditor(false)})},
        {"appointment", "a changed appointment", CalendarSectionCode, AddMarkedAppointment,
         [](CoveredEditors& t) {
             Recordset rs = Session().CurrentDatabase.OpenRecordset(
                 QStringLiteral("SELECT Max(fPK) FROM tt WHERE fSec=12"), dbOpenSnapshot);
             CalendarState().SelectedAppointmentKey =
                 static_cast<std::int32_t>(rs.Value(0).AsInteger());
             t.Trigger("mnuCalendarAppoRCOpen");
         },
         "ctlSubject", with({ADateBoxNote()})},
        {"diary entry", "a changed diary entry", DiarySectionCode, AddMarkedDiaryEntry,
         [](CoveredEditors&) {
             frmDiary* w = SectionOf<DiaryModule>(DiarySectionCode).Window();
             for (int i = 0; i < 7; ++i) {
                 auto* day = w->findChild<QTextEdit*>(QStringLiteral("txtInput_%1").arg(i));
                 if (day && day->toPlainText().contains(QLatin1String("zWpX"))) {
                     w->EditDay(i);
                     return;
                 }
             }
             ADD_FAILURE() << "the diary shows no entry of today";
         },
         "txt", with({})},
        {"budget transaction", "a changed transaction", BudgetSectionCode,
         [] { return AddMarkedTransactions(1); },
         [](CoveredEditors& t) {
             auto* month = Child<QTreeView>(*MainWindow()->CurrentSectionWindow(), "LV1");
             ASSERT_GT(month->model()->rowCount(), 0);
             month->setCurrentIndex(month->model()->index(0, 0));
             t.Trigger("mnuBudgetEdit");
         },
         "ctlSubject", with({ADateBoxNote(), AnOpenDropDown(), ThePaymentModesThreeDeep()})},
    };
}

void TheTimeOutCoversEveryEditorOfEverySection(CoveredEditors& t, kvtest::ScriptedQtShell& shell,
                                               frmMDI& main)
{
    int series = 10;
    for (const SectionCase& section : Sections()) {
        SCOPED_TRACE(section.name);
        const MarkerSeries markers(series++, u'\u0151');
        std::optional<MemoryScan> scan;
        if (kSanitized)
            scan.emplace();
        Session().ShowPrivate = true;
        main.HideShow();
        const Marked marked = section.add();
        SelectSection(section.code);
        CoveredEditors::Settle();
        ASSERT_EQ(Session().CurrentSection, section.code);

        for (const Above& above : section.above) {
            SCOPED_TRACE(above.name);
            t.boxes->shown.clear();
            t.boxes->realBoxes = true;
            bool opened = false;
            bool reachedCover = false;
            t.inEditor = [&] {
                EditorFrame* editor = InnermostEditor();
                ASSERT_NE(editor, nullptr);
                opened = true;
                QWidget* box = editor->findChild<QWidget*>(QLatin1String(section.box));
                ASSERT_NE(box, nullptr) << section.box;
                TypeIntoRecord(box, kTyped);
                QStringList typed = {kTyped};
                // The question a way out asks now, uncovered; kept as a digest, so that the
                // record's name stays nowhere.
                t.boxes->realBoxes = false;
                shell.messages.clear();
                shell.answers = {MessageAnswer::No};
                Press(*editor, "cmdEsc");
                ASSERT_EQ(shell.messages.size(), 1);
                const QByteArray uncoveredQuestion = Digest(shell.messages.front());
                shell.messages.clear();
                t.boxes->realBoxes = true;
                above.open(t, *editor, typed, [&] {
                    reachedCover = true;
                    const QList<EditorFrame*> open = EditorFrame::OpenEditors();
                    for (EditorFrame* frame : open)
                        EXPECT_TRUE(frame->Covered()) << frame->objectName().toStdString();
                    EXPECT_TRUE(main.Idle()->ActionPending());
                    EXPECT_EQ(Revealing(typed), QStringList());
                    if (scan) {
                        const std::vector<int> held =
                            scan->Counts(marked.code, marked.markers, true);
                        EXPECT_EQ(held, std::vector<int>(held.size(), 0));
                    }
                    // Every way out of the covered editors asks, naming only the kind of what
                    // the innermost holds: whoever sits at the screen reads no text of the
                    // record or of what was typed. No keeps them covered.
                    t.boxes->realBoxes = false;
                    EditorFrame* innermost = open.back();
                    const QString kind = open.size() == 1 ? QString::fromUtf8(section.kind)
                                         : innermost->objectName() == QLatin1String("frmInputbox")
                                             ? QStringLiteral("the typed text")
                                             : innermost->windowTitle();
                    const std::vector<std::pair<const char*, std::function<void()>>> waysOut = {
                        {"Esc", [&] { QTest::keyClick(innermost, Qt::Key_Escape); }},
                        {"Alt+F4 on the editor", [&] { innermost->windowHandle()->close(); }},
                        {"Alt+F4 on the main window", [&] { main.windowHandle()->close(); }},
                    };
                    for (const auto& [way, leave] : waysOut) {
                        SCOPED_TRACE(way);
                        shell.messages.clear();
                        shell.answers = {MessageAnswer::No};
                        leave();
                        for (EditorFrame* frame : open)
                            EXPECT_TRUE(frame->Covered()) << "No keeps it covered";
                        EXPECT_TRUE(main.isVisible());
                        ASSERT_EQ(shell.messages.size(), 1);
                        const QString& asked = shell.messages.front();
                        EXPECT_EQ(asked, GetMessageText(20) + QStringLiteral("\r\n\r\n   ") + kind);
                        EXPECT_NE(Digest(asked), uncoveredQuestion);
                        EXPECT_FALSE(asked.contains(QLatin1String("zWpX")));
                        for (const QString& text : typed)
                            EXPECT_FALSE(asked.contains(text)) << text.toStdString();
                    }
                    shell.messages.clear();
                    main.Idle()->timerTimeout_Timer();
                    EXPECT_EQ(t.Countdown(), QStringLiteral("Idle Countdown:  01:00"))
                        << "held at the full time";

                    // The passphrase gives back what the editors and the window held.
                    shell.entries = {kCoverPassphrase};
                    auto* resume =
                        open.back()->findChild<QPushButton*>(QStringLiteral("cmdResume"));
                    ASSERT_NE(resume, nullptr);
                    resume->click();
                    EXPECT_FALSE(EditorFrame::AnyCovered());
                    EXPECT_FALSE(main.Idle()->ActionPending());
                    EXPECT_FALSE(ShellState().AppLocked);
                    const QStringList shownAgain = TextsInSight();
                    for (const QString& t : typed)
                        EXPECT_TRUE(std::any_of(shownAgain.begin(), shownAgain.end(),
                                                [&t](const QString& s) { return s.contains(t); }))
                            << t.toStdString();
                    // The section window lists the record again (the calendar paints its boxes,
                    // which no widget holds as a text).
                    const QStringList listed = TextsInSight(main.CurrentSectionWindow());
                    const bool listsTheRecord =
                        std::any_of(listed.begin(), listed.end(), [](const QString& s) {
                            return s.contains(QLatin1String("zWpX"));
                        });
                    EXPECT_TRUE(listsTheRecord || section.code == CalendarSectionCode)
                        << "the section window shows the record again";
                    ShellState().LastActivityTick = SteadyMilliseconds() - 5000;
                    main.Idle()->timerTimeout_Timer();
                    EXPECT_EQ(t.Countdown(), QStringLiteral("Idle Countdown:  00:55"))
                        << "runs again";

                    // Every editor left without storing anything, innermost first.
                    Session().UserSettings.IdleMinutes = 0;
                    shell.answers = {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes};
                    EXPECT_TRUE(EditorFrame::LeaveOpenEditors());
                    // The questions named the record: no copy of it stays with the test.
                    shell.messages.clear();
                });
                EXPECT_TRUE(reachedCover);
            };
            const kvtest::CloseModalsAfter bound(30000);
            section.open(t);
            EXPECT_TRUE(opened) << t.boxes->shown.join(QLatin1Char('|')).toStdString();
            Session().UserSettings.IdleMinutes = 0;
            CoveredEditors::Settle();
            EXPECT_TRUE(EditorFrame::OpenEditors().isEmpty());
            ASSERT_EQ(Session().CurrentSection, section.code);
        }
        SelectSection(0);
        CoveredEditors::Settle();
    }
}

} // namespace covered_editors

using covered_editors::CoveredEditors;

TEST_F(CoveredEditors, WhateverStandsAboveAChangedEditorTheTimeOutCoversItAndHoldsNoRecord)
{
    covered_editors::TheTimeOutCoversEveryEditorOfEverySection(*this, shell, *window);
}
