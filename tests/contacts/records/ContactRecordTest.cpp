// The contact payload and row: all 74 fields through the cipher and back, the columns a save
// writes, loading by key and deleting.
#include "ContactFixture.h"
#include "platform/DateTime.h"
#include "storage/PayloadCodec.h"

using namespace kv;
using kvtest::ContactFixture;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// Saves contacts through the fixture and checks each outcome from several sides: the raw columns
// of the row, the texts Owned opens under the session, and the contact LoadContact reads back.
// Values run from BuildContactPayload into a ciphertext bound to the row's key, while
// DecodeContact is also driven directly with hand-written payload bytes. Refused saves return a
// negated message number, and the cases count rows or compare columns afterwards to show that
// nothing was written. The fixture's Save fills in the contact's Key, which decides whether a
// later SaveContact on the same object edits a row or adds one.
class ContactRecord : public ContactFixture {};

// Windows-1252 text: accented letters and the page's own characters in 0x80-0x9F.
const QString kCp1252 = QString::fromUtf8("Zoë Ñúñez – “Café” € ‰ Œuvre ƒ …");

// A contact with a value in every one of the 74 fields.
Contact FullContact()
{
    Contact c;
    // The field's own name goes into its text, so two text fields swapped on the way through
    // storage would not compare equal. Fields of other types fall to the default arm and stay
    // invalid until they are set by hand below.
    for (int i = 0; i < ContactField::Count; ++i) {
        switch (ContactFieldType(i)) {
        case TypeTag::Text:
        case TypeTag::Memo:
            c.Values[static_cast<std::size_t>(i)] =
                ContactFieldName(i) + QStringLiteral(" ") + kCp1252;
            break;
        default:
            break;
        }
    }
    c.Values[ContactField::Owner] = 7;
    c.Values[ContactField::Private] = true;
    c.Values[ContactField::Priority] = 2;
    // The two dates cover different ground: one lies before 1900, the other is a leap day far
    // ahead with a time of day, so a lost sign, a lost day or a lost time would show.
    c.Values[ContactField::Anniversary] = MakeDateTime(QDate(1890, 5, 12));
    c.Values[ContactField::Birthday] = MakeDateTime(QDate(2060, 2, 29), QTime(13, 45));
    // Gender and ComSort are text fields in the layout, so these assignments replace the sample
    // text the loop has already given them.
    c.Values[ContactField::Gender] = QStringLiteral("1");
    c.Values[ContactField::ComDisplay] = 9;
    c.Values[ContactField::ComSort] = QStringLiteral("20 19 18 17 16 15 14 13 12 11");
    // Notes mixes line breaks, a tab and accented text, and runs past 300 characters, more than a
    // one-byte length could count.
    c.Values[ContactField::Notes] =
        QStringLiteral("line one\r\nline\ttwo ") + kCp1252 + QString(300, QLatin1Char('n'));
    c.FileAs = QStringLiteral("Ñúñez, Zoë");
    c.CategoryIds = QStringLiteral("3 17");
    return c;
}

} // namespace

TEST_F(ContactRecord, LayoutTextSplitsInto74NamedFields)
{
    ContactLayout layout;
    // These two checks stop the test on failure, because the loop below indexes FieldNames and
    // Types up to 73 and would read past the end of a shorter list.
    ASSERT_TRUE(DefineContactFields(layout));
    ASSERT_EQ(layout.FieldNames.size(), 74u);
    struct Case {
        int field;
        const char* name;
        std::uint8_t type;
    };
    // The samples are spread over the whole list because one name lost or added shifts all that
    // follow. If a name between User1 and User9 went missing, for instance,
    // BusinessTelephoneNumber would move from 46 to 45.
    const Case cases[] = {
        {0, "Owner", 2},
        {1, "Private", 1},
        {2, "Priority", 2},
        {27, "Anniversary", 25},
        {29, "Birthday", 25},
        {31, "Gender", 10},
        {37, "User1", 10},
        {45, "User9", 10},
        {46, "BusinessTelephoneNumber", 10},
        {56, "Email1Address", 10},
        {66, "CompanyMainTelephoneNumber", 10},
        {69, "reserveCom2", 10},
        {70, "ComDisplay", 2},
        {71, "ComSort", 10},
        {72, "Notes", 12},
        {73, "OutlookItemID", 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout.FieldNames[static_cast<std::size_t>(c.field)], QLatin1String(c.name));
        EXPECT_EQ(layout.Types[static_cast<std::size_t>(c.field)], c.type) << c.name;
        EXPECT_EQ(ContactFieldIndex(QString::fromLatin1(c.name)), c.field);
    }
    // An unknown name must give -1 and not 0, since 0 is a real field, Owner.
    EXPECT_EQ(ContactFieldIndex(u"Nickname"), -1);
    for (const QVariant& value : layout.Values)
        EXPECT_FALSE(value.isValid());
}

