// Memos stored, read back, listed and deleted on a real keyed database.
#include "notes/records/MemoRecord.h"

#include "NotesFixture.h"
#include "records/PoolSort.h"
#include "storage/Categories.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"
#include "texts/MessageTable.h"

#include <algorithm>
#include <random>

using namespace kv;
using namespace kvtest;

namespace {

// The helpers store and read memos through the same calls the tests examine, on the fixture's
// database, while Column, Count and PayloadFields show the row itself. A test can therefore tell
// what a memo looks like to a caller from what its row holds.
class Memos : public NotesTest {
protected:
    // SaveMemo writes the new row's key into the memo, and that key is what comes back. The check
    // is an EXPECT because gtest's ASSERT macros need a function returning void, so after a failed
    // save the test runs on with whatever key the memo holds, -1 for a refused new one.
    std::int32_t Add(const QString& subject, const QString& text = QString(), int category = 0,
                     bool isPrivate = false)
    {
        MemoRecord memo = NewMemoDefaults(me, category, now);
        memo.Subject = subject;
        memo.Memo = text;
        memo.Private = isPrivate;
        EXPECT_TRUE(SaveMemo(Db(), memo, me, now).ok());
        return memo.Key;
    }

    // A memo of another user, stored as that user would store it.
    std::int32_t AddOfUser(std::uint8_t user, const QString& subject, int category = 0)
    {
        MemoRecord memo = NewMemoDefaults(user, category, now);
        memo.Subject = subject;
        EXPECT_TRUE(SaveMemo(Db(), memo, user, now).ok());
        return memo.Key;
    }

    // A failed load is reported but does not stop the test: the caller then gets a memo in its
    // default state, since a load that fails leaves the record it was given unchanged.
    MemoRecord Load(std::int32_t key)
    {
        MemoRecord memo;
        EXPECT_EQ(LoadMemo(Db(), key, memo), NoteLoad::Loaded);
        return memo;
    }

    // The texts are sorted here, so these comparisons say which memos are listed and nothing about
    // the list's own order. The sort regards case, and expected lists must be written in that
    // order.
    QStringList ListTexts(int category)
    {
        QStringList texts;
        for (const NoteListEntry& entry : ListMemos(Db(), category))
            texts << entry.Text;
        texts.sort();
        return texts;
    }
};

} // namespace

TEST_F(Memos, Windows1252TextsRoundTripUpToTheLimits)
{
    // The subject and the text up to the payload's limit: the list column keeps the subject's
    // beginning, the payload all of it.
    const QString subject = Text1252OfLength(MaxTextLength);
    const QString text = Text1252OfLength(MaxTextLength);
    // Category 7 and the private flag differ from the helper's defaults, so a value lost on the
    // way to the row or back would show.
    const std::int32_t key = Add(subject, text, 7, true);
    const MemoRecord memo = Load(key);
    EXPECT_EQ(memo.Subject, subject);
    EXPECT_EQ(memo.Memo, text);
    EXPECT_TRUE(memo.Private);
    EXPECT_EQ(memo.Category, 7);
    EXPECT_EQ(memo.Owner, me);
    EXPECT_LE(Column(key, "fT1").AsBytes().size(), 255u);
    EXPECT_EQ(DecodeOwnedText(key, Column(key, "fT1"), true), subject.left(232));
    // The column read above gives back 232 characters at most, yet the list shows the whole
    // subject, so the list text has to come from the payload and not from fT1.
    EXPECT_EQ(ListMemos(Db(), 7), (std::vector<NoteListEntry>{{key, subject}}));

    // One character more of either is refused and writes nothing.
    for (const auto& [s, t] :
         {std::pair{Text1252OfLength(MaxTextLength + 1), QString()},
          std::pair{QStringLiteral("x"), Text1252OfLength(MaxTextLength + 1)}}) {
        // In each pair one text alone is too long, so the subject and the text are each proved to
        // have a check of their own.
        MemoRecord tooLong = NewMemoDefaults(me, 0, now);
        tooLong.Subject = s;
        tooLong.Memo = t;
        EXPECT_EQ(SaveMemo(Db(), tooLong, me, now).Message, -UpdateImpossibleMessage);
        // The key stays at -1, so a refused memo still counts as new and can be shortened and
        // saved again.
        EXPECT_EQ(tooLong.Key, -1);
    }
    // The stored memo grown past the limit is refused too and stays as it was.
    MemoRecord edited = Load(key);
    edited.Memo += QLatin1Char('x');
    EXPECT_EQ(SaveMemo(Db(), edited, me, now).Message, -UpdateImpossibleMessage);
    EXPECT_EQ(Load(key).Memo, text);
    // One row in all: the two refused new memos left none behind, and the refused edit did not add
    // a second one.
    EXPECT_EQ(Count(QStringLiteral("fSec=14")), 1);
}

