/*
 * Checks the balance of a budget over a period. The fixture holds a BalanceRequest that the tests
 * adjust before Compute passes it to ComputeBalance. The result has one set of totals per category
 * slot, in slot order, and grand totals over all counted rows. The sums stay exact amounts;
 * BalanceRowTexts and BalanceResultTexts turn them into nine texts afterwards, by the default
 * locale of that moment.
 */
#include "budget/records/PeriodBalance.h"

#include "BudgetFixture.h"
#include "budget/records/BudgetFormat.h"

using namespace kv;
using kvtest::Amount;

namespace {

class Balance : public kvtest::BudgetFixture {
protected:
    // Categories 7 "Food" and 3 "Car", then Unfiled.
    void SetUp() override
    {
        BudgetFixture::SetUp();
        request_.Budget = 1;
        request_.From = QDate(2007, 1, 1);
        request_.To = QDate(2007, 12, 31);
        // Five combo entries give three slots, because the All and Edit entries are commands and
        // not categories. The combo's order is kept, as 7, 3, 0, and the checks below index the
        // totals by it.
        request_.Slots = BalanceSlotsFromCategories({{AllCategoriesId, QStringLiteral("< All >")},
                                                     {7, QStringLiteral("Food ")},
                                                     {3, QStringLiteral("Car")},
                                                     {0, QStringLiteral("< Unfiled >")},
                                                     {EditCategoriesId, QStringLiteral("Edit")}});
    }

    BalanceResult Compute() { return ComputeBalance(db_, request_); }

    // The arguments are in the order of the kind numbers: public credit, public debit, private
    // credit, private debit.
    static KindTotals Kinds(const char* a, const char* b, const char* c, const char* d)
    {
        return {Amount(a), Amount(b), Amount(c), Amount(d)};
    }

    BalanceRequest request_;
};

} // namespace

TEST_F(Balance, SlotsFollowTheCategoryCombo)
{
    ASSERT_EQ(request_.Slots.size(), 3u);
    EXPECT_EQ(request_.Slots[0].Id, 7);
    EXPECT_EQ(request_.Slots[1].Id, 3);
    EXPECT_EQ(request_.Slots[2].Id, 0);
}

// Category 42 has no slot, so its 1.5 goes to Unfiled, the slot of id 0. The owner is not a
// condition: the 0.25 of owner 9 counts there too. The rows of 1000 are all left out, each for a
// different reason, so a wrongly counted one would stand out at once.
TEST_F(Balance, SumsPerCategoryAndKindWithGrandTotals)
{
    Add(1, QDate(2007, 3, 1), "25", TransactionKind::PublicCredit, 7);
    Add(1, QDate(2007, 3, 2), "10", TransactionKind::PublicDebit, 7);
    Add(1, QDate(2007, 3, 3), "5", TransactionKind::PrivateCredit, 7);
    Add(1, QDate(2007, 3, 4), "8", TransactionKind::PrivateDebit, 7);
    Add(1, QDate(2007, 12, 31), "20", TransactionKind::PublicDebit, 3);
    Add(1, QDate(2007, 1, 1), "1.5", TransactionKind::PublicCredit, 42);       // deleted category
    Add(1, QDate(2007, 6, 1), "0.25", TransactionKind::PrivateDebit, 0, 0, 9); // another owner
    Add(2, QDate(2007, 6, 1), "1000", TransactionKind::PublicCredit, 7);       // another budget
    Add(1, QDate(2008, 1, 1), "1000", TransactionKind::PublicCredit, 7);       // after the period
    Add(1, QDate(2007, 6, 1), "1000", 5, 7); // a kind outside 0 to 3 counts nowhere
    const std::int32_t broken = Add(1, QDate(2007, 6, 1), "1000", 0, 7);
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {DbValue(QByteArray("garbage").toStdString()), DbValue(broken)});

    const BalanceResult result = Compute();
    ASSERT_EQ(result.Totals.size(), 3u);
    EXPECT_EQ(result.Totals[0], Kinds("25", "10", "5", "8"));
    EXPECT_EQ(result.Totals[1], Kinds("0", "20", "0", "0"));
    EXPECT_EQ(result.Totals[2], Kinds("1.5", "0", "0", "0.25"));
    // Per kind: 25 + 1.5 = 26.5, 10 + 20 = 30, 5, and 8 + 0.25 = 8.25.
    EXPECT_EQ(result.GrandTotals, Kinds("26.5", "30", "5", "8.25"));

    // The nine texts are three groups of public, private and sum: credits 25, 5, 30; debits 10, 8,
    // 18; and credits less debits 15, -3, 12.
    EXPECT_EQ(BalanceRowTexts(result.Totals[0], true),
              (std::array<QString, 9>{"25.00", "5.00", "30.00", "10.00", "8.00", "18.00", "15.00",
                                      "-3.00", "12.00"}));
    // Without private amounts the private texts and the sums are empty strings, but they keep
    // their places, so the public ones stay at 0, 3 and 6.
    EXPECT_EQ(BalanceRowTexts(result.Totals[1], false),
              (std::array<QString, 9>{"0.00", "", "", "20.00", "", "", "-20.00", "", ""}));
    // The grand totals use the same nine places, with a space in front of each text.
    EXPECT_EQ(BalanceResultTexts(result.GrandTotals, true),
              (std::array<QString, 9>{" 26.50", " 5.00", " 31.50", " 30.00", " 8.25", " 38.25",
                                      " -3.50", " -3.25", " -6.75"}));
    EXPECT_EQ(BalanceResultTexts(result.GrandTotals, false),
              (std::array<QString, 9>{" 26.50", "", "", " 30.00", "", "", " -3.50", "", ""}));
}