TEST_F(ContactRecord, All74FieldsRoundTripThroughTheRow)
{
    Contact stored = FullContact();
    ContactSaveResult result;
    const std::int32_t key = Save(stored, &result);
    // Zero stands for a contact without a row, so there would be nothing to load.
    ASSERT_NE(key, 0);
    EXPECT_TRUE(result.IsNewRecord);

    Contact read;
    // The contact read into is a fresh object, so a value that matches below can only have come
    // from the row.
    ASSERT_EQ(LoadContact(db_, key, read), ContactLoadResult::Loaded);
    EXPECT_EQ(read.Key, key);
    EXPECT_EQ(read.FileAs, stored.FileAs);
    EXPECT_EQ(read.CategoryIds, QStringLiteral("3 17"));
    for (int i = 0; i < ContactField::Count; ++i)
        EXPECT_EQ(read.Values[static_cast<std::size_t>(i)],
                  stored.Values[static_cast<std::size_t>(i)])
            << ContactFieldName(i).toStdString();
    // Typed as the layout says, so that the editor, the pane and the export read them as such.
    EXPECT_EQ(read.Values[ContactField::Private].metaType().id(), QMetaType::Bool);
    // The types need checks of their own because QVariant compares numbers across types: a Private
    // that came back as the number 1 would still equal true in the loop above. A field stored as a
    // byte is expected back as an Int.
    EXPECT_EQ(read.Values[ContactField::ComDisplay].metaType().id(), QMetaType::Int);
    EXPECT_EQ(read.Values[ContactField::Birthday].metaType().id(), QMetaType::QDateTime);
}

TEST_F(ContactRecord, EmptyValuesAreLeftOutAndReadBackEmpty)
{
    // Only owner and private (False is a value): exactly two fields.
    Contact bare = NewContact(QString());
    // A QVariant around a null QString is itself valid, so the builder has to look at the text and
    // not just at isValid to leave the field out.
    bare.Values[ContactField::FirstName] = QString();
    const auto payload = BuildContactPayload(bare.Values);
    ASSERT_TRUE(payload);
    // Each entry is a field number, a type tag and the value: 00 02 01 is field 0 (Owner), tag 2,
    // value 1, and 01 01 00 is field 1 (Private), tag 1, value False.
    EXPECT_EQ(ToHex(payload.value()), ToHex(Hex("00 02 01  01 01 00")));

    Contact some = NewContact();
    some.Values[ContactField::LastName] = QStringLiteral("Smith");
    some.Values[ContactField::Notes] = QStringLiteral("");
    const std::int32_t key = Save(some);
    Contact read = FullContact(); // everything the payload lacks must come back empty
    ASSERT_EQ(LoadContact(db_, key, read), ContactLoadResult::Loaded);
    for (int i = 0; i < ContactField::Count; ++i) {
        const QVariant& value = read.Values[static_cast<std::size_t>(i)];
        // Private is expected to be valid although it is False, which tells a stored False from a
        // field that was never written.
        if (i == ContactField::Owner || i == ContactField::Private || i == ContactField::LastName)
            EXPECT_TRUE(value.isValid()) << i;
        else
            EXPECT_FALSE(value.isValid()) << i;
    }
    EXPECT_EQ(read.Values[ContactField::Private], QVariant(false));
}