TEST_F(Memos, DatesAreTheFirstAndLastSaveToTheMinute)
{
    MemoRecord memo = NewMemoDefaults(me, -1, now);
    memo.Subject = QStringLiteral("Shopping");
    const NoteSave first = SaveMemo(Db(), memo, me, now);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first.Added);
    const QDateTime minute = MakeDateTime(QDate(2024, 5, 15), QTime(14, 30));
    EXPECT_EQ(Load(memo.Key).DateCreated, minute);
    EXPECT_EQ(Load(memo.Key).DateLastModified, minute);

    // 125 seconds are 2 minutes and 5 seconds, so the second save falls at 14:32 three days later.
    // The 5 seconds over must not appear in the stored date.
    const QDateTime later = now.addDays(3).addSecs(125);
    const NoteSave second = SaveMemo(Db(), memo, me, later);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.Added);
    const MemoRecord stored = Load(memo.Key);
    EXPECT_EQ(stored.DateCreated, minute);
    EXPECT_EQ(stored.DateLastModified, MakeDateTime(QDate(2024, 5, 18), QTime(14, 32)));
    // This holds because SaveMemo also puts the dates it stores into the caller's memo. Without
    // that, the memo in hand would differ from its row after each save, and a second save could
    // not keep the first date.
    EXPECT_EQ(stored, memo) << "the memo in memory is what was stored";
    // An added row starts with 1 in AE, as RowsOfTheWindowKeepTheColumnDefaults checks, and the
    // single update made here takes it to 3.
    EXPECT_EQ(Column(memo.Key, "AE").AsInteger(), 3);
}

