// The full edition walked as a user goes through it on real files: a new database offered at the
// first start, a record in every section, the program ended and started again with the
// passphrase, and each record found by the search across all sections and opened from its hit.
// With KELVANE_SCREENSHOT_DIR set, every section's window and the search window are saved there.
#include "SectionSamples.h"
#include "WholeProgramFixture.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/frmBudget.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/ScriptedQtShell.h"
#include "shell/window/StartupFlows.h"
#include "storage/Currency.h"
#include "storage/DatabaseOpening.h"

#include <QDir>
#include <QSettings>

using namespace kv;
using namespace kvtest::samples;

namespace {

const QString kWalkPassphrase = QStringLiteral("Seven quiet harbours at dusk");

void BudgetShown(std::int32_t)
{
    frmBudget* window = SectionOf<BudgetModule>(BudgetSectionCode).Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ShownMonthDate().year(), 2023);
    EXPECT_EQ(window->ShownMonthDate().month(), 3);
}

void SavePicture(QWidget& widget, const QString& name)
{
    if (const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR"); !folder.isEmpty()) {
        // The window left behind goes and the toolbar and layouts settle, as between two clicks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name +
                           QStringLiteral(".png"));
    }
}

class WalkThrough : public kvtest::WholeProgramFixture {
protected:
    // A start of the program with every section, the window as big as a laptop's screen.
    void StartProgram()
    {
        PrepareStart();
        InstallFind();
        MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("frmTip")) {
                dialog.reject();
                return dialog.result();
            }
            return modals.Run(dialog);
        };
        ShowStarted();
    }
    void EndProgram()
    {
        ShutdownProgram();
        window.reset();
    }

    // Edit > Find over every section; picture names the saved picture of the search window.
    QStringList Find(const QString& text, bool goTo, const QString& picture = QString())
    {
        const auto choose = [](QDialog& dialog) {
            Child<QAbstractButton>(dialog, "cmdSelectAll")->click();
        };
        const auto seen = [&](QDialog& dialog) {
            if (picture.isEmpty())
                return;
            dialog.resize(dialog.sizeHint().expandedTo(QSize(640, 420)));
            SavePicture(dialog, picture);
        };
        return FindRows(*window, modals, choose, text, goTo, seen);
    }

    ModalScripts modals;
};

} // namespace

TEST_F(WalkThrough, EverySectionKeepsItsRecordAcrossARestartAndOpensItFromTheSearch)
{
    // The first start offers the default database; Yes and a passphrase create and open it.
    shell.answers = {MessageAnswer::Yes};
    shell.entries = {kWalkPassphrase};
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    const QString file = Session().DbPath;

    AddSampleCategories();
    std::vector<SearchCase> cases = SampleCases();
    cases.push_back({"budget transaction", BudgetSectionCode, AddBudgetTransaction,
                     QStringLiteral("kowal"), QStringLiteral("12.50"),
                     QStringLiteral("$ Budget 1|rent|3/9/23"), BudgetShown});
    std::vector<std::int32_t> keys;
    for (const SearchCase& c : cases)
        keys.push_back(c.add());
    EndProgram();
    ASSERT_FALSE(Session().DatabaseOpen);

    // The next start reopens the same file once the passphrase is given.
    shell.messages.clear();
    endCalls = 0;
    shell.entries = {kWalkPassphrase};
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, file);
    EXPECT_EQ(shell.messages, QStringList());
    // The views the user chose stay theirs when a hit opens a day.
    Session().UserSettings.CalView = CalendarView::Week;
    Session().UserSettings.DiaryShow = 1;

    // A word of three sections' texts lists a hit of each.
    QStringList sections;
    for (const QString& row : Find(QStringLiteral("the"), false, QStringLiteral("frmFind")))
        sections << row.section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(sections, (QStringList{QStringLiteral("Calendar"), QStringLiteral("Diary"),
                                     QStringLiteral("Confidential")}));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SearchCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.found, true), QStringList{c.row});
        EXPECT_EQ(Session().CurrentSection, c.code);
        c.shown(keys[i]);
        SavePicture(*window, QStringLiteral("section-%1").arg(c.code));
        // The calendar brings its view buttons into the toolbar.
        if (c.code == CalendarSectionCode) {
            EXPECT_TRUE(window->ToolbarButton(7)->isVisible());
        }
    }
    EXPECT_EQ(shell.messages, QStringList());
    EXPECT_EQ(endCalls, 0);
}
