/*
 * Points the process-wide session, dialog state and UI hooks at one test's database and puts them
 * back afterwards, so that dialogs which read these globals can be driven by control name. A test
 * queues its answers, clicks through Click, then checks what was asked and what reached the file.
 * Writes are judged by the stored bytes from StoredCipher and by the decoded payload from ModeOf.
 * A derived fixture that overrides SetUp has to call this one before it touches the database or
 * the hooks.
 */
#pragma once
// The budget's list dialogs on a real keyed database: the file is the session's open database,
// the logged-in user owns transactions as number 1, message boxes answer from a script and the
// input box from a queue.
#include "budget/records/BudgetFixture.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/ListRows.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/UiHooks.h"
#include "storage/PayloadCodec.h"
#include "storage/ScriptedShell.h"

#include <QAbstractButton>
#include <QTest>
#include <deque>

namespace kvtest {

inline const kv::BudgetUser kDialogUser{4321, 1};
inline const kv::BudgetUser kOtherDialogUser{8765, 2};

class ListDialogFixture : public BudgetFixture {
protected:
    void SetUp() override
    {
        BudgetFixture::SetUp();
        kv::StorageSession& session = kv::Session();
        session.CurrentDatabase = kv::DBEngine::OpenDatabase(path_);
        session.CurrentUser.Id = kDialogUser.Id;
        session.CurrentUser.Number = kDialogUser.Number;
        session.DatabaseOpen = true;
        kv::DialogState() = kv::DialogStateValues();
        kv::UiHooks().InputBox = [this](const QString& prompt, const QString& title,
                                        const QString& defaultText) -> std::optional<QString> {
            // Recorded before the queue is looked at, so a prompt that finds no answer is listed
            // too.
            prompts.push_back(title + QLatin1Char('|') + prompt + QLatin1Char('|') + defaultText);
            // An exhausted queue answers like Cancel (nullopt), which is distinct from a queued
            // empty string.
            if (inputs.empty())
                return std::nullopt;
            std::optional<QString> answer = inputs.front();
            inputs.pop_front();
            return answer;
        };
    }

    void TearDown() override
    {
        // The input hook captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        kv::UiHooks() = kv::DefaultUiHooks();
        kv::DialogState() = kv::DialogStateValues();
        kv::MainWindowSlots() = kv::MainWindowSlotTable();
        kv::MainWindowServices() = kv::MainWindowServicesValues();
        kv::StorageSession& session = kv::Session();
        session.CurrentDatabase.Close();
        session.CurrentUser = kv::CurrentUserValues();
        session.DatabaseOpen = false;
        BudgetFixture::TearDown();
    }

    // The form must be shown, or the visibility check fails. A failed ASSERT leaves only this
    // function: the calling test runs on without the click.
    static void Click(QWidget* form, const char* name)
    {
        auto* button = form->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QStringList MessageTexts() const { return shell.messageTexts(); }

    // The fEtx of a list row as stored, to show that nothing was written.
    kv::ByteString StoredCipher(std::uint8_t section, const kv::BudgetUser& user = kDialogUser)
    {
        kv::Recordset rs = db_.OpenRecordset(
            QStringLiteral("SELECT fEtx FROM tt WHERE fSec=? And fSub=17 And fR1=?"),
            kv::dbOpenSnapshot, {kv::DbValue(section), kv::DbValue(user.Id)});
        return rs.Eof() ? kv::ByteString() : rs.Value(0).AsBytes();
    }

    // Text that is no number also gives 0, the value of a transaction without a mode.
    int ModeOf(std::int32_t key)
    {
        return kv::FindField(Payload(key), kv::TransactionField::PayMode).Value.toString().toInt();
    }

    ScriptedShell shell;
    std::deque<std::optional<QString>> inputs;
    QStringList prompts;
};

} // namespace kvtest