TEST_F(Memos, EmptyTextsAreLeftOutOfThePayloadButOwnerFlagAndDatesNot)
{
    // User number 0, not private, no subject and no text.
    ASSERT_EQ(me, 0);
    MemoRecord memo = NewMemoDefaults(0, 0, now);
    ASSERT_TRUE(SaveMemo(Db(), memo, 0, now).ok());
    // Fields 0 to 3 are the owner, the private flag and the two dates. They are written even when
    // they hold 0 or false, while an empty subject (4) and an empty text (5) are left out.
    EXPECT_EQ(PayloadFields(memo.Key), (std::vector<int>{0, 1, 2, 3}));
    // The list column is not blank for an empty subject: an encoded empty text still has a fixed
    // length greater than that of no bytes.
    EXPECT_EQ(Column(memo.Key, "fT1").AsBytes().size(),
              static_cast<std::size_t>(EmptyOwnedTextLength));
    const MemoRecord stored = Load(memo.Key);
    EXPECT_TRUE(stored.Subject.isEmpty());
    EXPECT_TRUE(stored.Memo.isEmpty());
    EXPECT_FALSE(stored.Private);

    memo.Subject = QStringLiteral("S");
    memo.Memo = QStringLiteral("T");
    ASSERT_TRUE(SaveMemo(Db(), memo, 0, now).ok());
    EXPECT_EQ(PayloadFields(memo.Key), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(Memos, RowsOfTheWindowKeepTheColumnDefaults)
{
    const std::int32_t key = Add(QStringLiteral("Plain"), QStringLiteral("row"), 3);
    // Section 14 is what marks a row of tt as a memo, and fG1 holds its category. The other
    // columns checked below stay at zero or empty for a memo saved this way, whereas
    // AddImportedMemo fills some of them.
    EXPECT_EQ(Column(key, "fSec").AsInteger(), 14);
    EXPECT_EQ(Column(key, "fG1").AsInteger(), 3);
    EXPECT_EQ(Column(key, "AE").AsInteger(), 1);
    for (const char* column : {"fSub", "fR1", "fR2", "fR3", "fR4", "fR5", "fF1", "fF2", "fF3"})
        EXPECT_EQ(Column(key, column).AsInteger(), 0) << column;
    for (const char* column : {"fT2", "fT3", "fT4", "fT5"})
        EXPECT_TRUE(Column(key, column).AsBytes().empty()) << column;
    EXPECT_EQ(Column(key, "fD2").AsDouble(), 0.0);
}

TEST_F(Memos, ReadingFillsWhatThePayloadLacks)
{
    // Hand-made payloads: no private flag, no dates, a date field holding no date.
    const auto payload = [](std::initializer_list<std::pair<QVariant, std::uint8_t>> fields) {
        ByteString bytes;
        std::uint8_t number = 0;
        for (const auto& [value, tag] : fields) {
            // A tag of 0 leaves the field out but still uses up its number, so an entry's place in
            // the list is its field number and gaps can be made anywhere.
            if (tag != 0)
                bytes += PackField(value, tag, number).value();
            ++number;
        }
        return bytes;
    };
    // Key and category come from the row's columns and not from the payload, which is why 42 and 5
    // turn up in the decoded memo although no field below holds them.
    const MemoColumns columns{42, 5};
    // By place this gives owner 3 in field 0, nothing for the private flag (1) and the creation
    // date (2), the text "x" where the last change date (3) belongs, and the subject in field 4.
    // The missing and the unusable values become false and ZeroDate, and the rest is still read.
    const auto bare = DecodeMemo(columns, payload({{3, TypeTag::Byte},
                                                   {QVariant(), 0},
                                                   {QVariant(), 0},
                                                   {QStringLiteral("x"), TypeTag::Text},
                                                   {QStringLiteral("Subject"), TypeTag::Text}}));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->Private);
    EXPECT_EQ(bare->DateCreated, ZeroDate());
    EXPECT_EQ(bare->DateLastModified, ZeroDate()) << "a text where a date belongs";
    EXPECT_EQ(bare->Subject, QStringLiteral("Subject"));
    EXPECT_EQ(bare->Owner, 3);
    EXPECT_EQ(bare->Key, 42);
    EXPECT_EQ(bare->Category, 5);

    // Missing fields are filled in, but a payload with no bytes at all or one that ends inside a
    // field gives no memo.
    EXPECT_FALSE(DecodeMemo(columns, ByteString()));
    EXPECT_FALSE(DecodeMemo(columns, ByteString("\x04\x0a\xff", 3))) << "cut short";
}

TEST_F(Memos, UnreadableAndForeignRowsLoadNothing)
{
    const std::int32_t key = Add(QStringLiteral("Kept"));
    const std::int32_t other = Add(QStringLiteral("Other"));
    // The record is filled from a good row first, so that the comparisons with the copy can show
    // that a failed load changes nothing in it.
    MemoRecord memo = Load(key);
    const MemoRecord before = memo;

    // A payload copied from another row does not open here.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
              {Column(key, "fEtx"), DbValue(other)});
    EXPECT_EQ(LoadMemo(Db(), other, memo), NoteLoad::Unreadable);
    EXPECT_EQ(memo, before);
    // A row that exists but belongs to another section is told apart from a key without a row, so
    // a caller can react differently to the two.
    const std::int32_t task = OtherSectionRow(15);
    EXPECT_EQ(LoadMemo(Db(), task, memo), NoteLoad::OtherSection);
    EXPECT_EQ(LoadMemo(Db(), 123456, memo), NoteLoad::NotFound);
    EXPECT_EQ(memo, before);
}

TEST_F(Memos, ARowOfAnotherSectionIsNeverOverwritten)
{
    const std::int32_t task = OtherSectionRow(15);
    MemoRecord memo = NewMemoDefaults(me, 0, now);
    memo.Key = task;
    memo.Subject = QStringLiteral("Intruder");
    // The key names an existing row of section 15, so the save is refused instead of turning that
    // row into a memo, and the memo keeps the key it came with.
    EXPECT_EQ(SaveMemo(Db(), memo, me, now).Message, -UpdateImpossibleMessage);
    EXPECT_EQ(memo.Key, task);
    EXPECT_EQ(Column(task, "fSec").AsInteger(), 15);
    EXPECT_EQ(Column(task, "fT2").AsBytes(), ByteString("untouched"));
    EXPECT_EQ(Count(QStringLiteral("fSec=14")), 0);

    // A new memo never looks for a row: -1 may be the key of another row.
    RawSql("INSERT INTO tt (fPK, fSec, fT2) VALUES (-1, 15, 'minus one')");
    memo.Key = -1;
    ASSERT_TRUE(SaveMemo(Db(), memo, me, now).ok());
    EXPECT_NE(memo.Key, -1);
    EXPECT_EQ(Column(-1, "fSec").AsInteger(), 15);

    // A key that names no row any more (deleted meanwhile) adds the memo again.
    const std::int32_t gone = memo.Key;
    EXPECT_EQ(DeleteMemo(Db(), gone), 1);
    // The save finds no row under the old key, adds one and replaces memo.Key. Whoever still holds
    // the old key must take the new one from the memo.
    const NoteSave again = SaveMemo(Db(), memo, me, now);
    EXPECT_TRUE(again.Added);
    EXPECT_NE(memo.Key, gone);
}

