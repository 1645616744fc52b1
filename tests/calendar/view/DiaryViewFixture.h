/*
 * Puts the process-wide locale, session, cache and window slots into a known state for each test
 * and resets most of them afterwards. In place of a modal loop, each editor shown takes the front
 * script from a queue, runs it to its end and hands back the dialog's result. A test therefore
 * queues its scripts, in order, before the click or key that opens an editor.
 */
#pragma once
// The diary window and the pop-up text editor on a real keyed file: a Sunday-first system week,
// the editor lent to the shell, and its modal display run by scripts that drive it by control
// names.
#include "calendar/records/DiaryRecord.h"
#include "calendar/view/frmEditText.h"
#include "notes/view/NoteDialogFixture.h"
#include "shell/services/MainWindowServices.h"
#include "storage/SystemCalendar.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace kvtest {

class DiaryViewTest : public KeyedDatabaseTest {
protected:
    DiaryViewTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        kv::DialogState() = kv::DialogStateValues();
        path = NewFile();
        OpenCurrentDatabase();
        kv::Session().ShowPrivate = true;
        kv::DiaryCache().Wipe();
        kv::InstallTextEditor(nullptr);
        kv::MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            // Counted before the checks, so a dialog that has no script still shows up in the
            // total.
            ++editorsShown;
            auto* editor = dynamic_cast<kv::frmEditText*>(&dialog);
            EXPECT_NE(editor, nullptr) << dialog.objectName().toStdString();
            if (!editor || scripts.empty()) {
                ADD_FAILURE() << "no script for the editor";
                dialog.reject();
            } else {
                // Copied out because pop_front destroys the queued function; popping first lets a
                // script queue or open another editor without meeting itself again.
                const auto script = scripts.front();
                scripts.pop_front();
                EXPECT_TRUE(Activate(dialog));
                script(*editor);
            }
            return dialog.result();
        };
    }
    ~DiaryViewTest() override
    {
        kv::DiaryCache().Wipe();
        // The ShowModal callback captures this fixture, so it must not outlive it.
        kv::MainWindowSlots() = kv::MainWindowSlotTable();
        kv::MainWindowServices().TextEditorShown = nullptr;
        kv::MainWindowServices().ShowTextEditor = nullptr;
        kv::DialogState() = kv::DialogStateValues();
        QLocale::setDefault(QLocale::c());
    }

    static QPlainTextEdit* EditorText(kv::frmEditText& editor)
    {
        return Child<QPlainTextEdit>(editor, "txt");
    }

    // Scripts for the editor.
    static std::function<void(kv::frmEditText&)> TypeAndOk(const QString& text)
    {
        return [text](kv::frmEditText& editor) {
            Type(editor, "txt", text);
            Click(editor, "cmdOK");
        };
    }
    static std::function<void(kv::frmEditText&)> Press(const char* button)
    {
        // Captures only the pointer, so the name must live until the script runs, as a string
        // literal does.
        return [button](kv::frmEditText& editor) { Click(editor, button); };
    }

    QString path;
    kv::SystemCalendarScope week{std::make_shared<kv::FixedSystemCalendar>(
        1, kv::FirstWeekOfYear::ContainsJanuary1, QStringLiteral("M/d/yyyy"),
        QStringLiteral("dddd, MMMM d, yyyy"))};
    std::deque<std::function<void(kv::frmEditText&)>> scripts;
    int editorsShown = 0;
};

} // namespace kvtest
