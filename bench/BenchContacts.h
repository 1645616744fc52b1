#pragma once
// The contacts the benchmarks store, through the real save path: the i-th of a file, half of
// them private, in two of twenty categories each, with a text in most of the fields a contact
// has and its list name.
#include "contacts/records/ContactRecord.h"

#include <QString>

namespace kvbench {

inline constexpr int kBenchContactCategories = 20;

// The e-mail address rule the address book applies: a text with "@" in it, trimmed.
inline QString BenchEmailOf(const QString& text)
{
    return text.contains(QLatin1Char('@')) ? text.trimmed() : QString();
}

// The i-th contact, its note given.
inline kv::Contact BenchContact(long i, const QString& notes)
{
    kv::Contact c;
    c.Values[kv::ContactField::Owner] = 1;
    c.Values[kv::ContactField::Private] = i % 2 == 1;
    c.Values[kv::ContactField::FirstName] = QStringLiteral("First%1").arg(i);
    c.Values[kv::ContactField::LastName] = QStringLiteral("Last%1").arg(i);
    c.Values[kv::ContactField::CompanyName] = QStringLiteral("Company %1").arg(i % 97);
    c.Values[kv::ContactField::HomeAddressStreet] = QStringLiteral("%1 Elm Street").arg(i);
    c.Values[kv::ContactField::HomeAddressCity] = QStringLiteral("Springfield");
    c.Values[kv::ContactField::BusinessTelephoneNumber] = QStringLiteral("555-%1").arg(i);
    c.Values[kv::ContactField::Email1Address] = QStringLiteral("p%1@example.org").arg(i);
    c.Values[kv::ContactField::Notes] = notes;
    c.FileAs = QStringLiteral("Last%1, First%1").arg(i);
    c.CategoryIds = QStringLiteral("%1 %2")
                        .arg(i % kBenchContactCategories + 1)
                        .arg((i + 7) % kBenchContactCategories + 1);
    return c;
}

} // namespace kvbench
