/*
 * Runs whole imports against a database file in the test's folder and compares outcome, messages,
 * stored rows and category catalogue with what is expected. A test builds a Palm file with the
 * writers, then calls ImportPalmRecords with its path or RunPalmImport with a scripted dialog
 * answer. The fixture supplies both partners of the import: ui plays the user, target decides
 * about each record and stores a row. Cases of one test share a database, so earlier rows and
 * categories are still there, while ui is replaced before each case to start with empty lists.
 */
#include "exchange/PalmImport.h"

#include "PalmImportFixture.h"
#include "exchange/ExchangeState.h"

using namespace kv;
using namespace kvtest;
using namespace kvtest::palm;

namespace {

// The count in this text is 0 wherever the failure happens, because records already handed over
// are taken back as well.
const QString kFailedMessage =
    QStringLiteral("Error encountered during import procedure. 0 records imported.");
const QString kAborted = QStringLiteral("File import aborted!");

// With 200 characters the length still fits in one byte, so a memo is 249 bytes: three fields of
// 8, 9 bytes in front of the text, the text, and two more fields of 8.
std::string LongText(char c)
{
    return std::string(200, c);
}

// Three memos much larger than the smallest a header allows for, so that a file cut inside
// its records passes the header's count check and fails in the record loop.
std::vector<Memo> ThreeMemos()
{
    // Cut after the first memo, a file still has 249 bytes of records, more than the 147 that
    // three memos with empty texts take. The category numbers 1 and 2 need two categories in the
    // file.
    return {{11, 0, 0, LongText('a'), false, 0},
            {12, 0, 1, LongText('b'), true, 1},
            {13, 0, 2, LongText('c'), false, 2}};
}

TEST_F(PalmImportTest, StoresEveryRecordWithItsMappedCategory)
{
    // Seeds section 14 so that one file category is already known and one is new. Personal makes
    // the new number differ from the file's own 2; without it, a category stored unmapped would
    // pass.
    ASSERT_EQ(SaveCategory(QStringLiteral("Business;1;Personal;2"), 14, 0), 0);
    const File file = MemoFile(ThreeMemos(), Categories({{"Business", "Bus"}, {"Travel", "Trv"}}));

    const PalmImportResult result =
        ImportPalmRecords(PalmFileKind::Memo, Write(file.bytes), ui, target);

    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(result.Stored, 3);
    EXPECT_EQ(ui.messages, (QStringList{QStringLiteral("? 3 records found. Start importing?"),
                                        QStringLiteral("Palm Memopads imported successfully.")}));
    EXPECT_EQ(ui.log, (QStringList{"busy", "Importing Categories", "Importing Record 1/3",
                                   "Importing Record 2/3", "Importing Record 3/3", "ready"}));
    // Category 1 Business is the section's 1, category 2 Travel the new 3.
    EXPECT_EQ(RowIdsAndCategories(14),
              (std::vector<std::pair<std::int32_t, int>>{{11, 0}, {12, 1}, {13, 3}}));
    EXPECT_EQ(Catalogue(14), QStringLiteral("Business;1;Personal;2;Travel;3"));
    EXPECT_EQ(target.refreshed, 1);
    EXPECT_EQ(target.headerFileName, QStringLiteral("MemoDB"));
    // Both values are left behind in the shared exchange state: the id of the last record, and the
    // file's category ids, which Categories numbers from 101.
    EXPECT_EQ(ExchangeState().CurrentPalmRecordId, 13);
    EXPECT_EQ(ExchangeState().PalmCategories.PalmCategoryIds,
              (std::vector<std::int32_t>{101, 102}));
}

// Records the target leaves out are named in the end message, the others stored; a failure
// after them still stores nothing.
TEST_F(PalmImportTest, RecordsLeftOutAreNamedAndTheOthersStored)
{
    const File file = MemoFile(ThreeMemos(), Categories({{"Business", "Bus"}, {"Travel", "Trv"}}));
    // leaveOut holds record numbers counted from 1, not ids. Number 2 is the memo with id 12, so
    // the target names it "Name 12" but gives "reason 2".
    target.leaveOut = {2};
    PalmImportResult result = ImportPalmRecords(PalmFileKind::Memo, Write(file.bytes), ui, target);
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(result.Stored, 2);
    EXPECT_EQ(result.Refused, 1);
    EXPECT_EQ(ui.messages,
              (QStringList{QStringLiteral("? 3 records found. Start importing?"),
                           QStringLiteral("2 records imported.\n\n"
                                          "1 record not imported:\n"
                                          "Record 2, \u201CName 12\u201D: reason 2.")}));
    EXPECT_EQ(RowIdsAndCategories(14),
              (std::vector<std::pair<std::int32_t, int>>{{11, 0}, {13, 2}}));
    EXPECT_EQ(target.refreshed, 1);

    // Same database, fresh ui and target. Record 1 is left out, 2 is written and 3 is refused,
    // which fails the import. The two rows counted at the end are those of the first import; a
    // third would mean that record 2 had survived.
    ui = ScriptedImportUi();
    target = RowTarget();
    target.leaveOut = {1};
    target.refuseAt = 3;
    result = ImportPalmRecords(PalmFileKind::Memo, Write(file.bytes), ui, target);
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Failed);
    EXPECT_EQ(ui.messages.last(), kFailedMessage);
    EXPECT_EQ(Rows(14), 2);
}

