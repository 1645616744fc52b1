// The search across sections over every section of the program: a record saved through its
// section's own record code is found by a word of its texts and not by a word that is no text of
// it, its row shows the section's item and detail, and Go To shows it in the section's window.
#include "SectionSamples.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/NoteStores.h"
#include "records/RecordRegistry.h"
#include "storage/KeyedDatabaseFixture.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <random>
#include <set>

using namespace kv;

namespace {

using namespace kvtest::samples;

class SectionSearch : public kvtest::KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DialogState() = DialogStateValues();
        NewFile();
        kvtest::OpenCurrentDatabase();
        WipeRecordCache();
        Session().ShowPrivate = true;
        Session().CurrentUser.Number = kUser;
        Session().UserSettings.CalView = CalendarView::Week;
        Session().UserSettings.DiaryShow = 1;
        AddSampleCategories();
        MainWindowSlots().ShowModal = [this](QDialog& dialog) { return modals.Run(dialog); };
        UiHooks().ShowMessage = [this](const QString& text) { messages << text; };
    }
    void TearDown() override
    {
        main.reset();
        ClearSectionModules();
        MainWindowSlots() = MainWindowSlotTable();
        UiHooks() = DefaultUiHooks();
        DialogState() = DialogStateValues();
        WipeRecordCache();
        QLocale::setDefault(QLocale::c());
    }

    void Start()
    {
        ClearSectionModules();
        RegisterProgramSections();
        main = std::make_unique<frmMDI>(QStringLiteral("0"),
                                        folder.file(QStringLiteral("instance.lock")));
        ASSERT_TRUE(main->MDIForm_Load());
        InstallFind();
        // The calendar lays itself out only in a shown main window of a workable size.
        main->resize(1280, 900);
        main->show();
    }

    // Searches the one section's box for the text; the rows as "Section|Item|Spec". With goTo
    // the first row's hit is opened.
    QStringList Find(int code, const QString& text, bool goTo = false)
    {
        const auto choose = [code](QDialog& dialog) {
            Child<QAbstractButton>(dialog, "cmdDeselect")->click();
            const QByteArray box = "PinApp_" + QByteArray::number(code - 11);
            Child<QCheckBox>(dialog, box.constData())->setChecked(true);
        };
        return FindRows(*main, modals, choose, text, goTo);
    }

    std::unique_ptr<frmMDI> main;
    ModalScripts modals;
    QStringList messages;
};

} // namespace

TEST_F(SectionSearch, EachSectionFindsItsRecordByItsTextsAndShowsItsHit)
{
    const std::vector<SearchCase> cases = SampleCases();
    std::vector<std::int32_t> keys;
    for (const SearchCase& c : cases)
        keys.push_back(c.add());
    Start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SearchCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.code, c.notFound), QStringList());
        EXPECT_EQ(Find(c.code, c.found, true), QStringList{c.row});
        EXPECT_EQ(Session().CurrentSection, c.code);
        c.shown(keys[i]);
    }
    EXPECT_EQ(messages, QStringList());
}

TEST_F(SectionSearch, ATasksDetailIsItsStateOrItsDueDay)
{
    AddTask(true, true);
    AddTask(false, true);
    TaskRecord open;
    open.Subject = QStringLiteral("Call the booth maker");
    ASSERT_EQ(SaveTask(Session().CurrentDatabase, open, kUser).Message, 0);
    // A task without text is listed with its section only.
    TaskRecord blank;
    blank.Note = QStringLiteral("booth without a title");
    ASSERT_EQ(SaveTask(Session().CurrentDatabase, blank, kUser).Message, 0);
    Start();
    QStringList rows = Find(TaskSectionCode, QStringLiteral("booth"));
    rows.sort(); // rows come in the order of their keys, which are random
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Tasks|Call the booth maker|"),
                                 QStringLiteral("Tasks|Pay rent|Due 6/1/24"),
                                 QStringLiteral("Tasks|Renew passport|Completed"),
                                 QStringLiteral("Tasks||")}));
}