// A text a payload field holds whole is stored whole; one character more is refused with nothing
// written, as a memo's or a task's text is, where it was cut short without a word.
TEST_F(ContactRecord, TextsBeyondWhatAPayloadFieldHoldsAreRefused)
{
    // Notes is a memo field and the other two are text fields, so the same limit is checked for
    // both type tags.
    for (const int field : {ContactField::Notes, ContactField::LastName, ContactField::User3}) {
        Contact c = NewContact();
        c.Values[static_cast<std::size_t>(field)] = QString(MaxTextLength, QLatin1Char('x'));
        const std::int32_t key = Save(c);
        Contact read;
        ASSERT_EQ(LoadContact(db_, key, read), ContactLoadResult::Loaded) << field;
        EXPECT_EQ(read.Values[static_cast<std::size_t>(field)].toString(),
                  QString(MaxTextLength, QLatin1Char('x')))
            << field;

        // The condition 1=1 counts the whole table, so a stray row in another section would be
        // noticed too.
        const std::int64_t rowsBefore = Count(QStringLiteral("1=1"));
        Contact tooLong = NewContact();
        tooLong.Values[static_cast<std::size_t>(field)] =
            QString(MaxTextLength + 1, QLatin1Char('x'));
        // Starting from -1, which is no field number, proves that the builder itself names the
        // field it refused.
        int bad = -1;
        EXPECT_FALSE(BuildContactPayload(tooLong.Values, &bad)) << field;
        EXPECT_EQ(bad, field);
        EXPECT_EQ(SaveContact(db_, tooLong, &kvtest::AtSignRule), -UpdateImpossibleMessage)
            << field;
        EXPECT_EQ(Count(QStringLiteral("1=1")), rowsBefore) << field;
        // The key must stay 0 after a refusal; otherwise the next save of this object would take
        // it for an edit of a row that does not exist.
        EXPECT_EQ(tooLong.Key, 0) << field;
        // An edit of the stored contact likewise leaves its row as it was.
        read.Values[static_cast<std::size_t>(field)] = QString(MaxTextLength + 1, QLatin1Char('y'));
        EXPECT_EQ(SaveContact(db_, read, &kvtest::AtSignRule), -UpdateImpossibleMessage) << field;
        Contact again;
        ASSERT_EQ(LoadContact(db_, key, again), ContactLoadResult::Loaded);
        EXPECT_EQ(again.Values[static_cast<std::size_t>(field)].toString(),
                  QString(MaxTextLength, QLatin1Char('x')))
            << field;
    }
}

TEST_F(ContactRecord, DatesThatCannotBeStoredAreRefusedWithTheDateMessage)
{
    // The storable flag picks the expectations: a date that can be stored must build and save with
    // code 0, and any other must fail in both calls.
    struct Case {
        const char* name;
        QVariant value;
        bool storable;
    };
    const Case cases[] = {
        {"text that is no date", QStringLiteral("next Tuesday"), false},
        {"beyond the minute range", MakeDateTime(QDate(7000, 1, 1)), false},
        {"before year 100", MakeDateTime(QDate(50, 1, 1)), false},
        {"1890", MakeDateTime(QDate(1890, 5, 12)), true},
        {"the no-date date", MakeDateTime(OutlookNoDate), true},
        {"ISO text", QStringLiteral("1904-02-29"), true},
    };
    for (const Case& c : cases) {
        // Both date fields are tried with each value, so that the reported field number is checked
        // as well as the refusal.
        for (const int field : {ContactField::Birthday, ContactField::Anniversary}) {
            Contact contact = NewContact();
            contact.Values[static_cast<std::size_t>(field)] = c.value;
            int bad = -1;
            const auto payload = BuildContactPayload(contact.Values, &bad);
            // The count is taken afresh in each round because the storable cases do add rows.
            const std::int64_t rowsBefore = Count(QStringLiteral("1=1"));
            const int code = SaveContact(db_, contact, &kvtest::AtSignRule);
            if (c.storable) {
                EXPECT_TRUE(payload) << c.name;
                EXPECT_EQ(code, 0) << c.name;
            } else {
                EXPECT_FALSE(payload) << c.name;
                EXPECT_EQ(bad, field) << c.name;
                // A bad date has its own message number, apart from the general one that other
                // values which cannot be packed receive.
                EXPECT_EQ(code, -InvalidDateMessage) << c.name;
                EXPECT_EQ(Count(QStringLiteral("1=1")), rowsBefore) << c.name;
                EXPECT_EQ(contact.Key, 0) << c.name;
            }
        }
    }
}