TEST_F(Memos, TheListFollowsCategoryAndPrivateSwitch)
{
    const std::int32_t home = Add(QStringLiteral("Home"), QString(), 1);
    const std::int32_t work = Add(QStringLiteral("Work"), QString(), 2);
    const std::int32_t secret = Add(QStringLiteral("Secret"), QString(), 1, true);
    const std::int32_t theirs = AddOfUser(4, QStringLiteral("Theirs"), 2);
    OtherSectionRow(15);

    // Category -1 lists all categories, and the memo of user 4 is among them: the list is not
    // limited to the owner's memos. Category 0 is a category like the others, the unfiled one, and
    // is empty here.
    EXPECT_EQ(ListTexts(-1), (QStringList{QStringLiteral("Home"), QStringLiteral("Secret"),
                                          QStringLiteral("Theirs"), QStringLiteral("Work")}));
    EXPECT_EQ(ListTexts(1), (QStringList{QStringLiteral("Home"), QStringLiteral("Secret")}));
    EXPECT_EQ(ListTexts(0), QStringList());
    // The switch lives in the session and not in the rows, so it takes effect on the next listing
    // without anything being saved.
    Session().ShowPrivate = false;
    EXPECT_EQ(ListTexts(1), QStringList{QStringLiteral("Home")});
    std::vector<std::int32_t> keys;
    for (const NoteListEntry& entry : ListMemos(Db(), -1))
        keys.push_back(entry.Key);
    // Both sides are sorted by key because the list itself is ordered by text, and the test does
    // not count on keys growing in the order the memos were added.
    std::sort(keys.begin(), keys.end());
    std::vector<std::int32_t> expected{home, work, theirs};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    (void)secret;
}

TEST_F(Memos, AMemoWithoutSubjectIsStillListed)
{
    const std::int32_t firstLine = Add(QString(), QStringLiteral("  Milk, eggs\r\nand bread"));
    const std::int32_t longLine = Add(QString(), QString(60, QLatin1Char('w')));
    const std::int32_t nothing = Add(QString());
    const std::int32_t hidden = Add(QString(), QStringLiteral("my secret"), 0, true);

    // Entries are looked up by key, so this test does not depend on the list's order, which has a
    // test of its own.
    const auto texts = [&] {
        std::map<std::int32_t, QString> byKey;
        for (const NoteListEntry& entry : ListMemos(Db(), -1))
            byKey[entry.Key] = entry.Text;
        return byKey;
    };
    // A memo with neither subject nor text is listed under message 361 set between "< " and " >".
    // With a text it is listed under the first line, trimmed and cut to 40 characters: the 60
    // letters of longLine come out as 40.
    const QString placeholder = QStringLiteral("< ") + GetMessageText(361) + QStringLiteral(" >");
    EXPECT_EQ(texts(), (std::map<std::int32_t, QString>{
                           {firstLine, QStringLiteral("Milk, eggs")},
                           {longLine, QString(40, QLatin1Char('w'))},
                           {nothing, placeholder},
                           {hidden, QStringLiteral("my secret")},
                       }));
    Session().ShowPrivate = false;
    EXPECT_EQ(texts().count(hidden), 0u) << "a private memo stays hidden without its subject";
    EXPECT_EQ(texts().size(), 3u);
}