// A file whose every record is left out still gives a message the size of a screen: the first
// ten by name, the rest counted.
TEST_F(PalmImportTest, ManyRecordsLeftOutAreNamedInAMessageThatStaysSmall)
{
    std::vector<Memo> memos(2500);
    // Ids equal the record numbers, so the name and the reason in a line carry the same n, and one
    // arg(n) fills both markers.
    for (std::size_t i = 0; i < memos.size(); ++i)
        memos[i].id = static_cast<std::int32_t>(i + 1);
    for (std::int64_t n = 1; n <= 2500; ++n)
        target.leaveOut.insert(n);
    const PalmImportResult result =
        ImportPalmRecords(PalmFileKind::Memo, Write(MemoFile(memos).bytes), ui, target);
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(result.Stored, 0);
    EXPECT_EQ(result.Refused, 2500);
    // The empty entry is the blank line of the message, which the split at newlines returns as an
    // empty string. Ten named records and 2490 counted ones make the 2500.
    QStringList expected{QStringLiteral("0 records imported."), QString(),
                         QStringLiteral("2500 records not imported:")};
    for (int n = 1; n <= 10; ++n)
        expected << QStringLiteral("Record %1, \u201CName %1\u201D: reason %1.").arg(n);
    expected << QStringLiteral("\u2026 and 2490 more.");
    EXPECT_EQ(ui.messages.last().split(QLatin1Char('\n')), expected);
    EXPECT_EQ(Rows(14), 0);
}

TEST_F(PalmImportTest, EachKindHasItsSectionTagMessageAndBusyState)
{
    Address address;
    address.lastName = "Smith";
    struct Case {
        PalmFileKind kind;
        File file;
        int section;
        const char* endMessage;
        bool busy;
        // The index of the record's type in the PalmRecord variant, by which the target shows that
        // the reader produced the right one.
        std::size_t alternative;
    };
    const std::vector<Category> cats = Categories({{"Shared", ""}});
    const Case cases[] = {
        {PalmFileKind::Datebook, DatebookFile({Appointment()}, cats), 12,
         "Palm Datebook imported successfully.", false, 0},
        {PalmFileKind::Address, AddressFile({address}, cats), 11,
         "Palm Address File imported successfully.", true, 1},
        {PalmFileKind::Memo, MemoFile({Memo()}, cats), 14, "Palm Memopads imported successfully.",
         true, 2},
        {PalmFileKind::Todo, TodoFile({Todo()}, cats), 15, "Palm Todo List imported successfully.",
         true, 3},
    };
    for (const Case& c : cases) {
        ui = ScriptedImportUi();
        target = RowTarget();
        target.section = c.section;
        const QString tag = PalmVersionTag(c.kind);
        const PalmImportResult result = ImportPalmRecords(c.kind, Write(c.file.bytes), ui, target);
        EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported) << tag.toStdString();
        EXPECT_EQ(ui.messages.value(1), QLatin1String(c.endMessage)) << tag.toStdString();
        EXPECT_EQ(ui.log.contains(QStringLiteral("busy")), c.busy) << tag.toStdString();
        EXPECT_EQ(ui.log.contains(QStringLiteral("ready")), c.busy) << tag.toStdString();
        EXPECT_EQ(target.kinds, std::vector<std::size_t>{c.alternative}) << tag.toStdString();
        EXPECT_EQ(Rows(c.section), 1) << tag.toStdString();
        // The file's categories went to the section's own catalogue.
        EXPECT_EQ(Catalogue(c.section), QStringLiteral("Shared;1")) << tag.toStdString();
    }
}

