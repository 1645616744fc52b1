// The contact list through the record cache: the category filter's rule, private rows, the
// cache kept current by the writers, the deletion of a category's listed contacts and the
// clean-up of deleted categories.
#include "contacts/records/ContactStore.h"

#include "ContactFixture.h"
#include "storage/PayloadCodec.h"

#include <map>

using namespace kv;
using namespace kvtest;

namespace {

// Fills a table through the contact writers or plain SQL and checks what the list functions return
// from the record cache. Add and Save create the rows, and Names and WindowNames read them back
// through the two listing calls, which have to agree. Where a case depends on the texts being read
// from the file, it wipes the cache after its SQL changes, while the writers' case compares
// decryption counts instead. The order of names is tested on its own, without a database, because
// the sort keys must never contradict the full comparison.
class ContactStoreTest : public ContactFixture {
protected:
    // A contact listed as name, filed under ids (fT5 as given; nothing for Null).
    std::int32_t Add(const QString& name, std::optional<QString> ids, bool isPrivate = false,
                     int owner = 1)
    {
        // The row is saved in the ordinary way first, with an empty list standing in for a missing
        // one. Only then does SQL set fT5 to Null, so that Null and empty really differ in the
        // table.
        Contact c = NewContact(name);
        c.Values[ContactField::Owner] = owner;
        c.Values[ContactField::Private] = isPrivate;
        c.CategoryIds = ids.value_or(QString());
        const std::int32_t key = Save(c);
        if (!ids)
            db_.Execute(QStringLiteral("UPDATE tt SET fT5=NULL WHERE fPK=?"), {DbValue(key)});
        return key;
    }

