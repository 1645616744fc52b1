/*
 * Drives the budget window and its dialogs without anyone at the screen. The constructor opens a
 * database, resets the shared state and installs a modal display that runs the next queued script;
 * tests then store rows, call Open and read the window through the helpers. Scripts must be queued
 * before the action that shows their dialog. Session, dialog state, slots and default locale are
 * shared by the whole process, so the destructor puts back the ones that would reach later tests.
 */
#pragma once
// The budget window on a real keyed database, with the main window's modal display replaced by
// scripts that drive each dialog by its control names, and a scripted shell answering messages
// and passphrase prompts.
#include "budget/records/BudgetNames.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/MonthListModel.h"
#include "budget/view/frmBudget.h"
#include "budget/view/frmEditBudget.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/window/SectionModule.h"
#include "storage/KeyedDatabaseFixture.h"
#include "support/NamedControls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <deque>
#include <functional>
#include <memory>

namespace kvtest {

// Tries a single-line box first, then a multi-line one. An unknown name is recorded as a failure
// without stopping the script, which can still close its dialog.
inline void SetText(QDialog& dialog, const char* name, const QString& text)
{
    if (auto* box = dialog.findChild<QLineEdit*>(QLatin1String(name)))
        box->setText(text);
    else if (auto* note = dialog.findChild<QPlainTextEdit*>(QLatin1String(name)))
        note->setPlainText(text);
    else
        ADD_FAILURE() << "no text box " << name;
}

class BudgetWindowTest : public KeyedDatabaseTest {
protected:
    BudgetWindowTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        kv::DialogState() = kv::DialogStateValues();
        path = NewFile();
        OpenCurrentDatabase();
        kv::Session().ShowPrivate = true;
        kv::WipeBudgetCache();
        kv::MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            ++dialogsShown;
            // An unexpected dialog fails the test but is rejected, so the calling code gets a
            // result and carries on instead of waiting for input.
            if (scripts.empty()) {
                ADD_FAILURE() << "no script for " << dialog.objectName().toStdString();
                dialog.reject();
            } else {
                // The script leaves the queue before it runs, so a dialog opened from within it
                // takes the next script and not the same one again.
                const auto script = scripts.front();
                scripts.pop_front();
                script(dialog);
            }
            return dialog.result();
        };
    }
    ~BudgetWindowTest() override
    {
        // The window goes first, while the slots, modules and dialog state it may use are still in
        // place. The slot table is reset next because its display function holds a pointer to this
        // fixture.
        window.reset();
        kv::MainWindowSlots() = kv::MainWindowSlotTable();
        kv::ClearSectionModules();
        kv::DialogState() = kv::DialogStateValues();
        kv::WipeBudgetCache();
        QLocale::setDefault(QLocale::c());
    }

    kv::frmBudget& Open()
    {
        // The clock reads the member today at each call, so a test sets the date before Open, or
        // changes it later for the same window. A repeated call builds the new window before the
        // old one is destroyed.
        window = std::make_unique<kv::frmBudget>(nullptr, [this] { return today; });
        window->resize(1100, 700);
        return *window;
    }

    // A transaction stored through the real save path.
    std::int32_t Add(std::uint8_t budget, const QDate& date, const char* amount, int dcwb,
                     const QString& description = QStringLiteral("item"), int category = 0)
    {
        kv::BudgetTransaction t = kv::InitTransaction(1, category, date);
        // The parsed amount is used without a check, so callers must pass text that ParseAmount
        // accepts.
        t.Amount = *kv::ParseAmount(QString::fromLatin1(amount));
        t.DCWB = static_cast<std::int16_t>(dcwb);
        t.Private = kv::IsPrivateKind(dcwb);
        t.Description = description;
        EXPECT_EQ(kv::SaveTransaction(kv::Session().CurrentDatabase, t, budget), 0);
        return t.Key;
    }

    std::optional<kv::BudgetTransaction> Stored(std::int32_t key)
    {
        // Any load result other than Loaded gives an empty optional, so callers check it before
        // use.
        kv::BudgetTransaction t;
        if (kv::LoadTransaction(kv::Session().CurrentDatabase, key, t) != kv::LoadResult::Loaded)
            return std::nullopt;
        return t;
    }

    std::int64_t BudgetRows() { return CountRows(path, QStringLiteral("fSec=17")); }

    // Needs a window from Open; Column and Select go through here and share that condition.
    kv::MonthListModel& Model() { return *window->MonthModel(); }
    // The texts of one column of the month list, top to bottom.
    QStringList Column(int column)
    {
        QStringList texts;
        for (int row = 0; row < Model().rowCount(); ++row)
            texts << Model().index(row, column).data().toString();
        return texts;
    }
    QString Text(const char* label) { return Child<QLabel>(*window, label)->text(); }
    void Select(int row)
    {
        auto* list = Child<QTreeView>(*window, "LV1");
        list->setCurrentIndex(Model().index(row, 0));
    }
    QStringList Messages() const { return shell.messageTexts(); }

    QDate today{2024, 5, 15};
    QString path;
    std::unique_ptr<kv::frmBudget> window;
    std::deque<std::function<void(QDialog&)>> scripts;
    int dialogsShown = 0;
};

} // namespace kvtest