// Damaged files end with the message of their stage, and no record of them is stored.
TEST_F(PalmImportTest, DamagedFilesEndWithTheirMessageAndStoreNothing)
{
    const std::vector<Category> cats = Categories({{"Business", "Bus"}, {"Travel", "Trv"}});
    const File good = MemoFile(ThreeMemos(), cats);
    const std::string& bytes = good.bytes;
    // 106 bytes here: 20 up to the categories, 25 and 23 for the two of them, 38 for the rest.
    const std::size_t header = good.boundaries[0];

    // Rebuilds the file with another third memo. The header and the first two memos keep their
    // bytes, so good.boundaries[2] is still where the third begins.
    auto withRecord3 = [&](Memo third) {
        std::vector<Memo> memos = ThreeMemos();
        memos[2] = third;
        return MemoFile(memos, cats).bytes;
    };
    Memo pastEnd = ThreeMemos()[2];
    // The empty text leaves a single length byte of 0 to patch, with only the 16 bytes of the last
    // two fields behind it, far fewer than the length claimed below.
    pastEnd.text.clear();
    std::string lengthPastEnd = withRecord3(pastEnd);
    // The third memo's text claims 65535 characters: its length byte becomes 255 and a Short.
    const std::size_t textAt = good.boundaries[2] + 3 * 8 + 8;
    // textAt skips three Long fields of 8 bytes and the type and pad words, 604 + 32 = 636, and so
    // lands on the length byte.
    lengthPastEnd[textAt] = '\xFF';
    lengthPastEnd.insert(textAt + 1, "\xFF\xFF");

    std::string overflow = bytes;
    // The category is the last field and its highest byte comes last, so the value 1 turns into
    // 0x80000001, which is negative as a 32-bit number.
    overflow[good.boundaries[2] - 1] = '\x80'; // the second memo's Category Long

    Memo unknownCategory = ThreeMemos()[2];
    unknownCategory.category = 3;

    Header manyCategories = HeaderOf("MP10");
    manyCategories.categoryCount = 5000000;
    Header manyRecords = HeaderOf("MP10");
    manyRecords.numEntries = 6 * 1000000;
    Header noFields = HeaderOf("MP10");
    // The entry count is 0 here, as in noRecords. Only the field count tells the two apart, and
    // the expected outcomes differ: HeaderUnusable here, NoRecords there.
    noFields.fieldCount = 0;
    Header noRecords = HeaderOf("MP10");
    auto headerOnly = [](const Header& h) {
        PalmWriter w;
        WriteHeader(w, h);
        // The zero bytes keep the file from simply ending after the header, while 200 of them are
        // far too few for a million memos or five million categories.
        w.Raw(std::string(200, '\0'));
        return w.Bytes();
    };

    struct Case {
        const char* what;
        std::string bytes;
        PalmImportOutcome outcome;
        QStringList messages;
    };
    const QString question = QStringLiteral("? 3 records found. Start importing?");
    // The expected messages show how far each import came. Once the header is accepted, the
    // question appears and a damaged record ends in the failure message. An unusable header gives
    // the abort message without a question, preceded by the version message where the tag or
    // signature is of another kind. The cut at header - 3 leaves one byte of the entry count; the
    // cut at 40 ends within the name Business.
    const Case cases[] = {
        {"cut after the first record",
         bytes.substr(0, good.boundaries[1]),
         PalmImportOutcome::Failed,
         {question, kFailedMessage}},
        {"cut after the second record",
         bytes.substr(0, good.boundaries[2]),
         PalmImportOutcome::Failed,
         {question, kFailedMessage}},
        {"cut inside the second record's text",
         bytes.substr(0, good.boundaries[1] + 120),
         PalmImportOutcome::Failed,
         {question, kFailedMessage}},
        {"cut inside the last Long",
         bytes.substr(0, bytes.size() - 1),
         PalmImportOutcome::Failed,
         {question, kFailedMessage}},
        {"a length past the end",
         lengthPastEnd,
         PalmImportOutcome::Failed,
         {question, kFailedMessage}},
        {"a Long with its top byte 128",
         overflow,
         PalmImportOutcome::Failed,
         {question, kFailedMessage}},
        {"a category number without a file category",
         withRecord3(unknownCategory),
         PalmImportOutcome::Failed,
         {question, kFailedMessage}},
        {"cut inside the header",
         bytes.substr(0, header - 3),
         PalmImportOutcome::HeaderUnusable,
         {kAborted}},
        {"cut inside the category list",
         bytes.substr(0, 40),
         PalmImportOutcome::HeaderUnusable,
         {kAborted}},
        {"a category count past the end",
         headerOnly(manyCategories),
         PalmImportOutcome::HeaderUnusable,
         {kAborted}},
        {"a record count past the end",
         headerOnly(manyRecords),
         PalmImportOutcome::HeaderUnusable,
         {kAborted}},
        {"a field count of 0", headerOnly(noFields), PalmImportOutcome::HeaderUnusable, {kAborted}},
        {"a header of another kind",
         TodoFile({Todo()}).bytes,
         PalmImportOutcome::HeaderUnusable,
         {QStringLiteral("Wrong file version."), kAborted}},
        {"the other program's signature",
         Hex("BE BA FE CA 0F 50 61 6C 6D 53 47 20 44 61 74 61 62 61 73 65") + std::string(40, 'x'),
         PalmImportOutcome::HeaderUnusable,
         {QStringLiteral("Wrong file version."), kAborted}},
        {"an empty file", std::string(), PalmImportOutcome::HeaderUnusable, {kAborted}},
        {"no records",
         headerOnly(noRecords),
         PalmImportOutcome::NoRecords,
         {QStringLiteral("File contains no records.")}},
    };
    for (const Case& c : cases) {
        ui = ScriptedImportUi();
        const PalmImportResult result =
            ImportPalmRecords(PalmFileKind::Memo, Write(c.bytes), ui, target);
        EXPECT_EQ(result.Outcome, c.outcome) << c.what;
        EXPECT_EQ(result.Stored, 0) << c.what;
        EXPECT_EQ(ui.messages, c.messages) << c.what;
        EXPECT_EQ(ui.log.constLast(), QStringLiteral("ready")) << c.what;
        EXPECT_EQ(Rows(14), 0) << c.what;
    }
}

