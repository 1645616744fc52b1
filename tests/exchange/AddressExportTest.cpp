// The tab-delimited export of the address book: the file byte for byte against lines built here
// from the format's rules, the private rule, and how the file is written.
#include "exchange/AddressExport.h"

#include "PalmImportFixture.h"
#include "contacts/records/ContactRecord.h"
#include "contacts/records/ContactStore.h"
#include "storage/FieldCodec.h"
#include "storage/PayloadCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <map>

using namespace kv;
using namespace kvtest;

namespace {

// The header's names, in the format's order.
const char* const kNames[] = {"Private",
                              "Priority",
                              "Title",
                              "FirstName",
                              "MiddleName",
                              "LastName",
                              "Suffix",
                              "CompanyName",
                              "Department",
                              "JobTitle",
                              "BusinessAddressStreet",
                              "BusinessAddressCity",
                              "BusinessAddressState",
                              "BusinessAddressPostalCode",
                              "BusinessAddressCountry",
                              "HomeAddressStreet",
                              "HomeAddressCity",
                              "HomeAddressState",
                              "HomeAddressPostalCode",
                              "HomeAddressCountry",
                              "OtherAddressStreet",
                              "OtherAddressCity",
                              "OtherAddressState",
                              "OtherAddressPostalCode",
                              "OtherAddressCountry",
                              "Account",
                              "Anniversary",
                              "BillingInformation",
                              "Birthday",
                              "Children",
                              "Gender",
                              "GovernmentIDNumber",
                              "Profession",
                              "Spouse",
                              "OrganizationalIDNumber",
                              "CustomerID",
                              "User1",
                              "User2",
                              "User3",
                              "User4",
                              "User5",
                              "User6",
                              "User7",
                              "User8",
                              "User9",
                              "BusinessTelephoneNumber",
                              "Business2TelephoneNumber",
                              "HomeTelephoneNumber",
                              "Home2TelephoneNumber",
                              "OtherTelephoneNumber",
                              "MobileTelephoneNumber",
                              "Mobile2TelephoneNumber",
                              "BusinessFaxNumber",
                              "HomeFaxNumber",
                              "OtherFaxNumber",
                              "Email1Address",
                              "Email2Address",
                              "Email3Address",
                              "WebPage",
                              "BusinessHomePage",
                              "PersonalHomePage",
                              "Chat1",
                              "Chat2",
                              "PagerNumber",
                              "PrimaryTelephoneNumber",
                              "CompanyMainTelephoneNumber",
                              "reserveCom0",
                              "reserveCom1",
                              "reserveCom2",
                              "ComDisplay",
                              "ComSort",
                              "Notes",
                              "OutlookItemID"};

// A line of values 1 to 73 (by field number; the others empty), each followed by a tab.
QByteArray Line(const std::map<int, QByteArray>& values)
{
    QByteArray line;
    for (int field = 1; field <= 73; ++field) {
        const auto it = values.find(field);
        if (it != values.end())
            line += it->second;
        line += '\t';
    }
    return line + "\r\n";
}

// The lines in the order of their keys.
QByteArray Joined(const std::map<std::int32_t, QByteArray>& lines)
{
    QByteArray joined;
    for (const auto& [key, line] : lines)
        joined += line;
    return joined;
}

QString NoRule(const QString&)
{
    return QString();
}

class AddressExportTest : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        NewFile();
        OpenCurrentDatabase();
        Session().ShowPrivate = true;

        Contact ann;
        ann.Values[ContactField::Owner] = 1;
        ann.Values[ContactField::FirstName] = QStringLiteral("Ann");
        ann.Values[ContactField::LastName] = QStringLiteral("Smith");
        ann.FileAs = QStringLiteral("Smith, Ann");
        EXPECT_EQ(SaveContact(Db(), ann, &NoRule), 0);
        annKey_ = ann.Key;

        Contact secret;
        ContactValues& v = secret.Values;
        v[ContactField::Owner] = 1;
        v[ContactField::Private] = true;
        v[ContactField::Priority] = 2;
        v[ContactField::LastName] = QStringLiteral("M\u00fcller \u20ac");
        v[ContactField::Birthday] = QDateTime(QDate(1970, 3, 4), QTime(0, 0));
        v[ContactField::Anniversary] = QDateTime(QDate(1999, 9, 9), QTime(14, 30));
        v[ContactField::Notes] = QStringLiteral("first line\r\nsecond\tcolumn");
        v[ContactField::ComDisplay] = 0;
        v[ContactField::ComSort] = QStringLiteral("0 2 5 7 10 13 16 18 19 20");
        secret.FileAs = QStringLiteral("M\u00fcller");
        EXPECT_EQ(SaveContact(Db(), secret, &NoRule), 0);
        secretKey_ = secret.Key;

