// The sixteen confidential kinds, and confidential records stored, read back, listed and
// deleted on a real keyed database.
#include "notes/records/ConfidentialRecord.h"

#include "NotesFixture.h"
#include "notes/records/ConfidentialKinds.h"
#include "storage/OwnedText.h"

using namespace kv;
using namespace kvtest;

namespace {

// Compares the kind lookups with an expected table written out here, then sends records through
// save, load, list and delete and reads raw columns to see what reached the database. A row of the
// table gives the caption, group, labels, height factor and masked fields of one kind; the kind
// test and the round-trip test both walk it. In the database tests the fixture's Add saves a
// record and returns its key, which Load and the column checks then use. The dialog test works on
// records in memory alone.
struct KindRow {
    int kind;
    const char* caption;
    int group;
    // Order matters: the label at index i names field i + 1, which is how the masked numbers are
    // counted.
    std::vector<const char*> labels;
    int factor;
    std::vector<int> masked; // field numbers 1 to 5
};

// Built on the first call and kept for the whole run, so the returned reference stays valid.
// Masking follows the label text: "PIN Code", field 5 of Credit Cards, is masked while "Security
// Code", field 4, is not.
const std::vector<KindRow>& KindTable()
{
    namespace G = ConfidentialGroup;
    static const std::vector<KindRow> rows = {
        {1, "Web Login", G::Internet, {"Name", "URL", "User ID", "Password"}, 1, {4}},
        {2,
         "Email Accounts",
         G::Internet,
         {"Name", "Email Address", "User ID", "Password", "POP/SMTP Server"},
         1,
         {4}},
        {3, "ISP Accounts", G::Internet, {"Name", "URL", "Login / User ID", "Password"}, 1, {4}},
        {4, "FTP Servers", G::Internet, {"Name", "URL", "User ID", "Password"}, 1, {4}},
        {5,
         "Bank Accounts",
         G::Economy,
         {"Bank", "Address", "Bank Routing Number", "Account Holder", "Account Number"},
         3,
         {}},
        {6, "Online Banking", G::Economy, {"Bank", "URL", "User ID", "Password"}, 1, {4}},
        {7,
         "Credit Cards",
         G::Economy,
         {"Card Name", "Number", "Exp. Date", "Security Code", "PIN Code"},
         1,
         {5}},
        {8,
         "ATM/PIN Cards",
         G::Economy,
         {"Card Name", "Card Number", "Bank", "ATM/PIN Code"},
         1,
         {4}},
        {9,
         "Serial Numbers",
         G::Products,
         {"Product Name", "Description", "Serial Number", "URL"},
         2,
         {}},
        {10,
         "Software Keys",
         G::Products,
         {"Product Name", "Serial Number", "Licensed To", "Software Key"},
         1,
         {}},
        {11,
         "Mobile Phone SIM",
         G::Products,
         {"Phone Company", "Phone Number", "PIN", "PUK"},
         1,
         {3}},
        {12,
         "Documents/Data",
         G::Personal,
         {"Document", "Owner", "Number", "Place/Date Issued"},
         1,
         {}},
        {13,
         "Membership",
         G::Personal,
         {"Organization", "Member", "Membership Number", "URL"},
         1,
         {}},
        {14,
         "Insurance",
         G::Miscellaneous,
         {"Description", "Company", "Police Number", "Contact"},
         1,
         {}},
        {15,
         "Other",
         G::Miscellaneous,
         {"Name", "Description", "Other Info", "Password/PIN"},
         2,
         {4}},
        {16,
         "E-Commerce",
         G::Products,
         {"Company", "URL", "User ID", "Password", "Customer Number"},
         1,
         {4}},
    };
    return rows;
}

class Confidential : public NotesTest {
protected:
    // Sets the private flag explicitly, since a new record starts private and most tests want an
    // open one. The save fills in the key that is returned. The check is an EXPECT because an
    // ASSERT can't be used in a function that returns a value.
    std::int32_t Add(int kind, std::array<QString, 5> fields, bool isPrivate = false,
                     const QString& notes = QString())
    {
        ConfidentialRecord record = NewConfidentialRecord(kind, me);
        record.Private = isPrivate;
        record.Fields = std::move(fields);
        record.Notes = notes;
        EXPECT_TRUE(SaveConfidential(Db(), record, me, now).ok());
        return record.Key;
    }