// Each case must end as Failed, without a refresh and without a row. A refused header fails before
// the question is asked, which is why its list holds the failure message alone.
TEST_F(PalmImportTest, TargetRefusalsAndDatabaseErrorsLeaveNoRecordBehind)
{
    const QString file = Write(MemoFile(ThreeMemos(), Categories({{"Business", ""}})).bytes);
    const struct {
        const char* what;
        std::int64_t refuseAt;
        std::int64_t throwAt;
        bool acceptHeader;
        QStringList messages;
    } cases[] = {
        {"refused second record",
         2,
         0,
         true,
         {QStringLiteral("? 3 records found. Start importing?"), kFailedMessage}},
        {"database error in the last record",
         0,
         3,
         true,
         {QStringLiteral("? 3 records found. Start importing?"), kFailedMessage}},
        {"header refused", 0, 0, false, {kFailedMessage}},
    };
    // The cases import the same file into one database, yet the catalogue lists Business once at
    // the end: a later import finds the name and does not add it again.
    for (const auto& c : cases) {
        ui = ScriptedImportUi();
        target = RowTarget();
        target.refuseAt = c.refuseAt;
        target.throwAt = c.throwAt;
        target.acceptHeader = c.acceptHeader;
        EXPECT_EQ(ImportPalmRecords(PalmFileKind::Memo, file, ui, target).Outcome,
                  PalmImportOutcome::Failed)
            << c.what;
        EXPECT_EQ(ui.messages, c.messages) << c.what;
        EXPECT_EQ(target.refreshed, 0) << c.what;
        EXPECT_EQ(Rows(14), 0) << c.what;
        // The transaction is over: the database takes ordinary writes again.
        EXPECT_EQ(Session().CurrentDatabase.TransactionLevel(), 0) << c.what;
    }
    // The categories the header created stay, as the question's Cancel keeps them too.
    EXPECT_EQ(Catalogue(14), QStringLiteral("Business;1"));
}