        // A contact row whose payload does not open.
        Recordset rs = Db().OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        rs.AddNew();
        rs.SetValue("fSec", ContactSectionCode);
        rs.SetValue("fEtx", DbValue(ByteString("not a payload")));
        brokenKey_ = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        rs.Update();
    }
    void TearDown() override { QLocale::setDefault(previousLocale_); }

    Database& Db() { return Session().CurrentDatabase; }

    QByteArray Header() const
    {
        QByteArray header;
        for (const char* name : kNames)
            header += QByteArray(name) + '\t';
        return header + "\r\n";
    }
    QByteArray AnnLine() const { return Line({{4, "Ann"}, {6, "Smith"}}); }
    QByteArray SecretLine() const
    {
        return Line({{1, "True"},
                     {2, "2"},
                     {6, "M\xfcller \x80"},
                     {27, "9/9/1999 2:30:00 PM"},
                     {29, "3/4/1970"},
                     {70, "0"},
                     {71, "0 2 5 7 10 13 16 18 19 20"},
                     {72, "first line  second column"}});
    }

    // The file after the header: the contacts' lines in the order of their keys.
    QByteArray Body(bool showPrivate) const
    {
        std::map<std::int32_t, QByteArray> lines{{annKey_, AnnLine()}, {brokenKey_, "\r\n"}};
        if (showPrivate)
            lines[secretKey_] = SecretLine();
        return Joined(lines);
    }

    // The export, private contacts left out, decoded on four workers at once.
    QByteArray ExportOnFourWorkers()
    {
        ContactCache().SetDecryptThreads(4);
        QByteArray text = AddressExportText(Db(), false);
        ContactCache().SetDecryptThreads(0);
        return text;
    }

    ScriptedImportUi ui;
    QLocale previousLocale_;
    std::int32_t annKey_ = 0;
    std::int32_t secretKey_ = 0;
    std::int32_t brokenKey_ = 0;
};

TEST_F(AddressExportTest, FileIsByteExactWithPrivateContactsAsTheSessionShows)
{
    ASSERT_EQ(std::size(kNames), 73u);
    const QByteArray header = Header();
    EXPECT_EQ(AddressExportHeader(), header);
    EXPECT_EQ(header.count('\t'), 73);

    EXPECT_EQ(AddressExportText(Db(), true), header + Body(true));
    EXPECT_EQ(AddressExportText(Db(), false), header + Body(false));
    EXPECT_EQ(SecretLine().count('\t'), 73);
}

// Many contacts are decoded on several workers at once: the lines still come in the order of
// the keys, each one exactly the line of its own contact.
TEST_F(AddressExportTest, ManyContactsKeepTheOrderOfTheirKeys)
{
    std::map<std::int32_t, QByteArray> lines{{annKey_, AnnLine()}, {brokenKey_, "\r\n"}};
    Db().BeginTrans();
    for (int i = 0; i < 60; ++i) {
        Contact c;
        c.Values[ContactField::Owner] = 1;
        c.Values[ContactField::Private] = i % 3 == 0;
        c.Values[ContactField::FirstName] = QStringLiteral("First%1").arg(i);
        c.Values[ContactField::CompanyName] = QStringLiteral("Company %1").arg(i % 7);
        c.FileAs = QStringLiteral("Name %1").arg(i);
        ASSERT_EQ(SaveContact(Db(), c, &NoRule), 0);
        if (i % 3 != 0)
            lines[c.Key] = Line({{1, "False"},
                                 {4, QByteArray("First") + QByteArray::number(i)},
                                 {8, QByteArray("Company ") + QByteArray::number(i % 7)}});
    }
    Db().CommitTrans();
    EXPECT_EQ(ExportOnFourWorkers(), Header() + Joined(lines));
}