// The list comes in its order: by text without regard to case, and of texts equal so, those
// stored without subject first, then the higher key first; an edit moves its memo to its new
// place, a delete takes it out.
TEST_F(Memos, TheListComesInItsOrderAndFollowsEditsAndDeletes)
{
    const std::int32_t banana = Add(QStringLiteral("banana"));
    const std::int32_t apple = Add(QStringLiteral("apple"));
    const std::int32_t Apple = Add(QStringLiteral("Apple"));
    const std::int32_t bare = Add(QString(), QStringLiteral("  APPLE\r\nand more"));
    const std::int32_t eclair = Add(QStringLiteral("\u00C9clair"));
    // The two names are the same but for case through their first 29 characters and part at the
    // thirtieth, where '1' comes before '2'. So 17 stands before 2: digits are compared as
    // characters, not as numbers.
    const std::int32_t cherry = Add(QStringLiteral("Cherry pie with a long name, 17"));
    const std::int32_t cherry2 = Add(QStringLiteral("cherry pie with a long name, 2"));
    const std::int32_t secret = Add(QStringLiteral("apple"), QString(), 0, true);

    const auto listed = [&] {
        std::vector<std::int32_t> keys;
        for (const NoteListEntry& entry : ListMemos(Db(), -1))
            keys.push_back(entry.Key);
        return keys;
    };
    // The three subjects "apple" (one private) by key from the highest down.
    std::vector<std::int32_t> apples{apple, Apple, secret};
    // Sorting through reverse iterators leaves the highest key first. The order is worked out at
    // run time because the keys need not grow as memos are added.
    std::sort(apples.rbegin(), apples.rend());
    std::vector<std::int32_t> expected{bare};
    expected.insert(expected.end(), apples.begin(), apples.end());
    expected.insert(expected.end(), {banana, cherry, cherry2, eclair});
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(ListMemos(Db(), -1).front().Text, QStringLiteral("APPLE"));

    Session().ShowPrivate = false;
    std::erase(expected, secret);
    EXPECT_EQ(listed(), expected);

    MemoRecord memo = Load(banana);
    memo.Subject = QStringLiteral("Zucchini");
    ASSERT_TRUE(SaveMemo(Db(), memo, me, now).ok());
    // After the cherries, before the accented letter, whose folded code comes after every ASCII
    // one.
    std::erase(expected, banana);
    expected.insert(expected.end() - 1, banana);
    EXPECT_EQ(listed(), expected);
    const std::vector<NoteListEntry> entries = ListMemos(Db(), -1);
    ASSERT_EQ(entries.size(), expected.size());
    // The entry must carry the new subject as well as stand in its new place; an entry moved with
    // its old text would pass the check on keys alone.
    EXPECT_EQ(entries[entries.size() - 2], (NoteListEntry{banana, QStringLiteral("Zucchini")}));

    ASSERT_EQ(DeleteMemo(Db(), cherry), 1);
    std::erase(expected, cherry);
    EXPECT_EQ(listed(), expected);
}

// The order of a list long enough to be sorted on the decrypt workers, place for place: the
// order an item list filled one memo at a time gives, by key with those without subject last,
// each put before the entries of equal text already in it.
TEST(MemoListOrder, ALongListStandsAsAListSortedWhileFilledWould)
{
    // The texts include some that differ only in case, an accented pair, and some that are the
    // beginning of others, so that ties and near ties come up often.
    const QStringList texts{QStringLiteral("apple"),
                            QStringLiteral("Apple"),
                            QStringLiteral("APPLE pie"),
                            QStringLiteral("banana"),
                            QStringLiteral("\u00C9clair"),
                            QStringLiteral("\u00E9clair"),
                            QStringLiteral("< Memo >"),
                            QStringLiteral("zebra"),
                            QStringLiteral("Zebra crossing"),
                            QStringLiteral("10 things"),
                            QStringLiteral("a list text of more than sixteen characters")};
    // The fixed seed makes each run build the same memos, so a failure can be repeated.
    std::mt19937 random(62);
    struct Memo {
        std::int32_t Key;
        QString Text;
        bool WithoutSubject;
    };
    std::vector<Memo> memos;
    // The 9000 keys are unique and run from negative to positive, which also tests that they are
    // compared as signed numbers. With 11 texts and 51 possible endings there are at most 561
    // different texts, so many memos tie and the tie rules decide. A much shorter range might no
    // longer be sorted on the workers.
    for (std::int32_t key = -4500; key < 4500; ++key)
        memos.push_back({key,
                         texts[static_cast<qsizetype>(random() % texts.size())] +
                             (random() % 3 == 0 ? QString::number(random() % 50) : QString()),
                         random() % 4 == 0});

    // The items put in one at a time, each at its lower bound: by key, without subject last.
    std::vector<const Memo*> filling;
    // The memos were made in ascending key order, so two passes, first those with a subject, give
    // the filling order without a sort. The pointers stay valid because memos no longer changes.
    for (const bool withoutSubject : {false, true})
        for (const Memo& memo : memos)
            if (memo.WithoutSubject == withoutSubject)
                filling.push_back(&memo);
    std::vector<const Memo*> expected;
    for (const Memo* memo : filling) {
        // The lower bound is the first entry not less than the new text, so each memo lands before
        // its equals and the last one put in stands first. For "apple" under keys 5 and 9 with a
        // subject and 2 without, the filling order 5, 9, 2 ends as 2, 9, 5.
        const auto at = std::lower_bound(
            expected.begin(), expected.end(), memo, [](const Memo* listed, const Memo* added) {
                return listed->Text.compare(added->Text, Qt::CaseInsensitive) < 0;
            });
        expected.insert(at, memo);
    }

    std::vector<MemoListPlace> places;
    for (const Memo& memo : memos)
        places.push_back(MemoListPlaceOf(memo.Key, memo.Text, memo.WithoutSubject));
    // Ties are settled down to the unique key, so there is just one right order, and the outcome
    // must not depend on how the sorting is divided among workers.
    SortOnDecryptPool(places, MemoListBefore);
    ASSERT_EQ(places.size(), expected.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        ASSERT_EQ(places[i].Key, expected[i]->Key) << i;
        ASSERT_EQ(places[i].Text, expected[i]->Text) << i;
    }
}