TEST_F(ContactRecord, OtherUnpackableValuesAreRefusedWithNothingWritten)
{
    for (const int field :
         {ContactField::Owner, ContactField::Priority, ContactField::ComDisplay}) {
        Contact c = NewContact();
        // These three fields are stored as a single byte, so 300 lies beyond the 255 it can hold.
        // It must be refused and not wrapped round to 44.
        c.Values[static_cast<std::size_t>(field)] = 300;
        EXPECT_EQ(SaveContact(db_, c, &kvtest::AtSignRule), -UpdateImpossibleMessage) << field;
    }
    Contact c = NewContact();
    // This text reads as neither True nor False, so it cannot become the flag's one byte.
    c.Values[ContactField::Private] = QStringLiteral("perhaps");
    EXPECT_EQ(SaveContact(db_, c, &kvtest::AtSignRule), -UpdateImpossibleMessage);
    // The count comes after all four refused saves, so one check covers them together.
    EXPECT_EQ(Count(QStringLiteral("fSec=11")), 0);
}

TEST_F(ContactRecord, NewRowColumns)
{
    Contact c = NewContact();
    c.Values[ContactField::Private] = true;
    c.Values[ContactField::FirstName] = QStringLiteral("Ann");
    // The blanks and capitals are there on purpose: the contact-info text must keep them, while
    // the address list must hold the trimmed address in small letters.
    c.Values[ContactField::Email1Address] = QStringLiteral(" Ann@Example.org ");
    c.Values[ContactField::Email3Address] = QStringLiteral("b@example.org");
    c.Values[ContactField::ComDisplay] = 4; // the e-mail slot of the default order
    c.CategoryIds = QStringLiteral("3 17");
    ContactSaveResult result;
    const std::int32_t key = Save(c, &result);

    EXPECT_EQ(Column(key, "fSec").AsInteger(), 11);
    EXPECT_EQ(Column(key, "fSub").AsInteger(), 0);
    // AE is 1 on a row that has just been added; a later edit turns it into 3.
    EXPECT_EQ(Column(key, "AE").AsInteger(), 1);
    EXPECT_EQ(Column(key, "fR5").AsInteger(), 0);
    EXPECT_EQ(Column(key, "fR2").AsInteger(), 0);
    EXPECT_EQ(Column(key, "fT5").AsText(), QStringLiteral("3 17"));
    // fG1 repeats the first id of fT5 as a number, here the 3 of "3 17".
    EXPECT_EQ(Column(key, "fG1").AsInteger(), 3);
    EXPECT_NE(Column(key, "fF3").AsInteger(), 0);
    EXPECT_EQ(Owned(key, "fT1"), QStringLiteral("Smith, Ann"));
    // The list shows the value as typed; the e-mail list holds the address the rule finds.
    EXPECT_EQ(Owned(key, "fT2"), QStringLiteral(" Ann@Example.org   [E-Mail]"));
    // The first character is the number of addresses that follow, here 2, and a semicolon stands
    // before each address.
    EXPECT_EQ(Owned(key, "fT3"), QChar(2) + QStringLiteral(";ann@example.org;b@example.org"));
    // The owned texts carry the owner and the private flag: hidden while private records are.
    Session().ShowPrivate = false;
    EXPECT_TRUE(Owned(key, "fT1").isEmpty());

    EXPECT_EQ(result.Key, key);
    EXPECT_EQ(result.CategoryId, 3);
    EXPECT_EQ(result.CategoryIds, QStringLiteral("3 17"));
    EXPECT_EQ(result.FileAs, QStringLiteral("Smith, Ann"));
    EXPECT_EQ(result.InfoText, QStringLiteral(" Ann@Example.org   [E-Mail]"));

    // Without an address: code 0, random filler, and no flag.
    Contact none = NewContact();
    // The text has no at sign, so the rule finds no address in it. This contact is not private,
    // which is why its owned texts still open although ShowPrivate is now off.
    none.Values[ContactField::Email1Address] = QStringLiteral("not an address");
    const std::int32_t noneKey = Save(none);
    const QString list = Owned(noneKey, "fT3");
    EXPECT_EQ(list.front(), QChar(0));
    // The filler's length varies as well, between 10 and 17 characters with the leading code
    // counted, so the test can check only the bounds.
    EXPECT_GE(list.size(), 10);
    EXPECT_LE(list.size(), 17);
    EXPECT_EQ(Column(noneKey, "fF3").AsInteger(), 0);
    // An empty contact-info text is 12 random bytes, not a ciphertext.
    EXPECT_EQ(Column(noneKey, "fT2").AsBytes().size(), 12u);
}