TEST_F(PalmImportTest, CancelInTheQuestionStoresNothingButKeepsTheCategories)
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1"), 15, 0), 0);
    ui.answers = {false};
    const File file = TodoFile({Todo(), Todo()}, Categories({{"Errands", ""}}));
    EXPECT_EQ(ImportPalmRecords(PalmFileKind::Todo, Write(file.bytes), ui, target).Outcome,
              PalmImportOutcome::Declined);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("? 2 records found. Start importing?")});
    EXPECT_TRUE(target.kinds.empty());
    // The target was left at its default section 14 although the to-do catalogue is section 15, so
    // both are counted.
    EXPECT_EQ(Rows(14) + Rows(15), 0);
    EXPECT_EQ(Catalogue(15), QStringLiteral("Home;1;Errands;2"));
}

TEST_F(PalmImportTest, MoreRecordsThanA16BitCounterHolds)
{
    // 40000 is above 32767, the largest signed 16-bit value, and the header counts 240000 fields,
    // more than an unsigned one holds.
    std::vector<Memo> memos(40000);
    for (std::size_t i = 0; i < memos.size(); ++i)
        memos[i].id = static_cast<std::int32_t>(i + 1);
    // The target accepts the records without writing rows, which spares 40000 inserts. Stored
    // counts accepted records, so it still reaches 40000.
    target.writeRows = false;
    const PalmImportResult result =
        ImportPalmRecords(PalmFileKind::Memo, Write(MemoFile(memos).bytes), ui, target);
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(result.Stored, 40000);
    EXPECT_EQ(ui.messages.value(0), QStringLiteral("? 40000 records found. Start importing?"));
    EXPECT_EQ(target.lastNumber, 40000);
    EXPECT_TRUE(target.numbersInOrder);
    EXPECT_EQ(ui.lastStatus, QStringLiteral("Importing Record 40000/40000"));
    EXPECT_EQ(ExchangeState().CurrentPalmRecordId, 40000);
}

TEST_F(PalmImportTest, AnImportTheProgramEndsUnderStoresNothing)
{
    // ProcessEvents runs this during the import. lastNumber becomes 2 once the target has been
    // given the second memo, so the program ends between records 2 and 3, with two rows written
    // that must not stay.
    ui.duringEvents = [this] {
        if (target.lastNumber == 2)
            kv::ShutdownProgram();
    };
    const File file = MemoFile(ThreeMemos(), Categories({{"A", ""}, {"B", ""}}));
    const PalmImportResult result =
        ImportPalmRecords(PalmFileKind::Memo, Write(file.bytes), ui, target);
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Abandoned);
    EXPECT_EQ(target.lastNumber, 2);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("? 3 records found. Start importing?")});
    EXPECT_EQ(Rows(14), 0);
}