TEST_F(SectionSearch, TheDiaryListsTheUsersOwnDaysOnly)
{
    AddDiaryEntry();
    ASSERT_EQ(SaveDiaryEntry(Session().CurrentDatabase, -1, kUser + 1, QDate(2024, 3, 8),
                             QStringLiteral("Another lighthouse"))
                  .Message,
              0);
    Start();
    EXPECT_EQ(Find(DiarySectionCode, QStringLiteral("lighthouse")),
              QStringList{QStringLiteral("Diary|3/7/24|")});
}

TEST_F(SectionSearch, AContactSavedAfterASearchIsFoundByItsTexts)
{
    AddContact();
    Start();
    ASSERT_EQ(Find(ContactSectionCode, QStringLiteral("oakes")).size(), 1);
    // The cache is current now: the next contact reaches it through its writer, not a new read.
    Contact c;
    c.Values[ContactField::Owner] = kUser;
    c.Values[ContactField::HomeAddressCity] = QStringLiteral("Oakesbury");
    c.FileAs = QStringLiteral("Zeller, Bo");
    ASSERT_EQ(SaveContact(Session().CurrentDatabase, c, &CheckEmailPattern), 0);
    QStringList rows = Find(ContactSectionCode, QStringLiteral("oakes"));
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Contacts|Quill, Ada|555 0199  [Work]"),
                                 QStringLiteral("Contacts|Zeller, Bo|")}));
}

namespace {

// A record as the search found it before it looked in the texts as stored: read whole from its
// row, its texts as strings.
struct WholeRecord {
    std::int32_t Key = 0;
    std::vector<QString> Texts;
    bool Private = false;
};

std::vector<WholeRecord> ReadWhole(int code, const std::vector<std::int32_t>& keys)
{
    Database& db = Session().CurrentDatabase;
    std::vector<WholeRecord> records;
    for (const std::int32_t key : keys) {
        WholeRecord record;
        record.Key = key;
        if (code == MemoSectionCode) {
            MemoRecord memo;
            EXPECT_EQ(LoadMemo(db, key, memo), NoteLoad::Loaded);
            record.Texts = FieldTexts(MemoFields, memo);
            record.Private = memo.Private;
        } else {
            Contact contact;
            EXPECT_EQ(LoadContact(db, key, contact), RecordLoad::Loaded);
            for (const QVariant& value : contact.Values)
                if (value.typeId() == QMetaType::QString)
                    record.Texts.push_back(value.toString());
            record.Private = contact.Values[ContactField::Private].toBool();
        }
        records.push_back(std::move(record));
    }
    return records;
}

// What those records gave: matched by the matcher, private ones only while shown.
std::set<std::int32_t> WholeRecordHits(const std::vector<WholeRecord>& records,
                                       const SearchQuery& query)
{
    const SearchMatcher matcher(query);
    std::set<std::int32_t> hits;
    for (const WholeRecord& record : records)
        if (matcher.Shows(record.Private) && matcher.MatchesAny(record.Texts))
            hits.insert(record.Key);
    return hits;
}

std::set<std::int32_t> SearchedHits(int code, const SearchQuery& query)
{
    std::set<std::int32_t> hits;
    SectionModule* module = FindSectionModule(code);
    EXPECT_NE(module, nullptr);
    const SearchMatcher matcher(query);
    module->SearchRecords(SearchVisitor(query, [&](SearchCandidate& candidate) {
        // As the Find window takes them: a hit's texts hold the text.
        EXPECT_TRUE(matcher.Matches(candidate)) << candidate.Key;
        hits.insert(candidate.Key);
        WipeCandidate(candidate);
        return true;
    }));
    return hits;
}

} // namespace

