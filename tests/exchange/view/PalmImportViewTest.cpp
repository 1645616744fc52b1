#include "exchange/view/PalmImportView.h"

#include "shell/MainWindowServices.h"
#include "storage/ScriptedShell.h"

#include <QApplication>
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

} // namespace