TEST_F(ContactRecord, EditKeepsTheImportsColumnsAndRenewsTheNoise)
{
    Contact c = NewContact();
    const std::int32_t key = Save(c);
    // These columns are filled behind the writer's back with values that a plain new row does not
    // have, so that an edit which reset any of them would be caught.
    db_.Execute(QStringLiteral("UPDATE tt SET fR5=77, fT4=?, fR2=5, fSub=3 WHERE fPK=?"),
                {DbValue("entry-id"), DbValue(key)});
    // The noise columns are read before the edit, since the save replaces them in the same row.
    const std::int64_t r1 = Column(key, "fR1").AsInteger();
    const std::int64_t r3 = Column(key, "fR3").AsInteger();
    const std::int64_t r4 = Column(key, "fR4").AsInteger();

    c.Values[ContactField::Children] = QStringLiteral("Tom");
    ContactSaveResult result;
    // The contact still carries the key from its first save, so this call must update that row and
    // leave the section with one row, not two.
    ASSERT_EQ(SaveContact(db_, c, &kvtest::AtSignRule, &result), 0);
    EXPECT_EQ(c.Key, key);
    EXPECT_FALSE(result.IsNewRecord);
    EXPECT_EQ(Count(QStringLiteral("fSec=11")), 1);
    EXPECT_EQ(Column(key, "AE").AsInteger(), 3);
    EXPECT_EQ(Column(key, "fR5").AsInteger(), 77);
    EXPECT_EQ(Column(key, "fT4").AsBytes(), ByteString("entry-id"));
    EXPECT_EQ(Column(key, "fR2").AsInteger(), 5);
    EXPECT_EQ(Column(key, "fSub").AsInteger(), 3);
    // Three random Longs all equal to the old ones would be a one in 2^93 chance.
    EXPECT_FALSE(Column(key, "fR1").AsInteger() == r1 && Column(key, "fR3").AsInteger() == r3 &&
                 Column(key, "fR4").AsInteger() == r4);
}

TEST_F(ContactRecord, KeyOfAnotherSectionIsRefusedAndAVanishedKeyAddsARow)
{
    const std::int32_t memo = AddRow(14);
    Contact c = NewContact();
    // The key names a row that exists but belongs to section 14. An update that looked only for
    // the key would overwrite a memo, so the save has to check the section first.
    c.Key = memo;
    EXPECT_EQ(SaveContact(db_, c, &kvtest::AtSignRule), -UpdateImpossibleMessage);
    EXPECT_EQ(Column(memo, "fSec").AsInteger(), 14);
    // The memo row was added without a payload, and a Null here shows that none was written into
    // it.
    EXPECT_TRUE(Column(memo, "fEtx").IsNull());
    EXPECT_EQ(Count(QStringLiteral("fSec=11")), 0);

    Contact gone = NewContact();
    const std::int32_t old = Save(gone);
    DeleteContact(db_, old);
    ContactSaveResult result;
    // DeleteContact was given only the number, so the object still holds the deleted row's key.
    // The save then finds no such row and adds one under a new key, so the edits are not lost.
    ASSERT_EQ(SaveContact(db_, gone, &kvtest::AtSignRule, &result), 0);
    EXPECT_NE(gone.Key, old);
    EXPECT_TRUE(result.IsNewRecord);
    EXPECT_EQ(Column(gone.Key, "AE").AsInteger(), 1);
}