// Enough contacts for fifty batches on four workers, handed back as each one's decrypt ends,
// rows that do not open and private contacts among them: the lines come in the order of the
// keys however the batches came back, export after export.
TEST_F(AddressExportTest, ManyBatchesComeBackInTheOrderOfTheKeysExportAfterExport)
{
    std::map<std::int32_t, QByteArray> shown{
        {annKey_, AnnLine()}, {secretKey_, SecretLine()}, {brokenKey_, "\r\n"}};
    std::map<std::int32_t, QByteArray> hidden{{annKey_, AnnLine()}, {brokenKey_, "\r\n"}};
    Db().BeginTrans();
    for (int i = 0; i < 800; ++i) {
        if (i % 97 == 5) {
            Recordset rs = Db().OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
            rs.AddNew();
            rs.SetValue("fSec", ContactSectionCode);
            rs.SetValue("fEtx", DbValue(ByteString("not a payload either")));
            const auto key = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
            rs.Update();
            shown[key] = hidden[key] = "\r\n";
            continue;
        }
        const bool isPrivate = i % 5 == 0;
        const QByteArray note(i % 300, 'a' + static_cast<char>(i % 26));
        Contact c;
        c.Values[ContactField::Owner] = 1;
        c.Values[ContactField::Private] = isPrivate;
        c.Values[ContactField::FirstName] = QStringLiteral("First%1").arg(i);
        c.Values[ContactField::Notes] = QString::fromLatin1(note);
        c.FileAs = QStringLiteral("Name %1").arg(i);
        ASSERT_EQ(SaveContact(Db(), c, &NoRule), 0);
        const QByteArray line = Line({{1, isPrivate ? "True" : "False"},
                                      {4, QByteArray("First") + QByteArray::number(i)},
                                      {72, note}});
        shown[c.Key] = line;
        if (!isPrivate)
            hidden[c.Key] = line;
    }
    Db().CommitTrans();
    ContactCache().SetDecryptThreads(4);
    const QByteArray first = AddressExportText(Db(), true);
    const QByteArray second = AddressExportText(Db(), false);
    const QByteArray third = AddressExportText(Db(), true);
    ContactCache().SetDecryptThreads(0);
    // Compared whole rather than shown: a difference would print a quarter of a megabyte.
    EXPECT_TRUE(first == Header() + Joined(shown));
    EXPECT_TRUE(second == Header() + Joined(hidden));
    EXPECT_TRUE(third == first);
}