// Slots without any rows still get totals of zero, so the callers can show a line for each
// category.
TEST_F(Balance, AnEmptyPeriodGivesZeroRows)
{
    const BalanceResult result = Compute();
    ASSERT_EQ(result.Totals.size(), 3u);
    EXPECT_EQ(BalanceRowTexts(result.Totals[2], true)[8], QStringLiteral("0.00"));
    EXPECT_EQ(BalanceResultTexts(result.GrandTotals, true)[0], QStringLiteral(" 0.00"));
}

// The amounts 1, 2 and 4 give a different sum for each choice of rows, so the total tells which
// rows were counted. Filter 0 selects rows without a mode and is not the same as the filter for
// all modes.
TEST_F(Balance, PaymentModeFilter)
{
    Add(1, QDate(2007, 5, 1), "1", 0, 7, 0);
    Add(1, QDate(2007, 5, 1), "2", 0, 7, 3);
    Add(1, QDate(2007, 5, 1), "4", 0, 7, 5);
    for (const auto& [filter, sum] : {std::pair{AllPaymentModesId, "7"}, std::pair{0, "1"},
                                      std::pair{3, "2"}, std::pair{6, "0"}}) {
        request_.PayModeFilter = filter;
        EXPECT_EQ(Compute().GrandTotals[0], Amount(sum)) << filter;
    }
}

// Both ends of the period are included, so equal dates cover one whole day. Category 42 has
// neither a slot nor an Unfiled slot to fall into here: its 4 is missing from the slot totals, yet
// it counts in the grand total, 2 + 4 = 6.
TEST_F(Balance, OneDayPeriodAndRowsWithoutAnUnfiledSlot)
{
    Add(1, QDate(2007, 5, 1), "1", 0, 7);
    Add(1, QDate(2007, 5, 2), "2", 0, 7);
    Add(1, QDate(2007, 5, 2), "4", 0, 42);
    request_.From = request_.To = QDate(2007, 5, 2);
    request_.Slots = {{7, QStringLiteral("Food")}};
    const BalanceResult result = Compute();
    EXPECT_EQ(result.Totals[0][0], Amount("2"));
    EXPECT_EQ(result.GrandTotals[0], Amount("6"));
}

// The two outer rows lie exactly on the first and last day, so 7 proves that neither end is cut
// off.
TEST_F(Balance, TheTotalPeriodCoversEveryAcceptedDate)
{
    Add(1, QDate(1907, 7, 3), "1", 0);
    Add(1, QDate(1999, 12, 31), "2", 0);
    Add(1, QDate(2076, 3, 31), "4", 0);
    request_.From = TotalPeriodFirstDay();
    request_.To = TotalPeriodLastDay();
    EXPECT_EQ(request_.From, QDate(1907, 7, 3));
    EXPECT_EQ(request_.To, QDate(2076, 3, 31));
    EXPECT_EQ(Compute().GrandTotals[0], Amount("7"));
}

// The balance groups thousands as the transaction list does, in the user's locale.
TEST_F(Balance, AmountsAreGroupedAsTheTransactionListShowsThem)
{
    struct Case {
        const char* locale;
        const char* row;    // public credit, written out by hand
        const char* result; // its grand total
    };
    Add(1, QDate(2007, 3, 1), "1235905.74", TransactionKind::PublicCredit, 7);
    const BalanceResult result = Compute();
    for (const Case& c : {Case{"es_ES", "1.235.905,74", " 1.235.905,74"},
                          Case{"en_US", "1,235,905.74", " 1,235,905.74"},
                          Case{"de_DE", "1.235.905,74", " 1.235.905,74"}}) {
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        EXPECT_EQ(BalanceRowTexts(result.Totals[0], true)[0], QLatin1String(c.row)) << c.locale;
        EXPECT_EQ(BalanceResultTexts(result.GrandTotals, true)[0], QLatin1String(c.result))
            << c.locale;
        EXPECT_EQ(BalanceRowTexts(result.Totals[0], true)[0],
                  FormatGroupedAmount(Amount("1235905.74")));
    }
}