// The list reads of a memo the beginning of its text alone: what it is listed under comes out
// the same as from the whole memo, and the same payloads read or do not.
TEST_F(Memos, TheListTextComesFromTheTextsBeginningAndReadsWhatTheWholeMemoReads)
{
    const auto payload = [](const QString& subject, const QVariant& text, std::uint8_t textTag) {
        // Fields are added by rising number: owner, subject, text. An empty subject or a text tag
        // of 0 leaves that field out, as a stored memo would.
        ByteString bytes = PackField(QVariant(3), TypeTag::Byte, MemoField::Owner).value();
        if (!subject.isEmpty())
            bytes += PackField(subject, TypeTag::Text, MemoField::Subject).value();
        if (textTag != 0)
            bytes += PackField(text, textTag, MemoField::Memo).value();
        return bytes;
    };
    const QString placeholder = QStringLiteral("< ") + GetMessageText(361) + QStringLiteral(" >");
    // The text in this payload is complete, but a field with a number past the last one follows
    // it. The shorter read must refuse it like the full one, so it cannot stop as soon as it has
    // enough text.
    const ByteString beyond = payload(QString(), QStringLiteral("text"), TypeTag::Memo) +
                              PackField(QStringLiteral("x"), TypeTag::Text,
                                        static_cast<std::uint8_t>(MemoField::Memo + 1))
                                  .value();
    // Leading blanks are dropped before the 40 characters are counted: after 45 blanks "word" is
    // still found. Trailing ones go after the cut: "ab" with 50 blanks and "cd" is cut to "ab" and
    // 38 blanks, and "ab" remains.
    const struct {
        const char* what;
        ByteString stored;
        std::optional<QString> listed; // nothing: the payload does not read
    } cases[] = {
        {"a subject", payload("Groceries", "Milk, eggs", TypeTag::Memo), "Groceries"},
        {"blanks, a no-break space and line breaks first",
         payload({}, QStringLiteral("\t\u00A0 \r\n  Milk, eggs\r\nand bread"), TypeTag::Memo),
         "Milk, eggs"},
        {"more leading blanks than a list text is long",
         payload({}, QString(45, QLatin1Char(' ')) + QStringLiteral("word  "), TypeTag::Memo),
         "word"},
        {"a first line longer than a list text", payload({}, QString(60, u'w'), TypeTag::Memo),
         QString(40, u'w')},
        {"blanks across the fortieth character",
         payload({}, QStringLiteral("ab") + QString(50, QLatin1Char(' ')) + QStringLiteral("cd"),
                 TypeTag::Memo),
         "ab"},
        {"a line break right after thirty-nine characters",
         payload({}, QString(39, u'x') + QStringLiteral("\r\nmore"), TypeTag::Memo),
         QString(39, u'x')},
        {"an ellipsis first, which is no blank",
         payload({}, QStringLiteral("\u2026dots \u20AC"), TypeTag::Memo),
         QStringLiteral("\u2026dots \u20AC")},
        {"blanks only", payload({}, QStringLiteral(" \t\r\n\u00A0 "), TypeTag::Memo), placeholder},
        {"no text", payload({}, QVariant(), 0), placeholder},
        {"a text stored as a number", payload({}, QVariant(12345), TypeTag::Long), "12345"},
        {"a field past the text's", beyond, std::nullopt},
        {"cut short", ByteString("\x04\x0a\xff", 3), std::nullopt},
        {"empty", ByteString(), std::nullopt},
    };
    const MemoColumns columns{42, 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<MemoRecord> whole = DecodeMemo(columns, c.stored);
        const std::optional<MemoRecord> listed = DecodeListedMemo(columns, c.stored);
        // Both reads must agree with the table on whether the payload opens. These are ASSERTs
        // because the optionals are dereferenced further down.
        ASSERT_EQ(whole.has_value(), c.listed.has_value());
        ASSERT_EQ(listed.has_value(), c.listed.has_value());
        if (!c.listed)
            continue;
        // Both are compared with the written text and not only with each other, so the two reads
        // cannot pass by sharing a mistake.
        EXPECT_EQ(MemoListText(*whole), *c.listed);
        EXPECT_EQ(MemoListText(*listed), *c.listed);
        EXPECT_EQ(listed->Subject, whole->Subject);
        EXPECT_EQ(listed->Owner, 3);
        EXPECT_EQ(listed->Key, 42);
        EXPECT_EQ(listed->Category, 5);
        // No more of the text than the list text needs, and none beside a subject.
        EXPECT_LE(listed->Memo.size(), 40);
        // With a subject, the text is not kept at all. A memo read for the list is therefore no
        // substitute for a loaded one: saving it would store a memo without its text.
        if (!listed->Subject.isEmpty()) {
            EXPECT_TRUE(listed->Memo.isEmpty());
        }
    }
}