    // A failed load is reported but does not stop the test; the caller then gets the record in
    // whatever state the load left it.
    ConfidentialRecord Load(std::int32_t key)
    {
        ConfidentialRecord record;
        EXPECT_EQ(LoadConfidential(Db(), key, record), NoteLoad::Loaded);
        return record;
    }

    // Sorted, so that tests compare which titles are listed and not the order in which they come.
    // The result depends on the session's ShowPrivate switch.
    QStringList Titles(int kind)
    {
        QStringList titles;
        for (const NoteListEntry& entry : ListConfidential(Db(), kind))
            titles << entry.Text;
        titles.sort();
        return titles;
    }
};

} // namespace

TEST(ConfidentialKinds, TheSixteenKinds)
{
    ASSERT_EQ(KindTable().size(), static_cast<std::size_t>(ConfidentialKindCount));
    for (const KindRow& row : KindTable()) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(ConfidentialKindCaption(row.kind), QString::fromUtf8(row.caption));
        EXPECT_EQ(ConfidentialKindGroup(row.kind), row.group);
        QStringList labels;
        for (const char* label : row.labels)
            labels << QString::fromUtf8(label);
        EXPECT_EQ(ConfidentialKindLabels(row.kind), labels);
        EXPECT_EQ(ConfidentialHeightFactor(row.kind), row.factor);
        std::vector<int> masked;
        // Rebuilds the masked field numbers from the labels alone. For Web Login "Password" is at
        // index 3, which gives 4 and matches the row.
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (IsMaskedLabel(labels[i]))
                masked.push_back(static_cast<int>(i) + 1);
        }
        EXPECT_EQ(masked, row.masked);
        EXPECT_EQ(HasMaskedField(row.kind), !row.masked.empty());
        // Bank Accounts, kind 5, is the one kind with a message number of its own.
        EXPECT_EQ(ConfidentialNotesMessage(row.kind), row.kind == 5 ? 315 : 68);
    }
    EXPECT_EQ(ConfidentialKindHeading(1), QStringLiteral("Category:  WEB LOGIN"));
    // The order within a group is part of the check: E-Commerce, kind 16, comes first among the
    // products, so sorting by number would fail here.
    EXPECT_EQ(ConfidentialGroupKinds(ConfidentialGroup::Products),
              (std::vector<int>{16, 9, 10, 11}));
    EXPECT_EQ(ConfidentialGroupKinds(ConfidentialGroup::Internet), (std::vector<int>{1, 2, 3, 4}));
    // Numbers just outside 1 to 16 and a negative one must give harmless defaults: no entry, no
    // labels and a factor of 1.
    for (const int outside : {0, 17, -1}) {
        EXPECT_EQ(FindConfidentialKind(outside), nullptr);
        EXPECT_TRUE(ConfidentialKindLabels(outside).isEmpty());
        EXPECT_EQ(ConfidentialHeightFactor(outside), 1);
    }
    // The rule reads labels, letter case ignored.
    EXPECT_TRUE(IsMaskedLabel(QStringLiteral("my pin")));
    EXPECT_TRUE(IsMaskedLabel(QStringLiteral("PASSWORDS")));
    EXPECT_FALSE(IsMaskedLabel(QStringLiteral("PUK")));
}

TEST_F(Confidential, EveryKindsFieldsRoundTrip)
{
    for (const KindRow& row : KindTable()) {
        SCOPED_TRACE(row.kind);
        std::array<QString, 5> fields;
        // Puts the label and its index into the text, so swapped fields would show up, and adds
        // two characters beyond ASCII. Kinds with four labels leave the fifth field empty, which
        // must come back empty too.
        for (std::size_t i = 0; i < row.labels.size(); ++i)
            fields[i] =
                QString::fromUtf8(row.labels[i]) + QStringLiteral(" \u20AC\u00E9 %1").arg(i);
        const QString notes = Text1252();
        // Even kinds are saved as private and odd ones as open, so both values of the flag make
        // the round trip.
        const std::int32_t key = Add(row.kind, fields, row.kind % 2 == 0, notes);
        const ConfidentialRecord record = Load(key);
        EXPECT_EQ(record.Fields, fields);
        EXPECT_EQ(record.Notes, notes);
        EXPECT_EQ(record.Kind, row.kind);
        EXPECT_EQ(record.Private, row.kind % 2 == 0);
        EXPECT_EQ(record.Owner, me);
        EXPECT_EQ(record.DateLastModified, MakeDateTime(QDate(2024, 5, 15), QTime(14, 30)));
        EXPECT_EQ(Column(key, "fG1").AsInteger(), row.kind);
        // One record per kind was added, so its first field is the only title. Private ones are
        // expected as well, which needs ShowPrivate to be on.
        EXPECT_EQ(Titles(row.kind), QStringList{fields[0]});
    }
}

