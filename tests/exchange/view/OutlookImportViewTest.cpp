// The menu entries' handlers as the section windows call them, on this platform.
#include "exchange/view/OutlookImportView.h"

#include "storage/ScriptedShell.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

// Runs the two Outlook imports and the address export against a scripted shell, then reads back
// the message boxes and file dialogs it recorded. Each test creates the shell before calling a
// handler and checks afterwards that the window is left enabled.
TEST(OutlookImportView, BothImportsSayTheProgramIsNotInstalled)
{
    ScriptedShell shell;
    QWidget window;
    int reloads = 0;
    ImportOutlookCalendar(&window, [&] { ++reloads; });
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    int refreshes = 0;
    // Unlike the calendar import, which runs its callback once even without Outlook, this one must
    // leave its callback alone.
    ImportOutlookAddressbook(&window, [&] { ++refreshes; });
    EXPECT_EQ(refreshes, 0);

    ASSERT_EQ(shell.messages.size(), 2u);
    for (const RecordedMessage& message : shell.messages) {
        EXPECT_EQ(message.text, QStringLiteral("Outlook not installed."));
        EXPECT_EQ(message.buttons, MessageButtons::Ok);
    }
}

TEST(OutlookImportView, ExportCancelledWritesNothing)
{
    ScriptedShell shell;
    QWidget window;
    ExportAddressTabDelimited(&window);
    ASSERT_EQ(shell.fileDialogs.size(), 1u);
    EXPECT_TRUE(shell.fileDialogs[0].Save);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(window.isEnabled());
}

} // namespace