TEST_F(ContactRecord, TheFirstCategoryColumnAlwaysAgreesWithTheCategoryList)
{
    struct Case {
        QString ids;
        QString fT5;
        int fG1;
    };
    QString many;
    // Sixty ids of four digits, each with a blank, come to 300 characters, more than the column
    // takes.
    for (int id = 1000; id < 1060; ++id)
        many += QString::number(id) + QLatin1Char(' ');
    QString manyKept; // 51 ids of four digits and their blanks fill 254 of the 255 bytes
    for (int id = 1000; id < 1051; ++id)
        manyKept += (manyKept.isEmpty() ? QString() : QStringLiteral(" ")) + QString::number(id);
    // In the mixed list the second 5, the x, 99999, 9999 and -2 are dropped, and so is the 0,
    // because real ids stand beside it; "5 3" is left. A 0 on its own is kept. In the long list a
    // 52nd id would need five more bytes, 259 in all, so the list ends after a whole id.
    const Case cases[] = {
        {QString(), QString(), 0},
        {QStringLiteral("0"), QStringLiteral("0"), 0},
        {QStringLiteral("3 17"), QStringLiteral("3 17"), 3},
        {QStringLiteral(" 5  3 5 x 99999 9999 -2 0"), QStringLiteral("5 3"), 5},
        {QStringLiteral("0 8"), QStringLiteral("8"), 8},
        {many, manyKept, 1000},
    };
    for (const Case& c : cases) {
        Contact contact = NewContact();
        contact.CategoryIds = c.ids;
        ContactSaveResult result;
        const std::int32_t key = Save(contact, &result);
        EXPECT_EQ(Column(key, "fT5").AsText(), c.fT5) << c.ids.toStdString();
        EXPECT_EQ(Column(key, "fG1").AsInteger(), c.fG1) << c.ids.toStdString();
        EXPECT_EQ(result.CategoryId, c.fG1);
        // The first category worked out from the contact itself must agree with the column, so
        // that callers may use either.
        EXPECT_EQ(ContactCategoryId(contact), c.fG1);
    }
}

TEST_F(ContactRecord, ListTextsAreCutCleanlyToWhatTheirColumnsHold)
{
    Contact c = NewContact(QString(300, QLatin1Char('F')));
    c.Values[ContactField::BusinessTelephoneNumber] =
        QStringLiteral("555-1\r\n555-2"); // slot 0 of the default order
    // Each address is 156 characters long. The count, the separators and both addresses would need
    // 315 characters, more than the column's 255 bytes.
    c.Values[ContactField::Email1Address] =
        QString(150, QLatin1Char('a')) + QStringLiteral("@x.org");
    c.Values[ContactField::Email2Address] =
        QString(150, QLatin1Char('b')) + QStringLiteral("@x.org");
    ContactSaveResult result;
    const std::int32_t key = Save(c, &result);

    // The size is measured on the stored bytes, because it is the encrypted text and not the clear
    // one that has to fit the column.
    for (const char* column : {"fT1", "fT2", "fT3"})
        EXPECT_LE(Column(key, column).AsBytes().size(), 255u) << column;
    EXPECT_EQ(Owned(key, "fT1"), QString(MaxListTextLength, QLatin1Char('F')));
    EXPECT_EQ(result.FileAs, Owned(key, "fT1"));
    // The list text ends at the value's first line break, so the second number does not appear in
    // it.
    EXPECT_EQ(Owned(key, "fT2"), QStringLiteral("555-1  [Work]"));
    // The second address does not fit beside the first: it is left out, not cut.
    EXPECT_EQ(Owned(key, "fT3"), QChar(1) + QStringLiteral(";") + QString(150, QLatin1Char('a')) +
                                     QStringLiteral("@x.org"));
    // The payload keeps the whole name and value.
    Contact read;
    ASSERT_EQ(LoadContact(db_, key, read), ContactLoadResult::Loaded);
    EXPECT_EQ(read.Values[ContactField::BusinessTelephoneNumber].toString(),
              QStringLiteral("555-1\r\n555-2"));
}