TEST_F(Confidential, OnlyFilledFieldsAreStored)
{
    const std::int32_t key =
        Add(1, {QStringLiteral("Bank site"), QString(), QString(), QStringLiteral("s3cr3t"), {}});
    // Only the first and fourth texts are filled; an entry stored for an empty text or for the
    // empty notes would lengthen this list.
    EXPECT_EQ(PayloadFields(key), (std::vector<int>{0, 1, 2, 5, 8}));
    // The limits: texts the payload holds, the title too, whose beginning the list column keeps.
    const QString title = Text1252OfLength(MaxTextLength);
    const std::int32_t full =
        Add(7, {title, Text1252(), Text1252(), Text1252(), Text1252OfLength(MaxTextLength)});
    EXPECT_EQ(Load(full).Fields[4].size(), MaxTextLength);
    EXPECT_EQ(Load(full).Fields[0], title);
    // The list column is limited to 255 bytes, and its text decodes to the first 232 characters of
    // the title, while the load above returned the title in full.
    EXPECT_LE(Column(full, "fT1").AsBytes().size(), 255u);
    EXPECT_EQ(DecodeOwnedText(full, Column(full, "fT1"), true), title.left(232));
    ConfidentialRecord tooLong = NewConfidentialRecord(7, me);
    // One character over the limit makes the save fail with the negated message number. The count
    // below still finds just the two earlier records, so nothing was written.
    tooLong.Fields[0] = Text1252OfLength(MaxTextLength + 1);
    EXPECT_EQ(SaveConfidential(Db(), tooLong, me, now).Message, -UpdateImpossibleMessage);
    EXPECT_EQ(Count(QStringLiteral("fSec=16")), 2);
}

TEST_F(Confidential, TheListFollowsThePrivateSwitch)
{
    const std::int32_t open = Add(3, {QStringLiteral("Open"), {}, {}, {}, {}});
    const std::int32_t secret = Add(3, {QStringLiteral("Secret"), {}, {}, {}, {}}, true);
    Add(4, {QStringLiteral("Other kind"), {}, {}, {}, {}});
    EXPECT_EQ(Titles(3), (QStringList{QStringLiteral("Open"), QStringLiteral("Secret")}));
    // From here on the list leaves private records out, so "Secret" can only come back once its
    // flag is cleared.
    Session().ShowPrivate = false;
    EXPECT_EQ(Titles(3), QStringList{QStringLiteral("Open")});

    // Changing only the private flag rewrites the list text.
    ConfidentialRecord record = Load(secret);
    record.Private = false;
    ASSERT_TRUE(SaveConfidential(Db(), record, me, now).ok());
    EXPECT_EQ(Titles(3), (QStringList{QStringLiteral("Open"), QStringLiteral("Secret")}));
    // The second byte of the list text holds the private flag, and the save must have reset it to
    // 0.
    EXPECT_EQ(ListText(secret)[1], 0);

    // A row whose payload and title do not open is not listed while private records are hidden.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fEtx=?, fT1=? WHERE fPK=?"),
              {Column(open, "fEtx"), Column(open, "fT1"), DbValue(secret)});
    // Stored text is decoded with the key of its row, so values copied from the open record can't
    // be read under the other key. The row drops out although its record was last saved as not
    // private.
    EXPECT_EQ(Titles(3), QStringList{QStringLiteral("Open")});
}

TEST_F(Confidential, AKindIsWrittenOnceAndAGoneKeyAddsTheRecordAgain)
{
    const std::int32_t key = Add(3, {QStringLiteral("ISP"), {}, {}, {}, {}});
    ConfidentialRecord record = Load(key);
    // Changes the kind together with an ordinary field: the save must succeed, keep kind 3 in the
    // row and put 3 back into the record, yet still store the changed field.
    record.Kind = 5;
    record.Fields[1] = QStringLiteral("changed");
    const NoteSave edit = SaveConfidential(Db(), record, me, now.addDays(1));
    ASSERT_TRUE(edit.ok());
    EXPECT_FALSE(edit.Added);
    EXPECT_EQ(Column(key, "fG1").AsInteger(), 3);
    EXPECT_EQ(record.Kind, 3) << "the record in memory keeps the stored kind";
    EXPECT_EQ(Load(key).DateLastModified, MakeDateTime(QDate(2024, 5, 16), QTime(14, 30)));
    EXPECT_EQ(Column(key, "AE").AsInteger(), 3);

    EXPECT_EQ(DeleteConfidential(Db(), key), 1);
    // The record still carries the deleted key. The save finds no such row, adds a new one and
    // writes the new key into the record, which the next load relies on.
    const NoteSave again = SaveConfidential(Db(), record, me, now);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.Added);
    EXPECT_NE(record.Key, key);
    EXPECT_EQ(Load(record.Key).Fields[1], QStringLiteral("changed"));

    // A new record needs a kind of the table.
    ConfidentialRecord kindless = NewConfidentialRecord(0, me);
    kindless.Fields[0] = QStringLiteral("No kind");
    // Refused although the title is filled, because kind 0 is not in the table.
    EXPECT_EQ(SaveConfidential(Db(), kindless, me, now).Message, -UpdateImpossibleMessage);
}