    QStringList Names(int category, bool showPrivate = true)
    {
        QStringList names;
        for (const ContactListRow& row : ListContacts(db_, category, showPrivate))
            names << row.FileAs;
        return names;
    }
    // The same through what the address book's window lists.
    QStringList WindowNames(int category, bool showPrivate = true)
    {
        QStringList names;
        for (const ContactNameRow& row : ListContactNames(db_, category, showPrivate))
            names << row.FileAs;
        return names;
    }
};

TEST_F(ContactStoreTest, TheFilterListsByTheIdsInFT5AndTellsNullFromEmpty)
{
    // The names begin with A to F in the order they are added, so the expected lists below are
    // already in the list's own order.
    Add(QStringLiteral("A three-five"), QStringLiteral("3 5"));
    Add(QStringLiteral("B thirty-five"), QStringLiteral("35"));
    Add(QStringLiteral("C empty"), QStringLiteral(""));
    Add(QStringLiteral("D null"), std::nullopt);
    Add(QStringLiteral("E unfiled"), QStringLiteral("0"));
    Add(QStringLiteral("F private"), QStringLiteral("5"), true);

    // Category 0 must find the empty list and the "0" but not the Null, which shows up only under
    // -1. Category 53 finds nothing, although 3 and 5 occur together in one row.
    const struct {
        int category;
        bool showPrivate;
        QStringList names;
    } cases[] = {
        {-1,
         true,
         {"A three-five", "B thirty-five", "C empty", "D null", "E unfiled", "F private"}},
        {-1, false, {"A three-five", "B thirty-five", "C empty", "D null", "E unfiled"}},
        {3, true, {"A three-five"}},
        {5, true, {"A three-five", "F private"}},
        {5, false, {"A three-five"}},
        {35, true, {"B thirty-five"}},
        {53, true, {}},
        {0, true, {"C empty", "E unfiled"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(c.category, c.showPrivate), c.names)
            << c.category << " private " << c.showPrivate;
        EXPECT_EQ(WindowNames(c.category, c.showPrivate), c.names)
            << c.category << " private " << c.showPrivate;
    }
}

// The list's order folds the case by lowering letters, the same for plain ASCII names (compared
// without a call into Qt) and for names with other characters.
TEST(ContactListOrder, NamesCompareWithoutRegardToCase)
{
    // Folding to small letters matters for characters between the two cases: '_' is 5F, below 'b'
    // at 62 but above 'B' at 42, so folding to capitals would turn that pair round. Several names
    // part only after the eighth or sixteenth character, where one sort key ends and the next step
    // takes over.
    const struct {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {u"abc", u"ABD", -1},
        {u"Smith", u"sMITH", 0},
        {u"Smith, A", u"Smith", 1},
        {u"Zeta", u"alpha", 1},
        {u"a_", u"aB", -1}, // '_' lies between the capitals and the small letters
        {u"A[b", u"a_b", -1},
        {u"", u"a", -1},
        {u"\u00c4rger", u"arg", 1},
        {u"\u00c4B", u"\u00e4b", 0},
        {u"\u00e9mile", u"Emile", 1},
        {u"\u212a", u"k", 0}, // the Kelvin sign folds to a plain k
        {u"Abcdefgh1", u"abcdefgh2", -1},
        {u"Abcdefgh", u"abcdefgh ", -1},
        {u"Abcdefg", u"abcdefgh", -1},
        {u"abcdefgz\u00e9", u"ABCDEFGA", 1},
        {u"Last12345, First", u"last1234, first", 1}, // the ninth character tells them apart
        {u"Last123456789012X", u"LAST123456789012", 1},
        {u"Last1234Zeta", u"last1234alpha", 1},
        {u"Last1234a\u00e9", u"last1234B", -1},
        {u"Last1234\u00c4", u"last1234b", 1},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        const int order = CompareListNames(a, b);
        // The comparison promises a sign and not a particular number, so the result is reduced to
        // -1, 0 or 1.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << a.toStdString() << " / " << b.toStdString();
        // Swapping the names must flip the sign, or a sort built on the comparison could not rely
        // on it.
        const int reverse = CompareListNames(b, a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << a.toStdString();
        // The sort keys of the names' starts order them the same wherever they tell them apart.
        const NameSortKey ka = ListNameSortKey(a), kb = ListNameSortKey(b);
        // Prefixes count only when both are exact, since an inexact one does not stand for its
        // characters. Equal prefixes say nothing yet, because the names may differ further on.
        if (ka.Exact && kb.Exact && ka.Prefix != kb.Prefix) {
            EXPECT_EQ(ka.Prefix < kb.Prefix ? -1 : 1, c.sign) << a.toStdString();
        }
        // A result of 0 means that the keys do not decide, not that the names are equal, so only
        // other results are held against the expected sign.
        if (const int byKey = CompareListNameKeys(ka, kb)) {
            EXPECT_EQ(byKey, c.sign) << a.toStdString();
        }
    }
    // The first eight characters decide whether the prefix is exact. A leading accented letter
    // spoils it, while one in ninth place does not and affects only the rest.
    EXPECT_FALSE(ListNameSortKey(QString::fromUtf16(u"\u00c4rger")).Exact);
    EXPECT_TRUE(ListNameSortKey(QString::fromUtf16(u"abcdefgh\u00e9")).Exact);
    // The folded letters fill the number from its top byte, 61 for a and 62 for b, with zeros
    // after them. Comparing two numbers therefore compares the names from the left, and a shorter
    // name comes before a longer one it begins.
    EXPECT_EQ(ListNameSortKey(QStringLiteral("Ab")).Prefix, 0x6162000000000000u);
    const NameSortKey longer = ListNameSortKey(QStringLiteral("ABCDEFGHIj"));
    EXPECT_TRUE(longer.RestExact);
    // The rest carries on with the ninth and tenth characters, i and j, folded and packed in the
    // same way.
    EXPECT_EQ(longer.Rest, 0x696a000000000000u);
    EXPECT_FALSE(ListNameSortKey(QString::fromUtf16(u"abcdefgh\u00e9")).RestExact);
    // Names the keys cannot tell apart are left to the comparison of the whole names.
    EXPECT_EQ(CompareListNameKeys(ListNameSortKey(QStringLiteral("Abcdefghijklmnop1")),
                                  ListNameSortKey(QStringLiteral("abcdefghijklmnop2"))),
              0);
}

TEST_F(ContactStoreTest, WritersKeepTheCacheCurrentWithoutDecryptingTheOtherRows)
{
    Contact first = NewContact(QStringLiteral("Able"));
    Save(first);
    Contact second = NewContact(QStringLiteral("Baker"));
    second.Values[ContactField::Email1Address] = QStringLiteral("b@example.org");
    Save(second);
    EXPECT_EQ(Names(-1), (QStringList{"Able", "Baker"}));
    // The count is taken after the first listing, so that any decryption that listing needed is
    // already included.
    const std::uint64_t decrypted = ContactCache().DecryptCount();

    // The calls that follow are an edit, a deletion, an addition and an import, and no listing
    // comes between them. The single list below has to reflect all four.
    first.FileAs = QStringLiteral("Zeta");
    first.CategoryIds = QStringLiteral("7");
    Save(first);
    DeleteContact(db_, second.Key);
    Contact third = NewContact(QStringLiteral("Cole"));
    Save(third);
    // The imports' writer too.
    Contact imported = NewContact(QStringLiteral("Dale"));
    imported.CategoryIds = QStringLiteral("5");
    ContactListTexts texts;
    texts.FileAs = QStringLiteral("Dale");
    ASSERT_EQ(AddImportedContact(db_, imported, texts, ContactSource{}), 0);

    const std::vector<ContactListRow> rows = ListContacts(db_, -1, true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].FileAs, QStringLiteral("Cole"));
    EXPECT_EQ(rows[1].FileAs, QStringLiteral("Dale"));
    EXPECT_EQ(rows[1].Key, imported.Key);
    EXPECT_EQ(rows[1].Category, 5);
    EXPECT_EQ(rows[2].FileAs, QStringLiteral("Zeta"));
    EXPECT_EQ(rows[2].CategoryIds, QStringLiteral("7"));
    EXPECT_EQ(rows[2].Category, 7);
    // An unchanged count shows that the new names in the list were not obtained by decrypting rows
    // again.
    EXPECT_EQ(ContactCache().DecryptCount(), decrypted);

    // A change by another connection is read again: only the changed row's texts.
    Database other = DBEngine::OpenDatabase(path_);
    other.Execute(QStringLiteral("UPDATE tt SET fT5='9' WHERE fPK=?"), {DbValue(third.Key)});
    other.Close();
    EXPECT_EQ(Names(9), QStringList{"Cole"});
    // The other connection changed only fT5, which is stored in clear, so picking up the new
    // category costs no further decryption.
    EXPECT_EQ(ContactCache().DecryptCount(), decrypted);
}

TEST_F(ContactStoreTest, TheListShowsTheInfoTextAndSkipsRowsWhoseNameDoesNotOpen)
{
    Contact c = NewContact(QStringLiteral("Info"));
    c.Values[ContactField::Email1Address] = QStringLiteral("i@example.org");
    c.Values[ContactField::ComDisplay] = 4;
    Save(c);
    const std::int32_t broken = Add(QStringLiteral("Broken"), QStringLiteral(""));
    // Random bytes take the place of the encrypted name, so it no longer opens. Such a row must be
    // missing from the list and not appear with an empty name.
    db_.Execute(QStringLiteral("UPDATE tt SET fT1=? WHERE fPK=?"),
                {DbValue(RandomByteString(32)), DbValue(broken)});
    ContactCache().Wipe(); // as a later start reads the file
    const std::vector<ContactListRow> rows = ListContacts(db_, -1, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].InfoText, Owned(c.Key, "fT2"));
    EXPECT_EQ(rows[0].InfoText, QStringLiteral("i@example.org  [E-Mail]"));
}

// The list reads no more of a payload than its rows show, yet a payload that does not read in
// full keeps its row out of the list as before, and fields stored under another type, or twice,
// show as the whole contact reads them.
TEST_F(ContactStoreTest, TheListReadsEachPayloadAsTheWholeContactReadsIt)
{
    const auto packed = [](const QVariant& value, std::uint8_t tag, int field) {
        return PackField(value, tag, static_cast<std::uint8_t>(field)).value();
    };
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // The first two are field 29 (Birthday) and tag 25, its proper type, so the row fails on the
    // value alone.
    const ByteString badBirthday("\x1d\x19\x01\x00\x00\x80", 6);
    // In the first case ComDisplay is the text "4" and still selects the e-mail slot, as the
    // number would. In the third the address occurs twice and the later one is shown. The last two
    // must not be listed, even though the birthday case has a readable phone number.
    const struct {
        const char* name;
        ByteString payload;
        const char* info; // nullptr: not listed
    } cases[] = {
        {"Display as texts",
         packed(QStringLiteral("x@example.org"), TypeTag::Text, ContactField::Email1Address) +
             packed(QStringLiteral("4"), TypeTag::Text, ContactField::ComDisplay) +
             packed(QStringLiteral("7"), TypeTag::Text, ContactField::Owner),
         "x@example.org  [E-Mail]"},
        {"Phone as a number", packed(5551234, TypeTag::Long, ContactField::BusinessTelephoneNumber),
         "5551234  [Work]"},
        {"Later field wins",
         packed(QStringLiteral("old@example.org"), TypeTag::Text, ContactField::Email1Address) +
             packed(4, TypeTag::Byte, ContactField::ComDisplay) +
             packed(QStringLiteral("new@example.org"), TypeTag::Text, ContactField::Email1Address),
         "new@example.org  [E-Mail]"},
        {"Bad birthday",
         packed(QStringLiteral("555"), TypeTag::Text, ContactField::BusinessTelephoneNumber) +
             badBirthday,
         nullptr},
        {"Field beyond the layout", packed(1, TypeTag::Byte, ContactField::Count), nullptr},
    };
    QStringList listed;
    std::map<QString, QString> infos;
    std::map<QString, std::int32_t> keys;
    for (const auto& c : cases) {
        // The row is first saved as an ordinary contact to get its key and name. Only then can the
        // payload be replaced, because it must be encrypted for that very key.
        const std::int32_t key = Add(QString::fromLatin1(c.name), QStringLiteral(""));
        keys[QString::fromLatin1(c.name)] = key;
        db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                    {DbValue(FieldCodec(key, FieldMode::EncryptBound, c.payload)), DbValue(key)});
        if (c.info) {
            listed << QString::fromLatin1(c.name);
            infos[QString::fromLatin1(c.name)] = QString::fromLatin1(c.info);
        }
    }
    // The rows were added in a different order from the one the list uses, so the expected names
    // are sorted without regard to case as well.
    listed.sort(Qt::CaseInsensitive);
    // The window's rows the same, each with the key its name was saved under.
    for (const bool window : {false, true}) {
        // Wiping in each pass makes both listings read the payloads themselves; otherwise the
        // second could be served from what the first had cached.
        ContactCache().Wipe(); // as a later start reads the file
        QStringList names;
        // A row that should not be listed has no entry in infos, and its name also makes the
        // comparison of the whole list fail at the end of the pass.
        const auto check = [&](std::int32_t key, const QString& name, const QString& info) {
            names << name;
            EXPECT_EQ(info, infos[name]) << name.toStdString();
            EXPECT_EQ(key, keys[name]) << name.toStdString();
        };
        if (window) {
            for (const ContactNameRow& row : ListContactNames(db_, -1, true))
                check(row.Key, row.FileAs, row.InfoText);
        } else {
            for (const ContactListRow& row : ListContacts(db_, -1, true))
                check(row.Key, row.FileAs, row.InfoText);
        }
        EXPECT_EQ(names, listed) << window;
    }
}