TEST_F(ContactRecord, LoadTellsMissingForeignAndUnreadableRowsApart)
{
    Contact c = NewContact();
    const std::int32_t key = Save(c);
    const std::int32_t memo = AddRow(14);
    const std::int32_t empty = AddRow(11);
    // This row receives another row's ciphertext unchanged. The encryption is bound to the row's
    // key, so the copy does not open under the new one.
    const std::int32_t copied = AddRow(11);
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {Column(key, "fEtx"), DbValue(copied)});
    // Here the encryption is right for the row but the content is not: field 5 is announced as a
    // text of length 9 and no characters follow. Decoding must fail even though decrypting
    // succeeds.
    const std::int32_t garbage = AddRow(11);
    db_.Execute(
        QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
        {DbValue(FieldCodec(garbage, FieldMode::EncryptBound, std::string_view("\x05\x0A\x09"))),
         DbValue(garbage)});

    // The recognisable name shows at the end that none of the failed loads touched the caller's
    // contact.
    Contact read = NewContact(QStringLiteral("unchanged"));
    EXPECT_EQ(LoadContact(db_, key ^ 0x5A5A, read), ContactLoadResult::NotFound);
    EXPECT_EQ(LoadContact(db_, memo, read), ContactLoadResult::OtherSection);
    EXPECT_EQ(LoadContact(db_, empty, read), ContactLoadResult::Unreadable);
    EXPECT_EQ(LoadContact(db_, copied, read), ContactLoadResult::Unreadable);
    EXPECT_EQ(LoadContact(db_, garbage, read), ContactLoadResult::Unreadable);
    EXPECT_EQ(read.FileAs, QStringLiteral("unchanged"));
}

TEST_F(ContactRecord, DecodeStandsAloneOnClearColumnsAndPayload)
{
    Contact c = NewContact();
    c.Values[ContactField::Gender] = 2; // a number is kept as its text
    const auto payload = BuildContactPayload(c.Values);
    ASSERT_TRUE(payload);

    struct Case {
        int fG1;
        std::optional<QString> fT5;
        QString ids;
    };
    // fT5 wins when it has content, even where its first id differs from fG1, as 7 does from 4.
    // When it is empty or Null, a non-zero fG1 becomes the list; when both are empty, the list
    // stays empty.
    const Case cases[] = {
        {4, QStringLiteral("7 4"), QStringLiteral("7 4")},
        {4, QString(), QStringLiteral("4")}, // category kept in fG1 only
        {4, std::nullopt, QStringLiteral("4")},
        {0, QString(), QString()},
        {0, QStringLiteral("0"), QStringLiteral("0")},
    };
    for (const Case& k : cases) {
        const auto contact = DecodeContact({99, k.fG1, k.fT5}, payload.value());
        ASSERT_TRUE(contact);
        EXPECT_EQ(contact->Key, 99);
        EXPECT_EQ(contact->CategoryIds, k.ids);
        // FileAs is neither in the columns passed here nor in the payload, so a caller has to fill
        // it in separately.
        EXPECT_TRUE(contact->FileAs.isEmpty());
        EXPECT_EQ(contact->Values[ContactField::Gender], QVariant(QStringLiteral("2")));
    }
    EXPECT_FALSE(DecodeContact({1, 0, QString()}, std::string_view()));
    // A field number beyond the layout, and a value cut short, are unreadable.
    EXPECT_FALSE(DecodeContact({1, 0, QString()}, Hex("4A 0A 01 41")));
    // This payload announces five bytes of text and holds one. The one before it uses field number
    // 4A, which is 74, one past the last field, 73.
    EXPECT_FALSE(DecodeContact({1, 0, QString()}, Hex("03 0A 05 41")));
    // A field stored under a type its slot cannot take is left empty.
    const auto odd = DecodeContact({1, 0, QString()}, Hex("00 02 01  02 0A 03 61 62 63"));
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->Values[ContactField::Priority].isValid());
}