TEST_F(Confidential, RowsOfOtherSectionsAreNeitherWrittenNorDeleted)
{
    const std::int32_t memo = OtherSectionRow(14);
    ConfidentialRecord record = NewConfidentialRecord(1, me);
    // Points a new record at a row of another section. Unlike a key that is gone, which leads to
    // an insert, this one must be refused and the foreign row left as it was.
    record.Key = memo;
    record.Fields[0] = QStringLiteral("Intruder");
    EXPECT_EQ(SaveConfidential(Db(), record, me, now).Message, -UpdateImpossibleMessage);
    EXPECT_EQ(Column(memo, "fT2").AsBytes(), ByteString("untouched"));
    // The result is the number of rows deleted, so 0 means that the foreign row was passed over.
    EXPECT_EQ(DeleteConfidential(Db(), memo), 0);
    EXPECT_EQ(Column(memo, "fSec").AsInteger(), 14);
    EXPECT_EQ(LoadConfidential(Db(), memo, record), NoteLoad::OtherSection);
}

TEST_F(Confidential, NoiseAndOwner)
{
    const std::int32_t key = Add(2, {QStringLiteral("Mail"), {}, {}, {}, {}});
    int noisy = 0;
    for (const char* column : {"fR1", "fR2", "fR3", "fR4"})
        noisy += Column(key, column).AsInteger() != 0;
    // Asks for three of the four columns, since a noise value may happen to be 0.
    EXPECT_GE(noisy, 3);
    for (const char* column : {"fT2", "fT3"})
        EXPECT_GE(Column(key, column).AsBytes().size(), 8u);
    // The first byte of the list text is the owner. The cast keeps a number above 127 from turning
    // negative where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(ListText(key)[0]), me);

    // A payload without owner: the saving user becomes the owner.
    ConfidentialRecord decoded =
        *DecodeConfidential({key, 2}, PackField(QStringLiteral("Mail"), TypeTag::Text, 2).value());
    EXPECT_FALSE(decoded.Owner.has_value());
    // Saves as user 9 instead of the fixture's user, who owns the stored row, so the owner read
    // back can only have come from this save.
    ASSERT_TRUE(SaveConfidential(Db(), decoded, 9, now).ok());
    EXPECT_EQ(Load(key).Owner, 9);
}

TEST_F(Confidential, TheDialogValuesAndWiping)
{
    ConfidentialRecord record = NewConfidentialRecord(11, me);
    EXPECT_TRUE(record.Private) << "new records start private";
    record.Fields = {QStringLiteral("Carrier"), QStringLiteral("555"), QStringLiteral("1234"),
                     QStringLiteral("87654321"), QString()};
    // The entry is a copy for the dialog: edits to it reach the record only through
    // ApplyConfidentialEntry, which leaves the kind alone.
    ConfidentialEntry entry = EntryFromConfidential(record);
    entry.Fields[2] = QStringLiteral("4321");
    entry.Private = false;
    ApplyConfidentialEntry(entry, record);
    EXPECT_EQ(record.Fields[2], QStringLiteral("4321"));
    EXPECT_EQ(record.Kind, 11);
    EXPECT_EQ(EntryFromConfidential(record), entry);
    // Record and entry hold separate copies of the texts, so each has to be wiped. Wiped means
    // equal to a default-constructed value, with the flag and kind reset too. The comparison of
    // the two has to come before this.
    WipeConfidential(record);
    EXPECT_EQ(record, ConfidentialRecord());
    WipeConfidentialEntry(entry);
    EXPECT_EQ(entry, ConfidentialEntry());
}