TEST_F(ContactStoreTest, DeletingACategoryRemovesExactlyTheContactsListedUnderIt)
{
    const std::int32_t first = Add(QStringLiteral("first in 3"), QStringLiteral("3"));
    const std::int32_t later = Add(QStringLiteral("3 as a later id"), QStringLiteral("5 3"));
    const std::int32_t hidden = Add(QStringLiteral("private in 3"), QStringLiteral("3"), true);
    const std::int32_t other = Add(QStringLiteral("only 5"), QStringLiteral("5"));
    const std::int32_t calendar = AddRow(12);

    // Both rows with a 3 go, whether it is their first id or a later one, unlike DeleteContacts,
    // which goes by the first category. The private row stays because private rows are not being
    // shown.
    EXPECT_EQ(DeleteListedContacts(db_, 3, false), 2);
    for (const std::int32_t key : {first, later})
        EXPECT_EQ(Count(QStringLiteral("fPK=?"), {DbValue(key)}), 0);
    for (const std::int32_t key : {hidden, other, calendar})
        EXPECT_EQ(Count(QStringLiteral("fPK=?"), {DbValue(key)}), 1);
    EXPECT_EQ(Names(-1), (QStringList{"only 5", "private in 3"}));
    // A second call finds nothing to delete, although the private contact is still filed under 3.
    EXPECT_EQ(DeleteListedContacts(db_, 3, false), 0);
}