// Looked for in the texts as the file stores them, the memos and the contacts are found exactly
// as when every record was read whole and matched as strings: after their lists and with
// nothing read, in any case, in texts of other languages, with private records shown and
// hidden, and after records changed, were added and went after the first search.
TEST_F(SectionSearch, MemosAndContactsAreFoundAsTheirWholeRecordsWould)
{
    const QStringList words = {
        QStringLiteral("Käse"),        QStringLiteral("WÜRSTCHEN"),  QStringLiteral("Straße"),
        QStringLiteral("œuvre"),       QStringLiteral("MOLIÈRE"),    QStringLiteral("Dvořák"),
        QStringLiteral("Łódź"),        QStringLiteral("blåbær"),     QStringLiteral("ÆRØ"),
        QStringLiteral("Škoda"),       QStringLiteral("ÿacht"),      QStringLiteral("µ-Maß"),
        QStringLiteral("€12,50"),      QStringLiteral("señor"),      QStringLiteral("İstanbul"),
        QStringLiteral("ΑΘΗΝΑ"),       QStringLiteral("naïve café"), QStringLiteral("Tschüß"),
        QStringLiteral("plain words"), QStringLiteral("x"),
    };
    std::mt19937 random(20261224);
    const auto text = [&](int count) {
        QStringList picked;
        for (int i = 0; i < count; ++i)
            picked << words[static_cast<qsizetype>(random() % words.size())];
        return picked.join(random() % 2 ? QStringLiteral(" ") : QStringLiteral(""));
    };
    std::vector<std::int32_t> memos, contacts;
    Database& db = Session().CurrentDatabase;
    const auto addMemo = [&] {
        MemoRecord memo = NewMemoDefaults(kUser, 0, QDateTime::currentDateTime());
        memo.Subject = random() % 4 == 0 ? QString() : text(2);
        memo.Memo = random() % 5 == 0 ? QString() : text(static_cast<int>(random() % 200));
        memo.Private = random() % 3 == 0;
        EXPECT_TRUE(SaveMemo(db, memo, kUser, QDateTime::currentDateTime()).ok());
        return memo.Key;
    };
    const auto addContact = [&](Contact c) {
        c.Values[ContactField::Owner] = kUser;
        c.Values[ContactField::Private] = random() % 3 == 0;
        for (const int field :
             {ContactField::FirstName, ContactField::LastName, ContactField::HomeAddressCity,
              ContactField::CompanyName, ContactField::Notes, ContactField::User3})
            c.Values[static_cast<std::size_t>(field)] =
                random() % 3 == 0 ? QVariant()
                                  : QVariant(text(field == ContactField::Notes ? 9 : 1));
        // A contact may lack a list name (an import's); it is private by its own flag then.
        c.FileAs = random() % 8 == 0 ? QString() : text(1);
        EXPECT_EQ(SaveContact(db, c, &CheckEmailPattern), 0);
        return c.Key;
    };
    for (int i = 0; i < 80; ++i) {
        memos.push_back(addMemo());
        contacts.push_back(addContact(Contact()));
    }
    ClearSectionModules();
    RegisterProgramSections();

    const QStringList queries = {
        QStringLiteral("käse"),   QStringLiteral("WÜRSTCHEN"), QStringLiteral("STRASSE"),
        QStringLiteral("straße"), QStringLiteral("ŒUVRE"),     QStringLiteral("dvořák"),
        QStringLiteral("łÓdŹ"),   QStringLiteral("BLÅBÆR"),    QStringLiteral("ærø"),
        QStringLiteral("škoda"),  QStringLiteral("ŸACHT"),     QStringLiteral("µ-maß"),
        QStringLiteral("€12"),    QStringLiteral("SEÑOR"),     QStringLiteral("istanbul"),
        QStringLiteral("αθηνα"),  QStringLiteral("eKäs"),      QStringLiteral("x x")};
    const auto compare = [&](const char* when) {
        // Read whole with private records shown, as the loaders read them.
        const bool shown = Session().ShowPrivate;
        Session().ShowPrivate = true;
        const std::vector<WholeRecord> wholeMemos = ReadWhole(MemoSectionCode, memos);
        const std::vector<WholeRecord> wholeContacts = ReadWhole(ContactSectionCode, contacts);
        Session().ShowPrivate = shown;
        for (const bool showPrivate : {true, false}) {
            Session().ShowPrivate = showPrivate;
            for (const int code : {MemoSectionCode, ContactSectionCode}) {
                for (const QString& q : queries) {
                    for (const bool exact : {false, true}) {
                        SearchQuery query;
                        query.Text = q;
                        query.CaseSensitive = exact;
                        query.ShowPrivate = showPrivate;
                        EXPECT_EQ(SearchedHits(code, query),
                                  WholeRecordHits(
                                      code == MemoSectionCode ? wholeMemos : wholeContacts, query))
                            << when << ": section " << code << ", \"" << q.toStdString() << "\""
                            << (exact ? " exactly" : "") << (showPrivate ? "" : ", private hidden");
                    }
                }
            }
        }
    };

    // After the lists, as the user meets the search; the second time from the texts kept.
    WipeRecordCache();
    Session().ShowPrivate = true;
    EXPECT_FALSE(ListMemos(db, -1).empty());
    EXPECT_FALSE(ListContacts(db, -1, true).empty());
    compare("after the lists");
    const std::uint64_t memoDecrypts = MemoCache().DecryptCount();
    const std::uint64_t contactDecrypts = ContactCache().DecryptCount();
    compare("searched again");
    EXPECT_EQ(MemoCache().DecryptCount(), memoDecrypts);
    EXPECT_EQ(ContactCache().DecryptCount(), contactDecrypts);

    // Records changed after the search (in their windows: private records shown), new ones and
    // one deleted of each.
    Session().ShowPrivate = true;
    for (int i = 0; i < 10; ++i) {
        MemoRecord memo;
        ASSERT_EQ(LoadMemo(db, memos[static_cast<std::size_t>(i)], memo), NoteLoad::Loaded);
        memo.Memo = text(30);
        ASSERT_TRUE(SaveMemo(db, memo, kUser, QDateTime::currentDateTime()).ok());
        Contact contact;
        ASSERT_EQ(LoadContact(db, contacts[static_cast<std::size_t>(i)], contact),
                  RecordLoad::Loaded);
        contact.Values[ContactField::Spouse] = text(2);
        ASSERT_EQ(SaveContact(db, contact, &CheckEmailPattern), 0);
        WipeContact(contact);
    }
    memos.push_back(addMemo());
    contacts.push_back(addContact(Contact()));
    ASSERT_EQ(DeleteMemo(db, memos.front()), 1);
    memos.erase(memos.begin());
    DeleteContact(db, contacts.front());
    contacts.erase(contacts.begin());
    compare("after changes");

    // And with nothing read before the search, private records hidden at the first read.
    WipeRecordCache();
    Session().ShowPrivate = false;
    compare("nothing read before");
}

