/*
 * Checks the field table of BudgetTransaction against its layout text, by reading and writing the
 * fields through it, and checks that WipeTransaction returns a filled transaction to its
 * default-constructed state.
 */
#include "budget/records/BudgetTransaction.h"
#include "support/RecordFieldsCheck.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(TransactionFields, TableCoversEveryField)
{
    test::ExpectTableMatchesLayout(TransactionFields, TransactionLayoutText);
    test::ExpectEveryFieldRoundTrips(TransactionFields, BudgetTransaction());
    test::ExpectEveryFieldOverwritten(TransactionFields, BudgetTransaction());
    BudgetTransaction transaction;
    test::FillEveryField(TransactionFields, transaction);
    transaction.Category = 2;
    WipeTransaction(transaction);
    EXPECT_EQ(transaction, BudgetTransaction());
}