TEST_F(Memos, DeletingOneRowNeedsAMemoKey)
{
    const std::int32_t memo = Add(QStringLiteral("Gone"));
    const std::int32_t task = OtherSectionRow(15);
    // The return value is the number of rows deleted. A key of another section and a key without a
    // row both give 0 and raise no error.
    EXPECT_EQ(DeleteMemo(Db(), task), 0);
    EXPECT_EQ(DeleteMemo(Db(), 987654), 0);
    EXPECT_EQ(Column(task, "fSec").AsInteger(), 15);
    EXPECT_EQ(DeleteMemo(Db(), memo), 1);
    EXPECT_EQ(Count(QStringLiteral("fSec=14")), 0);
}

TEST_F(Memos, DeleteAllTakesEveryUsersMemosAsTheListShowsThem)
{
    // This stores my own catalogue for section 14 as a row with fSec 10 and fSub 14. With the
    // other user's row inserted next there are two, the number checked after the first deletion.
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1;Work;2"), 14, 0), 0);
    // Another user's catalogue of the same section.
    ExecuteOn(path,
              QStringLiteral("INSERT INTO tt (fSec, fSub, fR1, fEtx) VALUES (10, 14, ?, 'x')"),
              {DbValue(myId + 100)});
    const std::int32_t home = Add(QStringLiteral("Home"), QString(), 1);
    const std::int32_t work = Add(QStringLiteral("Work"), QString(), 2);
    const std::int32_t secret = Add(QStringLiteral("Secret"), QString(), 2, true);
    const std::int32_t bare = Add(QString(), QStringLiteral("text only"), 2);
    const std::int32_t theirs = AddOfUser(4, QStringLiteral("Theirs"), 2);
    const std::int32_t theirsHome = AddOfUser(4, QStringLiteral("Theirs at home"), 1);
    const std::int32_t task = OtherSectionRow(15);

    // One category first: mine, the private one and the other user's go; the catalogues stay.
    EXPECT_EQ(CountAllMemos(Db(), 2), 4);
    EXPECT_EQ(DeleteAllMemos(Db(), 2), 4);
    // Reading a column of a row that is gone gives null, which is how the deletion is seen here.
    for (const std::int32_t key : {work, secret, bare, theirs})
        EXPECT_TRUE(Column(key, "fSec").IsNull()) << key;
    EXPECT_EQ(Column(home, "fSec").AsInteger(), 14);
    EXPECT_EQ(Column(theirsHome, "fSec").AsInteger(), 14);
    EXPECT_EQ(Count(QStringLiteral("fSec=10 And fSub=14")), 2);

    // Then all: what the count said, and every user's memo categories with them.
    EXPECT_EQ(CountAllMemos(Db(), std::nullopt), 2);
    // The result counts memos only: two memo rows go, and the two catalogue rows deleted with them
    // are not included, so it matches CountAllMemos. Here std::nullopt stands for all categories,
    // where ListMemos takes -1.
    EXPECT_EQ(DeleteAllMemos(Db(), std::nullopt), 2);
    EXPECT_EQ(Count(QStringLiteral("fSec=14")), 0);
    EXPECT_EQ(Count(QStringLiteral("fSec=10 And fSub=14")), 0);
    EXPECT_EQ(Column(task, "fSec").AsInteger(), 15);
}