// The Find window over the memos and the contacts, after their lists: words of their texts in
// other languages and cases, as the user types them.
TEST_F(SectionSearch, TheFindWindowFindsMemosAndContactsByWordsInAnyCase)
{
    Database& db = Session().CurrentDatabase;
    const auto memo = [&](const QString& subject, const QString& text, bool isPrivate) {
        MemoRecord m = NewMemoDefaults(kUser, 0, QDateTime::currentDateTime());
        m.Subject = subject;
        m.Memo = text;
        m.Private = isPrivate;
        EXPECT_TRUE(SaveMemo(db, m, kUser, QDateTime::currentDateTime()).ok());
        return m.Key;
    };
    memo(QStringLiteral("Einkaufsliste"), QStringLiteral("Milch, Brot, KÄSE und Würstchen"), false);
    memo(QString(),
         QStringLiteral("Œuvres complètes de Molière\r\n") + QString(3000, u'.') +
             QStringLiteral(" ÿ at the end"),
         false);
    const std::int32_t dvorak =
        memo(QStringLiteral("Konzert"), QStringLiteral("Dvořák, Sinfonie Nr. 9"), false);
    memo(QStringLiteral("Geheimnis"), QStringLiteral("blåbær på Ærø"), true);
    Contact c;
    c.Values[ContactField::Owner] = kUser;
    c.Values[ContactField::FirstName] = QStringLiteral("Jürgen");
    c.Values[ContactField::HomeAddressCity] = QStringLiteral("Malmö");
    c.Values[ContactField::Notes] = QStringLiteral("Hauptstraße 5; fährt ŠKODA");
    c.FileAs = QStringLiteral("Weiß, Jürgen");
    ASSERT_EQ(SaveContact(db, c, &CheckEmailPattern), 0);
    Start();
    WipeRecordCache();
    ListMemos(db, -1);
    ListContacts(db, -1, true);

    const struct {
        int code;
        const char* typed;
        QStringList rows;
    } cases[] = {
        {MemoSectionCode, "käse", {QStringLiteral("Memos|Einkaufsliste|")}},
        {MemoSectionCode, "WÜRSTCHEN", {QStringLiteral("Memos|Einkaufsliste|")}},
        {MemoSectionCode, "molière", {QStringLiteral("Memos||")}},
        {MemoSectionCode, "Ÿ AT THE END", {QStringLiteral("Memos||")}},
        {MemoSectionCode, "SINFONIE NR. 9", {QStringLiteral("Memos|Konzert|")}},
        // A character the file cannot store: it would be a "?" there.
        {MemoSectionCode, "DVOŘÁK", {}},
        {MemoSectionCode, "BLÅBÆR", {QStringLiteral("Memos|Geheimnis|")}},
        {MemoSectionCode, "Käsekuchen", {}},
        {ContactSectionCode, "jÜrgen", {QStringLiteral("Contacts|Weiß, Jürgen|")}},
        {ContactSectionCode, "MALMÖ", {QStringLiteral("Contacts|Weiß, Jürgen|")}},
        {ContactSectionCode, "škoda", {QStringLiteral("Contacts|Weiß, Jürgen|")}},
        // "ß" folds to "ss", as a reader of German reads it.
        {ContactSectionCode, "HAUPTSTRASSE", {QStringLiteral("Contacts|Weiß, Jürgen|")}},
        // The list name is no text of the payload.
        {ContactSectionCode, "Weiß", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Twice: the second time from the texts the first kept.
        EXPECT_EQ(Find(c.code, QString::fromUtf8(c.typed)), c.rows);
        EXPECT_EQ(Find(c.code, QString::fromUtf8(c.typed)), c.rows);
    }
    // A private memo while private records are hidden.
    Session().ShowPrivate = false;
    EXPECT_EQ(Find(MemoSectionCode, QStringLiteral("blåbær")), QStringList());
    // A memo changed after the search is found as saved.
    Session().ShowPrivate = true;
    MemoRecord changed;
    ASSERT_EQ(LoadMemo(db, dvorak, changed), NoteLoad::Loaded);
    changed.Memo = QStringLiteral("Smetana, Die Moldau");
    ASSERT_TRUE(SaveMemo(db, changed, kUser, QDateTime::currentDateTime()).ok());
    EXPECT_EQ(Find(MemoSectionCode, QStringLiteral("sinfonie")), QStringList());
    EXPECT_EQ(Find(MemoSectionCode, QStringLiteral("MOLDAU")),
              QStringList{QStringLiteral("Memos|Konzert|")});
    // Only the query the file cannot hold said why it found nothing, once for each search.
    const QString unstorable = QStringLiteral(
        "The database cannot store the character \"\u0158\", so no record holds it.\r\nNothing "
        "was searched: take it out of the text to find.");
    EXPECT_EQ(messages, QStringList({unstorable, unstorable}));
}

// The Find window over memos nothing has decrypted yet, its pauses timed by a clock of the
// test's own that moves on at every look: the hits come into the list while the rows are read,
// and a Cancel taken in a pause stops the read there and says how far it got.
TEST_F(SectionSearch, TheFindWindowListsHitsAsTheyComeAndCancelStopsTheRead)
{
    Database& db = Session().CurrentDatabase;
    constexpr int kRows = 640;
    db.BeginTrans();
    for (int i = 0; i < kRows; ++i) {
        MemoRecord m = NewMemoDefaults(kUser, 0, QDateTime::currentDateTime());
        m.Subject = QStringLiteral("Memo %1").arg(i, 3, 10, QLatin1Char('0'));
        m.Memo = i % 4 == 0 ? QStringLiteral("a needle in the hay") : QStringLiteral("hay only");
        ASSERT_TRUE(SaveMemo(db, m, kUser, QDateTime::currentDateTime()).ok());
    }
    db.CommitTrans();
    Start();

    struct Pauses {
        qint64 now = 0;
        std::vector<int> listed; // the hits listed at each pause
        int cancelAt = -1;       // the pause that clicks Cancel; none while negative
        // A timer started at the first pause: while the rows are held, no timer may run (the
        // time-out's wipe would reach them), so it runs once the search is over.
        QTimer timer;
        bool timerRanInPass = false;
        bool timerRan = false;
    };
    // The rows listed, and whether they stand in the order of their keys (the order the
    // records were written), as the whole search lists them.
    bool inKeyOrder = true;
    const auto search = [&](Pauses& pauses, QString& summary) {
        WipeRecordCache();
        const auto choose = [&](QDialog& dialog) {
            Child<QAbstractButton>(dialog, "cmdDeselect")->click();
            Child<QCheckBox>(dialog, "PinApp_3")->setChecked(true);
            auto* find = dynamic_cast<frmFind*>(&dialog);
            ASSERT_NE(find, nullptr);
            auto* list = Child<QTreeWidget>(dialog, "LV");
            pauses.timer.setSingleShot(true);
            QObject::connect(&pauses.timer, &QTimer::timeout,
                             [&pauses] { pauses.timerRan = true; });
            find->SetSearchPace([&pauses] { return pauses.now += 20; },
                                [&pauses, list, &dialog](bool held) {
                                    if (pauses.listed.empty())
                                        pauses.timer.start(1);
                                    else if (held && pauses.timerRan)
                                        pauses.timerRanInPass = true;
                                    pauses.listed.push_back(list->topLevelItemCount());
                                    if (static_cast<int>(pauses.listed.size()) == pauses.cancelAt)
                                        Child<QAbstractButton>(dialog, "cmdCancel")->click();
                                });
        };
        QStringList rows =
            FindRows(*main, modals, choose, QStringLiteral("NEEDLE"), false, [&](QDialog& dialog) {
                summary = Child<QLabel>(dialog, "lblSummary")->text();
                auto* list = Child<QTreeWidget>(dialog, "LV");
                for (int row = 1; row < list->topLevelItemCount(); ++row)
                    inKeyOrder =
                        inKeyOrder && list->topLevelItem(row - 1)->data(0, Qt::UserRole).toInt() <
                                          list->topLevelItem(row)->data(0, Qt::UserRole).toInt();
            });
        return rows;
    };

    QStringList expected;
    for (int i = 0; i < kRows; i += 4)
        expected << QStringLiteral("Memos|Memo %1|").arg(i, 3, 10, QLatin1Char('0'));
    const auto sorted = [](QStringList rows) {
        rows.sort();
        return rows;
    };
    Pauses whole;
    QString summary;
    EXPECT_EQ(sorted(search(whole, summary)), expected);
    EXPECT_TRUE(inKeyOrder);
    EXPECT_EQ(summary, QStringLiteral("160 items found"));
    // The list showed hits while the rows were still read.
    ASSERT_GE(whole.listed.size(), 3u);
    EXPECT_FALSE(whole.timerRanInPass);
    for (int tries = 0; tries < 200 && !whole.timerRan; ++tries)
        QTest::qWait(5);
    EXPECT_TRUE(whole.timerRan);
    EXPECT_TRUE(std::any_of(whole.listed.begin(), whole.listed.end(),
                            [](int listed) { return listed > 0 && listed < 160; }));

    Pauses stopped;
    stopped.cancelAt = 5;
    const QStringList rows = search(stopped, summary);
    // Stopped at the pause that took the Cancel, with the hits of every row read up to it, in
    // the order of their keys.
    ASSERT_GE(stopped.listed.size(), 5u);
    EXPECT_TRUE(inKeyOrder);
    ASSERT_FALSE(rows.isEmpty());
    ASSERT_LT(rows.size(), expected.size());
    for (const QString& row : rows)
        EXPECT_TRUE(expected.contains(row)) << row.toStdString();
    // "N items found; stopped after M records were searched", M the rows read, fewer than all.
    const QRegularExpression said(
        QStringLiteral("^(\\d+) items found; stopped after (\\d+) records were searched$"));
    const QRegularExpressionMatch match = said.match(summary);
    ASSERT_TRUE(match.hasMatch()) << summary.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), rows.size());
    const int searched = match.captured(2).toInt();
    EXPECT_GE(searched, rows.size());
    EXPECT_LT(searched, kRows);
    EXPECT_EQ(messages, QStringList());
}
