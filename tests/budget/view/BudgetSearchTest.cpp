// The budget in the search across sections: a transaction found by its note and opened in its
// month from the main window's Find, and a budget guarded by a PIN searched only once its PIN
// was given.
#include "BudgetWindowFixture.h"
#include "budget/records/BudgetRecords.h"
#include "budget/view/BudgetModule.h"
#include "records/RecordSearch.h"
#include "shell/window/frmFind.h"
#include "shell/window/frmMDI.h"

#include <QTreeWidget>
#include <algorithm>
#include <vector>

using namespace kv;
using namespace kvtest;

namespace {

// Puts the real main window and the budget's module on top of the budget fixture. Records are
// stored first, then Start builds and loads the window, and only then can Find be used, since main
// is null until Start has run.
class BudgetSearch : public BudgetWindowTest {
protected:
    // Stores a row of kind 1 with the fixed amount 12.50 and a note, which the base fixture's Add
    // cannot set. The returned key lets a test look the row up in the month list later.
    std::int32_t AddWithNote(std::uint8_t budget, const QDate& date, const QString& description,
                             const QString& note)
    {
        BudgetTransaction t = InitTransaction(1, 0, date);
        t.Amount = *ParseAmount(QStringLiteral("12.50"));
        t.DCWB = 1;
        t.Description = description;
        t.Note = note;
        EXPECT_EQ(SaveTransaction(Session().CurrentDatabase, t, budget), 0);
        return t.Key;
    }
    // Runs Edit > Find with a script for the dialog.
    void Find(const QString& text, const std::function<void(QDialog&, QTreeWidget&)>& then)
    {
        // The script is queued before the operation runs, because the modal display takes the
        // front script the moment the dialog is shown. It fills in the text, searches, and hands
        // the filled list to the callback while the dialog still exists; the callback decides how
        // the dialog is left.
        scripts.push_back([text, then](QDialog& dialog) {
            SetText(dialog, "txtFind", text);
            Click(dialog, "cmdFind");
            then(dialog, *Child<QTreeWidget>(dialog, "LV"));
        });
        main->RunOperation(QStringLiteral("frmFind"));
    }
    void Start()
    {
        module = std::make_shared<BudgetModule>();
        RegisterSectionModule(module);
        main = std::make_unique<frmMDI>(QStringLiteral("17"),
                                        folder.file(QStringLiteral("instance.lock")));
        ASSERT_TRUE(main->MDIForm_Load());
        InstallFind();
    }
    void TearDown() override
    {
        // The main window is destroyed while the module still exists, and both are released before
        // the base destructor resets the main window's slots and the section modules.
        main.reset();
        module.reset();
    }

    std::shared_ptr<BudgetModule> module;
    std::unique_ptr<frmMDI> main;
};

} // namespace

TEST_F(BudgetSearch, FindsATransactionByItsNoteAndOpensItInItsMonth)
{
    // A row without the searched text, in another month: the single hit proves the filter, and the
    // later move to March 2023 cannot come from this row.
    Add(0, QDate(2024, 5, 2), "5", 1, QStringLiteral("lunch"));
    const std::int32_t rent =
        AddWithNote(0, QDate(2023, 3, 9), QStringLiteral("rent"), QStringLiteral("to Kowalski"));
    Start();
    // The text is a lower-case part of "to Kowalski", so the match must ignore case and accept a
    // fragment of a word.
    Find(QStringLiteral("kowal"), [&](QDialog& dialog, QTreeWidget& list) {
        ASSERT_EQ(list.topLevelItemCount(), 1);
        EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("$ Budget 1"));
        EXPECT_EQ(list.topLevelItem(0)->text(1), QStringLiteral("rent"));
        EXPECT_EQ(list.topLevelItem(0)->text(2),
                  QLocale().toString(QDate(2023, 3, 9), QLocale::ShortFormat));
        list.setCurrentItem(list.topLevelItem(0));
        Click(dialog, "cmdGoto");
    });
    frmBudget* budget = module->Window();
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(Session().CurrentSection, BudgetSectionCode);
    EXPECT_EQ(budget->ShownMonthDate().year(), 2023);
    EXPECT_EQ(budget->ShownMonthDate().month(), 3);
    auto* list = Child<QTreeView>(*budget, "LV1");
    // An invalid index has row -1, so validity is checked before the row is compared with the one
    // the model gives for the key.
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(list->currentIndex().row(), budget->MonthModel()->RowOfKey(rent));
}

