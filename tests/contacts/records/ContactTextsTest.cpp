// The texts a contact is listed by: the slot order, the list's communication text, the e-mail
// list, the name forms, the imports' FileAs and the calendar rows a save asks for.
#include "ContactFixture.h"
#include "platform/DateTime.h"
#include "support/SystemLocales.h"
#include "support/TestSupport.h"

using namespace kv;

namespace {

// Fields not listed stay as a new ContactValues has them, so each case fills only what it tests. A
// field listed twice keeps its last value. The index is cast without a range check here, so
// callers must pass valid field numbers.
ContactValues Values(std::initializer_list<std::pair<int, QVariant>> fields)
{
    ContactValues values;
    for (const auto& [field, value] : fields)
        values[static_cast<std::size_t>(field)] = value;
    return values;
}

// The offsets are the same numbers a ComSort text holds: Com(10) is the field that "10" in such a
// text stands for.
constexpr int Com(int offset)
{
    return ContactField::ComStart + offset;
}

} // namespace

TEST(ContactTexts, ComSortStandsForTenOffsetsOrTheDefault)
{
    // Every slot differs from the default order, so a parser that fell back to the default for
    // this text would be noticed.
    const ComOrder reversed{20, 19, 18, 17, 16, 15, 14, 13, 12, 11};
    struct Case {
        QVariant value;
        ComOrder order;
    };
    // The fallback is all or nothing: one bad part discards the whole text, even when nine parts
    // are good. The double blank matters because splitting at blanks gives ten parts there, one of
    // them empty, and that part must not pass as 0. Offsets 0 to 20 are accepted. Repeats are too,
    // so an order need not name ten different fields.
    const Case cases[] = {
        {QVariant(), DefaultComOrder()},
        {QStringLiteral(""), DefaultComOrder()},
        {QStringLiteral("5 0"), DefaultComOrder()},
        {QStringLiteral("0 2 5 7 10 13 16 18 19"), DefaultComOrder()},      // nine
        {QStringLiteral("0 2 5 7 10 13 16 18 19 20 1"), DefaultComOrder()}, // eleven
        {QStringLiteral("0 2 5 7 10 13 16 18 19 20 "), DefaultComOrder()},  // trailing blank
        {QStringLiteral("0 2  5 7 10 13 16 18 19"), DefaultComOrder()},     // double blank
        {QStringLiteral("0 2 5 7 10 13 16 18 19 21"), DefaultComOrder()},   // no such field
        {QStringLiteral("0 2 5 7 10 13 16 18 19 -1"), DefaultComOrder()},
        {QStringLiteral("0 2 5 7 x 13 16 18 19 20"), DefaultComOrder()},
        {QStringLiteral("20 19 18 17 16 15 14 13 12 11"), reversed},
        {QStringLiteral("3 3 3 3 3 3 3 3 3 3"), ComOrder{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseComSort(c.value), c.order) << c.value.toString().toStdString();
    // Joining is the reverse of parsing; the constant text and the default order have to be
    // changed together.
    EXPECT_EQ(JoinComSort(DefaultComOrder()), QLatin1String(DefaultComSortText));
    EXPECT_EQ(JoinComSort(reversed), QStringLiteral("20 19 18 17 16 15 14 13 12 11"));
}

TEST(ContactTexts, ComSortOfAnImportedContactFollowsItsFilledFields)
{
    // Twelve filled fields compete for ten slots, so some must be left out.
    ContactValues twelve;
    for (int k = 0; k < 12; ++k)
        twelve[static_cast<std::size_t>(Com(k))] = QStringLiteral("v");
    struct Case {
        const char* name;
        ContactValues values;
        const char* comSort;
    };
    // Filled fields come first, by rising offset, then the default order fills up to ten without
    // repeats. With 0 and 6 filled, the order starts "0 6", continues with 2 5 7 10 13 16 18 19,
    // and the default's 20 no longer fits. With twelve filled, the last slot holds 10, the first
    // e-mail field, and 9 and 11 drop out.
    const Case cases[] = {
        {"none", ContactValues(), DefaultComSortText},
        {"e-mail only", Values({{Com(10), QStringLiteral("a@b.org")}}),
         "10 0 2 5 7 13 16 18 19 20"},
        {"work and mobile 2",
         Values({{Com(0), QStringLiteral("1")}, {Com(6), QStringLiteral("2")}}),
         "0 6 2 5 7 10 13 16 18 19"},
        {"twelve", twelve, "0 1 2 3 4 5 6 7 8 10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComSortFromValues(c.values), QLatin1String(c.comSort)) << c.name;
}

TEST(ContactTexts, ContactInfoTextShowsTheDisplaySlotWithItsLabel)
{
    const QString address = QStringLiteral("ann@example.org");
    // This has to stay longer than the limit less the label. With MaxListTextLength at 308 or more
    // nothing would be cut, and the last case would pass without testing the cut.
    const QString longNumber = QString(300, QLatin1Char('5'));
    struct Case {
        const char* name;
        ContactValues values;
        QString text;
    };
    // ComDisplay is a slot in the order, not a field offset: slot 4 of the default order leads to
    // offset 10, and slot 1 of "1 20 2 ..." to offset 20. A slot outside the order falls back to
    // slot 0, but a valid slot whose field is empty gives no text, even if another field is
    // filled. A value that is empty after the cut at a control character gets no label either. The
    // "- 8" is the length of "  [Work]".
    const Case cases[] = {
        {"e-mail in slot 4 of the default order",
         Values({{Com(10), address}, {ContactField::ComDisplay, 4}}),
         address + QStringLiteral("  [E-Mail]")},
        {"empty display slot",
         Values({{Com(0), QStringLiteral("1")}, {ContactField::ComDisplay, 4}}), QString()},
        {"no ComDisplay: slot 0", Values({{Com(0), QStringLiteral("555")}}),
         QStringLiteral("555  [Work]")},
        {"ComDisplay out of range: slot 0",
         Values({{Com(0), QStringLiteral("555")}, {ContactField::ComDisplay, 12}}),
         QStringLiteral("555  [Work]")},
        {"own order",
         Values({{Com(20), QStringLiteral("777")},
                 {ContactField::ComSort, QStringLiteral("1 20 2 3 4 5 6 7 8 9")},
                 {ContactField::ComDisplay, 1}}),
         QStringLiteral("777  [Company main]")},
        {"cut at a control character", Values({{Com(0), QStringLiteral("555-1\n555-2")}}),
         QStringLiteral("555-1  [Work]")},
        {"only a control character", Values({{Com(0), QStringLiteral("\t")}}), QString()},
        {"long value cut to fit with its label", Values({{Com(0), longNumber}}),
         longNumber.left(MaxListTextLength - 8) + QStringLiteral("  [Work]")},
    };
    for (const Case& c : cases) {
        const QString text = ContactInfoText(c.values);
        EXPECT_EQ(text, c.text) << c.name;
        // The limit covers value and label together, so the value is what gives way.
        EXPECT_LE(text.size(), MaxListTextLength) << c.name;
    }
    // The tab-delimited import joins with one blank.
    EXPECT_EQ(FormatContactInfo(QStringLiteral("555"), 5, QStringLiteral(" [")),
              QStringLiteral("555 [Mobile]"));
}

TEST(ContactTexts, EmailListCountsTheAddressesTheRuleFinds)
{
    struct Case {
        const char* name;
        ContactValues values;
        QString list; // empty: no address, random filler expected
        int count;
    };
    const Case cases[] = {
        {"two of three",
         Values({{ContactField::EmailStart, QStringLiteral("a@x.org")},
                 {ContactField::EmailStart + 2, QStringLiteral(" B@y.org ")}}),
         QChar(2) + QStringLiteral(";a@x.org;b@y.org"), 2},
        {"three",
         Values({{ContactField::EmailStart, QStringLiteral("a@x")},
                 {ContactField::EmailStart + 1, QStringLiteral("b@x")},
                 {ContactField::EmailStart + 2, QStringLiteral("c@x")}}),
         QChar(3) + QStringLiteral(";a@x;b@x;c@x"), 3},
        {"texts without an address",
         Values({{ContactField::EmailStart, QStringLiteral("none")},
                 {ContactField::EmailStart + 1, QStringLiteral("x")},
                 {ContactField::EmailStart + 2, QStringLiteral("y")}}),
         QString(), 0},
        {"no e-mail fields", ContactValues(), QString(), 0},
        // The web page field right after the e-mail fields is not one of them.
        {"web page", Values({{Com(13), QStringLiteral("w@x.org")}}), QString(), 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a count that is never written fails even where 0
        // is right.
        int count = -1;
        const QString list = MakeEmailList(c.values, count, &kvtest::AtSignRule);
        EXPECT_EQ(count, c.count) << c.name;
        if (c.count > 0) {
            EXPECT_EQ(list, c.list) << c.name;
        } else {
            // A leading character of code 0 is the count again. The filler after it is random, so
            // only the bounds of the total length can be checked.
            EXPECT_EQ(list.front(), QChar(0)) << c.name;
            EXPECT_GE(list.size(), 10) << c.name;
            EXPECT_LE(list.size(), 17) << c.name;
        }
    }
}

TEST(ContactTexts, NameFormsFollowTheGivenNames)
{
    using Forms = std::vector<FileAsChoice>;
    struct Case {
        const char* name;
        const char* first;
        const char* last;
        const char* company;
        const char* city;
        Forms forms;
    };
    // Each form appears only if its parts are there: 11 needs both names, 12 the company, 13 and
    // 14 the company and a last name, 15 a last name and the city. Form 10 makes do with either
    // name. A missing first name takes its separator with it, giving "Smith, Acme". A single blank
    // is not missing, though: it is kept untrimmed, which yields "Smith,  " and "  Smith".
    const Case cases[] = {
        {"all four", "Ann", "Smith", "Acme", "Oslo",
         Forms{{10, QStringLiteral("Smith, Ann")},
               {11, QStringLiteral("Ann Smith")},
               {12, QStringLiteral("Acme")},
               {13, QStringLiteral("Acme, Ann Smith")},
               {14, QStringLiteral("Smith Ann, Acme")},
               {15, QStringLiteral("Smith Ann, Oslo")}}},
        {"company only, with a city", "", "", "Acme", "Oslo", Forms{{12, QStringLiteral("Acme")}}},
        {"first name and company", "Ann", "", "Acme", "",
         Forms{{10, QStringLiteral("Ann")}, {12, QStringLiteral("Acme")}}},
        {"last name and company", "", "Smith", "Acme", "",
         Forms{{10, QStringLiteral("Smith")},
               {12, QStringLiteral("Acme")},
               {13, QStringLiteral("Acme, Smith")},
               {14, QStringLiteral("Smith, Acme")}}},
        {"last name and city", "", "Smith", "", "Oslo",
         Forms{{10, QStringLiteral("Smith")}, {15, QStringLiteral("Smith, Oslo")}}},
        {"blank first name counts", " ", "Smith", "", "",
         Forms{{10, QStringLiteral("Smith,  ")}, {11, QStringLiteral("  Smith")}}},
        {"no names", "", "", "", "Oslo", Forms{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileAsChoices(QString::fromUtf8(c.first), QString::fromUtf8(c.last),
                                QString::fromUtf8(c.company), QString::fromUtf8(c.city)),
                  c.forms)
            << c.name;

    // Form 11 is kept only when both texts are given. Without the last one it becomes 10, and
    // without the middle one 12, the company form.
    EXPECT_EQ(AdjustFileAsForm(11, QStringLiteral("Smith"), QString()), 10);
    EXPECT_EQ(AdjustFileAsForm(11, QString(), QStringLiteral("Acme")), 12);
    EXPECT_EQ(AdjustFileAsForm(11, QStringLiteral("Smith"), QStringLiteral("Acme")), 11);
}

TEST(ContactTexts, ImportedFileAs)
{
    struct Case {
        const char* first;
        const char* last;
        const char* company;
        const char* fileAs;
    };
    // A last name decides first and the company is then ignored. Without one, the company wins
    // over a lone first name. With nothing at all, the text is made from the number passed in,
    // here 42.
    const Case cases[] = {
        {"Ann", "Smith", "Acme", "Smith, Ann"},
        {"", "Smith", "Acme", "Smith"},
        {"Ann", "", "Acme", "Acme"},
        {"Ann", "", "", "Ann"},
        {"", "", "", "Z 42"},
    };
    for (const Case& c : cases) {
        // All three fields are set, some to an empty text, so these cases cover empty values
        // rather than unset ones.
        const ContactValues values =
            Values({{ContactField::FirstName, QLatin1String(c.first)},
                    {ContactField::LastName, QLatin1String(c.last)},
                    {ContactField::CompanyName, QLatin1String(c.company)}});
        EXPECT_EQ(ImportedFileAs(values, 42), QLatin1String(c.fileAs));
    }
}

TEST(ContactTexts, ListColumnTextIsACleanCut)
{
    EXPECT_EQ(ListColumnText(QStringLiteral("Smith, Ann")), QStringLiteral("Smith, Ann"));
    EXPECT_EQ(ListColumnText(QStringLiteral("a\tb")), QStringLiteral("a"));
    // The delete character counts as a control character too, although its code lies above the
    // printable ASCII ones.
    EXPECT_EQ(ListColumnText(QStringLiteral("a\x7f")), QStringLiteral("a"));
    EXPECT_EQ(ListColumnText(QString(500, QLatin1Char('z'))).size(), MaxListTextLength);
}

TEST(ContactTexts, DatesAndTheirText)
{
    EXPECT_FALSE(ContactDate(QVariant()));
    EXPECT_FALSE(ContactDate(QStringLiteral("soon")));
    EXPECT_FALSE(ContactDate(MakeDateTime(OutlookNoDate)));
    // The "no date" day means no date at any time of day, so comparing with its midnight alone
    // would not be enough.
    EXPECT_FALSE(ContactDate(MakeDateTime(OutlookNoDate, QTime(9, 0))));
    EXPECT_EQ(ContactDate(MakeDateTime(QDate(1890, 5, 12))), MakeDateTime(QDate(1890, 5, 12)));

    // The default locale belongs to the whole process and ContactDateText takes no locale of its
    // own. The year must show four digits, or 1890 and 1990 would look alike.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ContactDateText(QDate(1890, 5, 12)), QStringLiteral("5/12/1890"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ContactDateText(QDate(1890, 5, 12)), QStringLiteral("12.05.1890"));
    // Put back so that later tests do not inherit the German formats.
    QLocale::setDefault(QLocale::c());
}

TEST(ContactTexts, EveryDateShownReadsBackInEveryLocaleOfTheSystem)
{
    const QStringList names = kvtest::SystemLocaleNames();
    // With no names the loops below would check nothing and the test would still pass.
    ASSERT_FALSE(names.isEmpty()) << "locale -a lists nothing";
    // Old birthdays, the storable ends' neighbours and the days around a change of clocks.
    const QDate dates[] = {QDate(1890, 5, 12), QDate(1929, 12, 31), QDate(1980, 3, 3),
                           QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2029, 2, 28),
                           QDate(2031, 10, 1)};
    for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo"}) {
        // A named object, so that it lives to the end of this pass; a temporary would be gone
        // before the first date is shown.
        kvtest::ScopedTimeZone inZone(zone);
        for (const QString& name : names) {
            // Set before both conversions, since showing and reading back must use the same
            // locale. A name Qt does not know gives the C locale.
            QLocale::setDefault(QLocale(name));
            for (const QDate& date : dates) {
                const QString shown = ContactDateText(date);
                // Compared with the original date, not with the text: 1929 and 2029 could share a
                // two-digit text and still read back wrongly.
                EXPECT_EQ(ContactDateFromText(shown), MakeDateTime(date))
                    << zone << " " << name.toStdString() << " " << shown.toStdString();
            }
        }
    }
    QLocale::setDefault(QLocale::c());
}

TEST(ContactTexts, CalendarRowsOfASave)
{
    Contact c;
    c.FileAs = QStringLiteral("Smith, Ann");
    c.Values[ContactField::Private] = true;
    c.Values[ContactField::Birthday] = MakeDateTime(QDate(1890, 5, 12));
    c.Values[ContactField::Anniversary] = MakeDateTime(QDate(2001, 6, 30));
    // The row keeps the contact's own date, year included, and its subject is FileAs with the kind
    // of day in brackets. The last member matches the contact's Private field.
    const ContactDateRow birthday{QDate(1890, 5, 12), QStringLiteral("Smith, Ann (Birthday)"),
                                  true};
    const ContactDateRow anniversary{QDate(2001, 6, 30), QStringLiteral("Smith, Ann (Anniversary)"),
                                     true};
    using Rows = std::vector<ContactDateRow>;
    // The calls below work on the same contact, which is changed between them, so their order
    // matters.
    EXPECT_EQ(ContactDateRows(c, true, true, true, true), (Rows{birthday, anniversary}));
    // The third flag alone drops the birthday; the next call shows that the last two flags ask for
    // nothing without the first two.
    EXPECT_EQ(ContactDateRows(c, true, true, false, true), (Rows{anniversary}));
    EXPECT_EQ(ContactDateRows(c, false, false, true, true), Rows{});
    c.Values[ContactField::Birthday] = QVariant();
    EXPECT_EQ(ContactDateRows(c, true, true, true, true), (Rows{anniversary}));
    // The stored "no date" day gives no row, just like the unset birthday above, although every
    // flag asks for one.
    c.Values[ContactField::Anniversary] = MakeDateTime(OutlookNoDate);
    EXPECT_EQ(ContactDateRows(c, true, true, true, true), Rows{});
}