TEST_F(ContactRecord, DeleteTouchesOnlyContactRows)
{
    // The first two contacts hold the same two ids in opposite order, so that deleting by first
    // category can be told from deleting by any listed id.
    Contact a = NewContact();
    a.CategoryIds = QStringLiteral("3 5");
    Contact b = NewContact();
    b.CategoryIds = QStringLiteral("5 3");
    Contact u = NewContact();
    const std::int32_t ka = Save(a);
    Save(b);
    Save(u);
    const std::int32_t memo = AddRow(14);
    AddRow(10, 11); // the address book's category list
    AddRow(10, 14); // the memos'

    // The key is that of a memo, so the call must leave the row alone and not delete by key only.
    DeleteContact(db_, memo);
    EXPECT_EQ(Count(QStringLiteral("fPK=?"), {DbValue(memo)}), 1);

    DeleteContacts(db_, 5); // first category 5: b only
    EXPECT_EQ(Count(QStringLiteral("fSec=11")), 2);
    // The first contact also lists 5, but as its second id, so it survives.
    EXPECT_EQ(Count(QStringLiteral("fPK=?"), {DbValue(ka)}), 1);
    EXPECT_EQ(Count(QStringLiteral("fSec=10")), 2);

    DeleteContact(db_, ka);
    EXPECT_EQ(Count(QStringLiteral("fSec=11")), 1);

    // Without a category the call removes the remaining contacts and the address book's own
    // category list, section 10 with fSub 11. The memos' category list and the memo row must stay.
    DeleteContacts(db_, std::nullopt);
    EXPECT_EQ(Count(QStringLiteral("fSec=11")), 0);
    EXPECT_EQ(Count(QStringLiteral("fSec=10 AND fSub=11")), 0);
    EXPECT_EQ(Count(QStringLiteral("fSec=10 AND fSub=14")), 1);
    EXPECT_EQ(Count(QStringLiteral("fSec=14")), 1);
}

TEST_F(ContactRecord, ListRowsAndTheCategoryFilter)
{
    Contact c = NewContact();
    c.Values[ContactField::BusinessTelephoneNumber] = QStringLiteral("555-1");
    c.CategoryIds = QStringLiteral("1 35");
    const std::int32_t key = Save(c);
    Recordset rs =
        db_.OpenRecordset(QStringLiteral("SELECT fPK, fT1, fT2, fT5, fG1 FROM tt WHERE fPK=?"),
                          dbOpenSnapshot, {DbValue(key)});
    const ContactListRow row = ReadContactListRow(rs);
    EXPECT_EQ(row.Key, key);
    EXPECT_EQ(row.FileAs, QStringLiteral("Smith, Ann"));
    EXPECT_EQ(row.InfoText, QStringLiteral("555-1  [Work]"));
    EXPECT_EQ(row.CategoryIds, QStringLiteral("1 35"));
    EXPECT_EQ(row.Category, 1);

    struct Case {
        std::optional<QString> fT5;
        int filter;
        bool listed;
    };
    // Ids are compared whole and as text: "3 5" is not listed under 35 and "007" not under 7.
    // Filter -1 takes any row, Null included. Filter 0 takes an empty text or a list with a 0 in
    // it, but neither Null nor a lone blank.
    const Case cases[] = {
        {QStringLiteral("3 5"), 3, true},
        {QStringLiteral("3 5"), 5, true},
        {QStringLiteral("3 5"), 35, false},
        {QStringLiteral("3 5"), 53, false},
        {QStringLiteral("11"), 1, false},
        {QStringLiteral("3 5"), -1, true},
        {QString(), 0, true},
        {QStringLiteral("0"), 0, true},
        {QStringLiteral("3"), 0, false},
        {std::nullopt, 0, false},
        {std::nullopt, -1, true},
        {std::nullopt, 3, false},
        {QStringLiteral("3  5"), 5, true},
        {QStringLiteral(" 5"), 5, true},
        {QStringLiteral("5 "), 5, true},
        {QStringLiteral("15 51 5"), 5, true},
        {QStringLiteral("15 51"), 5, false},
        {QStringLiteral("1 35"), 35, true},
        {QStringLiteral("007"), 7, false},
        {QStringLiteral("10"), 0, false},
        {QStringLiteral(" "), 0, false},
        {QStringLiteral("7 0"), 0, true},
        {QStringLiteral("3 5"), 4, false},
    };
    for (const Case& k : cases) {
        // The filter is tried on a row with nothing but its id list set, so the outcome cannot
        // come from the Category number.
        ContactListRow r;
        r.CategoryIds = k.fT5;
        EXPECT_EQ(IsListedUnder(r, k.filter), k.listed)
            << k.fT5.value_or(QStringLiteral("Null")).toStdString() << " under " << k.filter;
    }
}