TEST_F(BudgetSearch, ABudgetGuardedByAPinIsSearchedOnceItsPinWasGiven)
{
    BudgetNameList budgets = DefaultBudgetNames();
    // Index 2 is the third default budget, the one stored under number 2 and captioned "Budget 3"
    // in the hits.
    budgets[2].RequestPin = true;
    ASSERT_EQ(SaveBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), budgets), 0);
    AddWithNote(0, QDate(2024, 5, 3), QStringLiteral("open rent"), QString());
    AddWithNote(2, QDate(2024, 5, 4), QStringLiteral("guarded rent"), QString());
    Start();
    QStringList found;
    const auto collect = [&](QDialog& dialog, QTreeWidget& list) {
        found.clear();
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            found << list.topLevelItem(row)->text(0) + QLatin1Char('|') +
                         list.topLevelItem(row)->text(1);
        found.sort(); // rows come in the order of their keys, which are random
        dialog.reject();
    };
    Find(QStringLiteral("rent"), collect);
    EXPECT_EQ(found, QStringList{QStringLiteral("$ Budget 1|open rent")});

    // Marks budget 2 as verified directly, without a prompt. The same search then finds both rows,
    // so the mark alone makes the difference.
    PinVerifiedBudgets()[2] = true;
    Find(QStringLiteral("rent"), collect);
    EXPECT_EQ(found, (QStringList{QStringLiteral("$ Budget 1|open rent"),
                                  QStringLiteral("$ Budget 3|guarded rent")}));
    // The mark is set outside this fixture's own members, so it is taken back here to keep the
    // budget guarded for tests that follow.
    PinVerifiedBudgets()[2] = false;
}

// Each hit shows its day in the short form of the locale in use, and its budget's caption and
// key; many hits, found on several threads, are handed over in the order of their keys.
TEST_F(BudgetSearch, HitsShowTheirDayInTheLocalesShortForm)
{
    constexpr int kHits = 300;
    // One database transaction spans all 301 saves, so they are committed together.
    Session().CurrentDatabase.BeginTrans();
    // Even values of i go to budget 0 and odd ones to budget 1, which gives 150 hits each, the
    // kHits / 2 counted below.
    for (int i = 0; i < kHits; ++i)
        AddWithNote(static_cast<std::uint8_t>(i % 2), QDate(2023, 3, 9), QStringLiteral("rent"),
                    QStringLiteral("to Kowalski"));
    Add(0, QDate(2023, 3, 9), "5", 1, QStringLiteral("lunch"));
    Session().CurrentDatabase.CommitTrans();
    // The module is searched directly, without a main window or a Find dialog, so the candidates
    // are seen as the module hands them over.
    BudgetModule budget;
    const struct {
        QLocale locale;
        const char* day;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "09.03.23"}, // the week starts on Monday
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/9/23"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        for (int pass = 0; pass < 2; ++pass) { // the first fills the cache, the second reads it
            SearchQuery query;
            query.Text = QStringLiteral("KOWAL");
            query.ShowPrivate = true;
            std::vector<std::int32_t> keys;
            QStringList sections;
            budget.SearchRecords(SearchVisitor(query, [&](SearchCandidate& candidate) {
                // The vector and the string list have no lock, so collecting here relies on the
                // hits being handed over one at a time.
                keys.push_back(candidate.Key);
                EXPECT_EQ(candidate.Spec, QLatin1String(c.day)) << c.locale.name().toStdString();
                EXPECT_EQ(candidate.Item, QStringLiteral("rent"));
                sections << candidate.SectionText + QLatin1Char('|') + candidate.SectionKey;
                // Wiping comes last, after the key and section have been copied out and the texts
                // compared.
                WipeCandidate(candidate);
                return true;
            }));
            ASSERT_EQ(keys.size(), static_cast<std::size_t>(kHits));
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
            EXPECT_EQ(sections.count(QStringLiteral("$ Budget 1|$0")), kHits / 2);
            EXPECT_EQ(sections.count(QStringLiteral("$ Budget 2|$1")), kHits / 2);
        }
        // The cache is emptied before the next locale, so that its first pass fills the cache
        // again instead of reading what the previous locale left.
        WipeBudgetCache();
    }
}