// Starts at the menu entry, where the choice of a file and the check of its format come before the
// import. A case that fails there never gets to the question.
TEST_F(PalmImportTest, MenuEntriesChooseCheckAndHandOver)
{
    Address address;
    address.company = "Acme";
    const QString memoFile = Write(MemoFile({Memo()}).bytes, QStringLiteral("memo.mpa"));
    const QString todoFile = Write(TodoFile({Todo()}).bytes, QStringLiteral("todo.tda"));
    const QString addressFile = Write(AddressFile({address}).bytes, QStringLiteral("a.aba"));
    const QString shortFile = Write(std::string(29, '\0'), QStringLiteral("short.mpa"));

    struct Case {
        const char* what;
        PalmFileKind kind;
        std::optional<QString> chosen;
        PalmImportOutcome outcome;
        QStringList messages;
    };
    const QString missing = folder.file(QStringLiteral("missing.mpa"));
    // Without a file the kinds differ: the datebook reports the abort, the memo pad and to-do
    // entries end silently. An address import given a file that is not binary is not refused but
    // passed on as tab-delimited, with no message at this point.
    const Case cases[] = {
        {"datebook dialog cancelled",
         PalmFileKind::Datebook,
         std::nullopt,
         PalmImportOutcome::NoFile,
         {kAborted}},
        {"datebook file missing",
         PalmFileKind::Datebook,
         missing,
         PalmImportOutcome::NoFile,
         {kAborted}},
        {"memo dialog cancelled", PalmFileKind::Memo, std::nullopt, PalmImportOutcome::NoFile, {}},
        {"memo file missing", PalmFileKind::Memo, missing, PalmImportOutcome::NoFile, {}},
        {"a folder is no file", PalmFileKind::Todo, folder.path(), PalmImportOutcome::NoFile, {}},
        {"a to-do file as memo pad",
         PalmFileKind::Memo,
         todoFile,
         PalmImportOutcome::Refused,
         {QStringLiteral("Unrecognized file format.")}},
        {"a memo file as to-do list",
         PalmFileKind::Todo,
         memoFile,
         PalmImportOutcome::Refused,
         {QStringLiteral("Unrecognized file format.")}},
        {"a truncated file",
         PalmFileKind::Memo,
         shortFile,
         PalmImportOutcome::Refused,
         {QStringLiteral("File truncated.")}},
        // The datebook has no signature check; its header refuses another kind.
        {"a memo file as datebook",
         PalmFileKind::Datebook,
         memoFile,
         PalmImportOutcome::HeaderUnusable,
         {QStringLiteral("Wrong file version."), kAborted}},
        {"a memo pad",
         PalmFileKind::Memo,
         memoFile,
         PalmImportOutcome::Imported,
         {QStringLiteral("? 1 records found. Start importing?"),
          QStringLiteral("Palm Memopads imported successfully.")}},
        {"a binary address book",
         PalmFileKind::Address,
         addressFile,
         PalmImportOutcome::Imported,
         {QStringLiteral("? 1 records found. Start importing?"),
          QStringLiteral("Palm Address File imported successfully.")}},
        {"an address file that is not binary",
         PalmFileKind::Address,
         memoFile,
         PalmImportOutcome::TabDelimited,
         {}},
    };
    for (const Case& c : cases) {
        ui = ScriptedImportUi();
        ui.file = c.chosen;
        QStringList handedOver;
        // The callback receives the path of a tab-delimited file; it must be called once for that
        // outcome and not at all for the others.
        const PalmImportResult result =
            RunPalmImport(c.kind, ui, target, [&](const QString& p) { handedOver << p; });
        EXPECT_EQ(result.Outcome, c.outcome) << c.what;
        EXPECT_EQ(ui.messages, c.messages) << c.what;
        EXPECT_EQ(handedOver.size(), c.outcome == PalmImportOutcome::TabDelimited ? 1 : 0)
            << c.what;
    }

    const struct {
        PalmFileKind kind;
        const char* dialog;
    } dialogs[] = {
        {PalmFileKind::Datebook, "Enter Palm Datebook File|Palm exported datebook |*.dba"},
        {PalmFileKind::Memo, "Enter Palm Memopad File|Palm Memopad |*.mpa;*.dat"},
        {PalmFileKind::Todo, "Enter Palm ToDo File|Palm ToDo |*.tda;*.dat"},
        {PalmFileKind::Address, "Enter Palm Address Book File|Palm addressbook "
                                "(*.aba;*.tab;*.txt)|*.aba;*.tab;*.txt"},
    };
    // No file is set, so the dialog counts as cancelled and no import follows. The recorded string
    // is the title, a bar and the filter, which has a bar of its own.
    for (const auto& d : dialogs) {
        ui = ScriptedImportUi();
        RunPalmImport(d.kind, ui, target);
        EXPECT_EQ(ui.dialogs, QStringList{QLatin1String(d.dialog)});
    }
}

} // namespace