// Lines of every length, long notes among them, made on several workers at once: each line keeps
// every byte of its own contact, also where the lines of one worker outgrow the room it keeps
// them in, and a note far longer than the others.
TEST_F(AddressExportTest, LongAndShortLinesKeepEveryByteOnSeveralWorkers)
{
    std::map<std::int32_t, QByteArray> lines{{annKey_, AnnLine()}, {brokenKey_, "\r\n"}};
    Db().BeginTrans();
    for (int i = 0; i < 240; ++i) {
        // Mostly a few kilobytes; every 60th contact has a line of more than 80,000 bytes,
        // in two texts since one holds no more than 65,000 characters.
        const bool longLine = i % 60 == 7;
        const int length = longLine ? 60000 + i : 1000 + (i * 397) % 9000;
        const QByteArray user1 = longLine ? QByteArray(20000, 'u') : QByteArray();
        QByteArray note(length, 'a' + static_cast<char>(i % 26));
        note[0] = '#';
        note[length - 1] = '$';
        Contact c;
        c.Values[ContactField::Owner] = 1;
        c.Values[ContactField::FirstName] = QStringLiteral("N%1").arg(i);
        c.Values[ContactField::Notes] = QString::fromLatin1(note);
        if (longLine)
            c.Values[ContactField::User1] = QString::fromLatin1(user1);
        c.FileAs = QStringLiteral("N%1").arg(i);
        ASSERT_EQ(SaveContact(Db(), c, &NoRule), 0);
        lines[c.Key] =
            Line({{4, QByteArray("N") + QByteArray::number(i)}, {37, user1}, {72, note}});
    }
    Db().CommitTrans();
    const QByteArray text = ExportOnFourWorkers();
    const QByteArray expected = Header() + Joined(lines);
    // Compared whole rather than shown: a difference would print megabytes.
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

// A contact's line from payloads as other writers leave them: values under another type, a
// field stored twice (as a text after a number, and the other way round), every byte of the code
// page in a text, and a field that does not read, which empties the whole line as it does for a
// payload that does not open.
TEST_F(AddressExportTest, LinesFollowThePayloadAsStored)
{
    const auto packed = [](const QVariant& value, std::uint8_t tag, int field) {
        return PackField(value, tag, static_cast<std::uint8_t>(field)).value();
    };
    const auto add = [&](const ByteString& payload) {
        Recordset rs = Db().OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        rs.AddNew();
        const auto key = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        rs.SetValue("fSec", ContactSectionCode);
        rs.SetValue("fEtx", DbValue(FieldCodec(key, FieldMode::EncryptBound, payload)));
        rs.Update();
        return key;
    };
    std::map<std::int32_t, QByteArray> lines{{annKey_, AnnLine()}, {brokenKey_, "\r\n"}};
    lines[add(packed(42, TypeTag::Long, ContactField::FirstName) +
              packed(0, TypeTag::Byte, ContactField::Private) +
              packed(QStringLiteral("old"), TypeTag::Text, ContactField::LastName) +
              packed(QStringLiteral("3"), TypeTag::Text, ContactField::Priority) +
              packed(QString::fromUtf16(u"a\u0081b\tc\r\nd\u00ff\u20ac"), TypeTag::Text,
                     ContactField::LastName))] = Line({{1, "False"},
                                                       {2, "3"},
                                                       {4, "42"},
                                                       {6, "a\x81"
                                                           "b c  d\xff\x80"}});
    // Read after the line above, on the same thread: its number in FirstName stays behind.
    lines[add(packed(5, TypeTag::Long, ContactField::CompanyName) +
              packed(QStringLiteral("Acme"), TypeTag::Text, ContactField::CompanyName) +
              packed(QStringLiteral("x"), TypeTag::Text, ContactField::Department) +
              packed(9, TypeTag::Long, ContactField::Department))] = Line({{8, "Acme"}, {9, "9"}});
    lines[add(packed(QStringLiteral("kept out"), TypeTag::Text, ContactField::FirstName) +
              ByteString("\x1d\x19\x01\x00\x00\x80", 6))] = "\r\n";
    QByteArray body;
    for (const auto& [key, line] : lines)
        body += line;
    EXPECT_EQ(AddressExportText(Db(), false), Header() + body);
}

TEST_F(AddressExportTest, WritesThroughTheDialogReplacingTheFileForTheUserOnly)
{
    const QString path = folder.file(QString::fromLatin1(AddressExportFileName));
    shell.fileAnswer = path;
    EXPECT_EQ(ExportAddressTabDelimited(ui), AddressExportOutcome::Written);
    ASSERT_EQ(shell.fileDialogs.size(), 1u);
    const FileDialogRequest& request = shell.fileDialogs[0];
    EXPECT_TRUE(request.Save);
    EXPECT_TRUE(request.ConfirmOverwrite);
    EXPECT_EQ(request.Title, QStringLiteral("Save as"));
    EXPECT_EQ(request.Filter,
              QStringLiteral("Tab-delimited Address file (kvnAddress_Tab.txt)|kvnAddress_Tab.txt"));
    EXPECT_EQ(request.FilterIndex, 1);
    EXPECT_EQ(request.FileName, QStringLiteral("kvnAddress_Tab.txt"));
    EXPECT_EQ(ui.log, (QStringList{QStringLiteral("busy"), QStringLiteral("ready")}));
    // The finished export says where the file is.
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("The address book was exported to:\n") +
                                       QDir::toNativeSeparators(path)});
    EXPECT_EQ(FileBytes(path), Header() + Body(true));
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    // A second export replaces the first file.
    Session().ShowPrivate = false;
    EXPECT_EQ(ExportAddressTabDelimited(ui), AddressExportOutcome::Written);
    EXPECT_EQ(FileBytes(path), Header() + Body(false));

    shell.fileAnswer = std::nullopt;
    EXPECT_EQ(ExportAddressTabDelimited(ui), AddressExportOutcome::Cancelled);
    shell.fileAnswer = QString();
    EXPECT_EQ(ExportAddressTabDelimited(ui), AddressExportOutcome::Cancelled);
}

TEST_F(AddressExportTest, FailedWriteIsReportedAndReplacesNothing)
{
    const QString missing = folder.file(QStringLiteral("no such folder/out.txt"));
    EXPECT_EQ(WriteAddressExport(missing, ui), AddressExportOutcome::Failed);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("The file could not be written:")));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(ui.log.last(), QStringLiteral("ready"));

    // A database that cannot be read: the file already there stays as it was.
    const QString path = folder.file(QStringLiteral("kept.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    Session().CurrentDatabase.Close();
    EXPECT_EQ(WriteAddressExport(path, ui), AddressExportOutcome::Failed);
    EXPECT_EQ(FileBytes(path), QByteArray("earlier"));
}

} // namespace