TEST_F(Memos, DeleteAllIsOneTransaction)
{
    const std::int32_t first = Add(QStringLiteral("One"));
    const std::int32_t second = Add(QStringLiteral("Two"));
    const std::int32_t third = Add(QStringLiteral("Three"));
    // The trigger refuses the third memo alone, so the others could be deleted before the failure.
    // The key is written into the statement because SQLite allows no bound parameters inside a
    // trigger. RAISE(ABORT) undoes just the failing statement, so anything deleted by earlier ones
    // has to be rolled back by DeleteAllMemos.
    RawSql("CREATE TRIGGER refuse BEFORE DELETE ON tt WHEN old.fPK = " + std::to_string(third) +
           " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    EXPECT_THROW(DeleteAllMemos(Db(), std::nullopt), DaoError);
    for (const std::int32_t key : {first, second, third})
        EXPECT_EQ(Column(key, "fSec").AsInteger(), 14) << "rolled back";
}

TEST_F(Memos, ImportedMemosCarryTheirSourceNumberAndNoise)
{
    MemoRecord memo;
    memo.Owner = me;
    memo.Subject = QStringLiteral("Shopping");
    memo.Memo = QStringLiteral("\nmilk, eggs");
    memo.DateCreated = MakeDateTime(QDate(2024, 5, 15));
    memo.DateLastModified = memo.DateCreated;
    memo.Category = 7;
    // Unlike SaveMemo, this call is given neither user nor time, so the owner and both dates have
    // to be set in the record beforehand.
    const NoteSave saved = AddImportedMemo(Db(), memo, 4711);
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(saved.Added);
    EXPECT_EQ(Load(memo.Key), memo);
    EXPECT_EQ(Column(memo.Key, "fR5").AsInteger(), 4711);
    EXPECT_EQ(Column(memo.Key, "AE").AsInteger(), 1);
    EXPECT_EQ(Column(memo.Key, "fR2").AsInteger(), 0) << "fR2 carries no noise";
    // A noise number may happen to be 0, so one of the three columns is allowed to be zero;
    // requiring all three would make the test fail now and then.
    int noisy = 0;
    for (const char* column : {"fR1", "fR3", "fR4"})
        noisy += Column(memo.Key, column).AsInteger() != 0;
    EXPECT_GE(noisy, 2);
    for (const char* column : {"fT2", "fT3"})
        EXPECT_GE(Column(memo.Key, column).AsBytes().size(), 8u) << column;
    EXPECT_EQ(ListMemos(Db(), 7), (std::vector<NoteListEntry>{{memo.Key, memo.Subject}}));
}

TEST_F(Memos, TheDialogValuesComeAndGoWithoutTouchingKeyOwnerOrDates)
{
    MemoRecord memo = NewMemoDefaults(9, 4, now);
    memo.Key = 77;
    memo.Subject = QStringLiteral("Old");
    // The entry holds just the four values the dialog edits: subject, text, private flag and
    // category. Key, owner and dates have no place in it and so cannot be changed through it.
    MemoEntry entry = EntryFromMemo(memo);
    EXPECT_EQ(entry, (MemoEntry{QStringLiteral("Old"), QString(), false, 4}));
    entry.Subject = QStringLiteral("New");
    entry.Memo = QStringLiteral("Body");
    entry.Private = true;
    entry.Category = 0;
    MemoRecord changed = memo;
    // Category 0 replaces the 4 set earlier, so a zero in the entry is applied like any other
    // value and not taken as "unchanged".
    ApplyMemoEntry(entry, changed);
    EXPECT_EQ(changed.Key, 77);
    EXPECT_EQ(changed.Owner, 9);
    EXPECT_EQ(changed.DateCreated, memo.DateCreated);
    EXPECT_EQ(EntryFromMemo(changed), entry);
    EXPECT_EQ(NewMemoDefaults(1, -1, now).Category, 0) << "all categories file a new memo unfiled";
}
