#include "exchange/view/PalmImportView.h"

#include "shell/services/MainWindowServices.h"
#include "storage/ScriptedShell.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

// A registered main window that records its status comments; unregistered again at the end.
struct MainWindowSlots {
    MainWindowSlots()
    {
        MainWindowServices().MainWindow = &main;
        MainWindowServices().StatusComment = [this](const QString& text) { comments << text; };
    }
    ~MainWindowSlots() { MainWindowServices() = MainWindowServicesValues(); }
    QWidget main;
    QStringList comments;
};

TEST(ShellPalmImportUi, DialogMessagesAndQuestionGoThroughTheShell)
{
    ScriptedShell shell;
    QWidget window;
    ShellPalmImportUi ui(&window);

    EXPECT_EQ(ui.ShowOpenFileDialog(QStringLiteral("Enter Palm Memopad File"),
                                    QStringLiteral("Palm Memopad |*.mpa;*.dat")),
              QString());
    shell.fileAnswer = QStringLiteral("/data/memo.mpa");
    EXPECT_EQ(ui.ShowOpenFileDialog(QStringLiteral("t"), QStringLiteral("f|*.f")),
              QStringLiteral("/data/memo.mpa"));
    ASSERT_EQ(shell.fileDialogs.size(), 2u);
    const FileDialogRequest& request = shell.fileDialogs[0];
    EXPECT_FALSE(request.Save);
    EXPECT_TRUE(request.FileMustExist);
    EXPECT_EQ(request.Title, QStringLiteral("Enter Palm Memopad File"));
    EXPECT_EQ(request.Filter, QStringLiteral("Palm Memopad |*.mpa;*.dat"));
    EXPECT_EQ(request.FilterIndex, 1);
    EXPECT_TRUE(request.FileName.isEmpty());

    ui.ShowMessage(QStringLiteral("File import aborted!"));
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Cancel};
    EXPECT_TRUE(ui.AskOkCancel(QStringLiteral("3 records found. Start importing?")));
    EXPECT_FALSE(ui.AskOkCancel(QStringLiteral("3 records found. Start importing?")));
    ASSERT_EQ(shell.messages.size(), 3u);
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(shell.messages[1].buttons, MessageButtons::OkCancel);
}

TEST(ShellPalmImportUi, BusyDisablesTheWindowAndTheMainWindow)
{
    MainWindowSlots mainWindow;
    QWidget window;
    ShellPalmImportUi ui(&window);

    ui.SetBusy(true);
    EXPECT_FALSE(window.isEnabled());
    EXPECT_FALSE(mainWindow.main.isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui.SetStatusComment(QStringLiteral("Importing Record 1/2"));
    ui.ProcessEvents();
    ui.SetBusy(false);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(mainWindow.main.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(mainWindow.comments.contains(QStringLiteral("Importing Record 1/2")));

    // A window that has gone is passed over.
    auto* gone = new QWidget;
    ShellPalmImportUi orphan(gone);
    delete gone;
    orphan.SetBusy(true);
    orphan.SetBusy(false);
    EXPECT_TRUE(mainWindow.main.isEnabled());
}

// Thousands of records a second report their count far faster than a screen shows frames: a
// comment and an event pass run at most once a frame, and a comment held back is shown before
// the next box, so the count a box finds on the status line is the last one.
TEST(ShellPalmImportUi, CommentsAndEventPassesRunOnceAFrameAndTheLastIsShownBeforeTheBox)
{
    ScriptedShell shell;
    MainWindowSlots mainWindow;
    // Each comment with the number of boxes shown before it.
    std::vector<std::pair<QString, std::size_t>> shown;
    MainWindowServices().StatusComment = [&](const QString& text) {
        shown.emplace_back(text, shell.messages.size());
    };
    int queuedRuns = 0;
    QWidget window;
    qint64 now = 5000;
    ShellPalmImportUi ui(&window, [&] { return now; });
    const auto queue = [&] {
        QMetaObject::invokeMethod(
            &window, [&] { ++queuedRuns; }, Qt::QueuedConnection);
    };
    const qint64 frame = ShellPalmImportUi::RepaintIntervalMs;

    struct Step {
        qint64 advance;
        const char* comment;
        int queuedRunsAfter;
    };
    const Step steps[] = {
        {0, "Importing Record 1/5", 1},         // the first comment and pass run at once
        {1, "Importing Record 2/5", 1},         // within the frame: held, no pass
        {frame - 2, "Importing Record 3/5", 1}, // one millisecond short of the frame
        {1, "Importing Record 4/5", 4},         // a frame on: shown, and the held-up work runs
        {1, "Importing Record 5/5", 4},
    };
    for (const Step& step : steps) {
        now += step.advance;
        queue();
        ui.SetStatusComment(QString::fromLatin1(step.comment));
        ui.ProcessEvents();
        EXPECT_EQ(queuedRuns, step.queuedRunsAfter) << step.comment;
    }
    ui.ShowMessage(QStringLiteral("Palm Memopads imported successfully."));

    const std::vector<std::pair<QString, std::size_t>> expected{
        {QStringLiteral("Importing Record 1/5"), 0},
        {QStringLiteral("Importing Record 4/5"), 0},
        {QStringLiteral("Importing Record 5/5"), 0},
    };
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(shell.messages.size(), 1u);
}

TEST(ShellPalmImportUi, HeldCommentIsShownBeforeQuestionsAndDroppedByTheBusyChange)
{
    ScriptedShell shell;
    MainWindowSlots mainWindow;
    QWidget window;
    qint64 now = 0;
    {
        ShellPalmImportUi ui(&window, [&] { return now; });
        ui.SetStatusComment(QStringLiteral("Importing Categories"));
        ui.SetStatusComment(QStringLiteral("Held for the question"));
        ui.AskOkCancel(QStringLiteral("3 records found. Start importing?"));
        ui.SetStatusComment(QStringLiteral("Importing Record 1/3"));
        // The busy change clears the line; what was held before it is out of date.
        ui.SetBusy(false);
        ui.SetStatusComment(QStringLiteral("Held to the end"));
    }
    EXPECT_EQ(mainWindow.comments, (QStringList{"Importing Categories", "Held for the question", "",
                                                "Held to the end"}));
}

} // namespace