TEST_F(ContactStoreTest, DeletedCategoriesLeaveOnlyTheOwnersContacts)
{
    const std::int32_t mine = Add(QStringLiteral("mine"), QStringLiteral("3 7 5"));
    const std::int32_t gone = Add(QStringLiteral("all gone"), QStringLiteral("7"));
    const std::int32_t theirs = Add(QStringLiteral("theirs"), QStringLiteral("7"), false, 2);

    // The arguments are the owner and the categories that still exist, so 7 is the one to remove.
    // Two rows change: "3 7 5" becomes "3 5" with the order kept, and "7" becomes empty.
    EXPECT_EQ(RemoveDeletedCategories(db_, 1, {3, 5}), 2);
    EXPECT_EQ(Column(mine, "fT5").AsText(), QStringLiteral("3 5"));
    EXPECT_EQ(Column(mine, "fG1").AsInteger(), 3);
    EXPECT_EQ(Column(gone, "fT5").AsText(), QString());
    // The emptied list must be an empty text and not Null, since category 0 lists the one and
    // leaves out the other.
    EXPECT_FALSE(Column(gone, "fT5").IsNull());
    EXPECT_EQ(Column(gone, "fG1").AsInteger(), 7);
    EXPECT_EQ(Column(theirs, "fT5").AsText(), QStringLiteral("7"));
    // Listing goes by fT5 alone: the emptied contact appears under 0 and no longer under 7,
    // although its fG1 still holds 7.
    EXPECT_EQ(Names(0), QStringList{"all gone"});
    EXPECT_EQ(Names(7), QStringList{"theirs"});
}

} // namespace
