// Damage found at opening: the last sound safety copy is offered before the repair, never as the
// default; a repair tells what it kept and lost, and the copy that holds what it lost outlives
// the next opening; a failed repair names the copy as the way back.
#include "storage/SafetyCopyOffer.h"

#include "DamagedFiles.h"
#include "KeyedDatabaseFixture.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/SoundFiles.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

// Named: the tests of this folder are built as one unit.
namespace safetycopyoffer {

constexpr int kPageSize = 4096;

void PutFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray Page(const QByteArray& bytes, int page)
{
    return bytes.mid(qsizetype{page - 1} * kPageSize, kPageSize);
}

void PutPage(QByteArray& bytes, int page, const QByteArray& content)
{
    bytes.replace(qsizetype{page - 1} * kPageSize, kPageSize, content);
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

class SafetyCopyOfferTest : public KeyedDatabaseTest {
protected:
    SafetyCopyOfferTest()
    {
        const QString made = NewFile(QStringLiteral("made.kvn"));
        Database db = DBEngine::OpenDatabase(made);
        for (int i = 0; i < 60; ++i)
            db.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (17, 1, ?)"),
                       {ByteString(200, static_cast<char>('a' + i % 26))});
        db.Close();
        pristine = FileBytes(made);
        QFile::remove(made);
    }

    // The file and its sound safety copy as an opening left them, then the damage.
    void Prepare(const std::function<void()>& damage = {})
    {
        CloseDatabase();
        ResetStorageSession();
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
            QFile::remove(folder.file(name));
        PutFileBytes(path, pristine);
        PutFileBytes(bak, pristine);
        // Files written here are no change the next opening should name.
        ForgetSound(path);
        if (damage)
            damage();
        damaged = FileBytes(path);
        shell.messages.clear();
        shell.defaultButtons.clear();
        shell.dialogs.clear();
        Session().DbPath = path;
    }

    // The test-open of the file at DbPath and, when it passes, the opening, as the start runs
    // them.
    int StartAsTheProgramDoes()
    {
        const int tested = TryOpenDatabaseFile(Session().DbPath);
        if (tested != 0 || Session().DbPath.isEmpty())
            return tested;
        return OpenDatabaseChecked();
    }

    // The offer of the safety copy: what it names, and No as the default.
    void ExpectTheOffer(std::size_t index)
    {
        ASSERT_GT(shell.messages.size(), index);
        const QString& text = shell.messages[index].text;
        EXPECT_EQ(shell.messages[index].buttons, MessageButtons::YesNo);
        EXPECT_TRUE(text.contains(QStringLiteral("The safety copy ") + Native(bak) +
                                  QStringLiteral(" of ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("passed the check and holds 60 records "
                                                 "(Budget: 60)")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("kept as ") + Native(kept))) << text.toStdString();
        const auto asked = std::find_if(shell.defaultButtons.begin(), shell.defaultButtons.end(),
                                        [&](const auto& entry) { return entry.first == text; });
        ASSERT_NE(asked, shell.defaultButtons.end()) << "asked without a default";
        EXPECT_EQ(asked->second, MessageAnswer::No);
    }

    const QString path = folder.file(QStringLiteral("data.kvn"));
    const QString bak = path + QStringLiteral(".bak");
    const QString kept = path + QStringLiteral(".damaged");
    QByteArray pristine;
    QByteArray damaged;
};

} // namespace safetycopyoffer

using namespace safetycopyoffer;

// Damage to the file's pages, met by the opening, and damage that hides the user rows or the key
// records (the index of sections under other values, every page sound), or a file that lost
// them: named as damage, with the sound safety copy offered first. No leads to the repair
// question and, answered No too, leaves both files as they were; Yes puts a copy of it in the
// file's place, keeps the damaged file under a name of its own, and opens. Nothing ends the
// program.
TEST_F(SafetyCopyOfferTest, DamageOffersTheSoundSafetyCopyBeforeTheRepair)
{
    const struct {
        const char* name;
        std::function<void()> damage;
        const char* named = "";
    } cases[] = {
        {"an index page zeroed",
         [&] {
             QByteArray bytes = FileBytes(path);
             PutPage(bytes, IndexRootPage(path), QByteArray(kPageSize, '\0'));
             PutFileBytes(path, bytes);
         }},
        {"the table's first page swapped with an index page",
         [&] {
             QByteArray bytes = FileBytes(path);
             const int index = IndexRootPage(path);
             const QByteArray table = Page(bytes, 2);
             PutPage(bytes, 2, Page(bytes, index));
             PutPage(bytes, index, table);
             PutFileBytes(path, bytes);
         }},
        {"bytes flipped in the last page's header",
         [&] {
             QByteArray bytes = FileBytes(path);
             const qsizetype last = bytes.size() - kPageSize;
             for (int i = 0; i < 8; ++i)
                 bytes[last + i] = static_cast<char>(bytes[last + i] ^ 0x5a);
             PutFileBytes(path, bytes);
         }},
        {"the index of sections under other values",
         [&] { RedeclareIndex(path, "fSec", "fSec + 100"); }, "missing from index fSec"},
        {"the user rows taken out", [&] { RawSql(path, "DELETE FROM tt WHERE fSec=2"); },
         "it holds no user record, so no passphrase can open it"},
        {"the key rows taken out", [&] { RawSql(path, "DELETE FROM tt WHERE fSec=1 AND fSub<3"); },
         "its key records are missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.damage);
        ASSERT_NE(damaged, pristine);
        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::No, MessageAnswer::No};
        EXPECT_EQ(OpenDatabaseChecked(), DaoErr::NotADatabase);
        ExpectTheOffer(0);
        EXPECT_TRUE(shell.messages[0].text.contains(QLatin1String(c.named)))
            << shell.messages[0].text.toStdString();
        EXPECT_EQ(shell.shutdowns, 0);
        ASSERT_EQ(shell.messages.size(), 2u) << shell.messageTexts().join("\n").toStdString();
        EXPECT_TRUE(shell.messages[1].text.endsWith(DamagedFileQuestionEnd()));
        EXPECT_FALSE(Session().DatabaseOpen);
        EXPECT_EQ(FileBytes(path), damaged);
        EXPECT_EQ(FileBytes(bak), pristine);
        EXPECT_FALSE(QFileInfo::exists(kept));

        Prepare(c.damage);
        shell.entries = {passphrase, passphrase};
        shell.answers = {MessageAnswer::Yes};
        EXPECT_EQ(OpenDatabaseChecked(), 0);
        ExpectTheOffer(0);
        EXPECT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
        EXPECT_TRUE(Session().DatabaseOpen);
        EXPECT_EQ(FileBytes(kept), damaged);
        EXPECT_EQ(CountRows(path, QStringLiteral("fSec=17")), 60);
        CloseDatabase();
    }
}

// The test-open before the passphrase meets damage too, and offers the copy first as well.
TEST_F(SafetyCopyOfferTest, TheTestOpenOffersTheSoundSafetyCopyFirst)
{
    Prepare([&] {
        QByteArray bytes = FileBytes(path);
        PutPage(bytes, IndexRootPage(path), QByteArray(kPageSize, '\0'));
        PutFileBytes(path, bytes);
    });
    shell.answers = {MessageAnswer::Yes};
    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
    ExpectTheOffer(0);
    EXPECT_EQ(Session().DbPath, path);
    EXPECT_FALSE(DBEngine::CheckDatabase(path).has_value());
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=17")), 60);
    EXPECT_EQ(FileBytes(kept), damaged);
}

// A journal that is not the file's own, left beside it, is set aside with a message of its own,
// and the intact file opens as it is: no copy and no repair are offered in its place. The file
// keeps every byte: such a journal, a header that would cut the file to nothing, used to leave it
// empty.
TEST_F(SafetyCopyOfferTest, AJournalThatIsNotTheFilesOwnIsSetAsideAndTheFileOpensAsItIs)
{
    const QString journal = path + QStringLiteral("-journal");
    QByteArray header(512, '\0');
    const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::memcpy(header.data(), magic, 8);
    qToBigEndian<quint32>(512, header.data() + 20);
    qToBigEndian<quint32>(kPageSize, header.data() + 24);

    // At the test-open before the passphrase, and at an opening without one (a restored file).
    for (const bool testOpen : {true, false}) {
        SCOPED_TRACE(testOpen ? "test-open" : "opening");
        Prepare([&] { PutFileBytes(journal, header); });
        shell.entries = {passphrase};
        EXPECT_EQ(testOpen ? TryOpenDatabaseFile(Session().DbPath) : OpenDatabaseChecked(), 0);
        ASSERT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
        const RecordedMessage& told = shell.messages[0];
        EXPECT_EQ(told.buttons, MessageButtons::Ok);
        EXPECT_TRUE(told.text.startsWith(
            QStringLiteral("A journal beside the database file does not belong to it")))
            << told.text.toStdString();
        EXPECT_TRUE(told.text.contains(journal + QStringLiteral(".foreign")));
        EXPECT_TRUE(told.text.contains(QStringLiteral("opens as it is")));
        EXPECT_FALSE(told.text.contains(GetMessageText(46)));
        EXPECT_EQ(FileBytes(journal + QStringLiteral(".foreign")), header);
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_FALSE(QFileInfo::exists(kept));
        EXPECT_EQ(FileBytes(bak), pristine);
        if (testOpen) {
            EXPECT_EQ(Session().DbPath, path);
            EXPECT_EQ(FileBytes(path), pristine);
            shell.messages.clear();
            EXPECT_EQ(OpenDatabaseChecked(), 0);
            EXPECT_TRUE(shell.messages.empty()) << "told once";
        }
        EXPECT_TRUE(Session().DatabaseOpen);
        EXPECT_EQ(CountRows(path, QStringLiteral("fSec=17")), 60);
        CloseDatabase();
    }
}

// A repair that loses rows says so, and the safety copy that still holds them is kept where the
// opening's own safety copy of the repaired file does not replace it.
TEST_F(SafetyCopyOfferTest, ARepairTellsWhatItLostAndTheCopyHoldingItOutlivesTheNextOpening)
{
    // Seven rows gone from the table while its indexes still know them: the repair can only
    // keep the rows the table has.
    Prepare([&] {
        DeleteBehindTheIndexes(path, "fPK IN (SELECT fPK FROM tt WHERE fSec=17 ORDER BY fPK "
                                     "LIMIT 7)");
    });
    const QString keptCopy = path + QStringLiteral(".before-repair.bak");
    shell.entries = {passphrase, passphrase};
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    EXPECT_EQ(OpenDatabaseChecked(), 0);
    ExpectTheOffer(0);
    ASSERT_EQ(shell.messages.size(), 3u) << shell.messageTexts().join("\n").toStdString();
    const QString report = shell.messages[2].text;
    EXPECT_TRUE(report.contains(QStringLiteral("The repaired file holds 53 records (Budget: 53)")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("The safety copy ") + Native(bak)))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("It holds rows the repaired file lacks (Budget: 7), "
                                               "so it is kept as ") +
                                Native(keptCopy)))
        << report.toStdString();
    EXPECT_TRUE(Session().DatabaseOpen);
    CloseDatabase();
    SafetyCopy::WaitForPlacing();

    EXPECT_EQ(FileBytes(keptCopy), pristine);
    EXPECT_EQ(CountRows(keptCopy, QStringLiteral("fSec=17")), 60);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=17")), 53);
    // The opening after the repair took its own safety copy of the repaired file.
    EXPECT_EQ(CountRows(bak, QStringLiteral("fSec=17")), 53);
}

// A repair that cannot be made, or whose result holds nothing that opens the file (every table
// lost to damage in the header, a file cut short), is a failure: the file stays byte for byte as
// it was, nothing is kept under another name, the message says the repair failed and offers the
// sound safety copy again, No being the default. Yes there puts the copy in the file's place.
TEST_F(SafetyCopyOfferTest, ARepairThatKeepsNothingFailsAndOffersTheSoundCopyAgain)
{
    const auto header = [&](int at, char value) {
        return [this, at, value] {
            QByteArray bytes = FileBytes(path);
            bytes[at] = value;
            PutFileBytes(path, bytes);
        };
    };
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"the first page zeroed",
         [&] {
             QByteArray bytes = FileBytes(path);
             PutPage(bytes, 1, QByteArray(kPageSize, '\0'));
             PutFileBytes(path, bytes);
         }},
        {"cut to its first 512 bytes", [&] { PutFileBytes(path, FileBytes(path).left(512)); }},
        {"the page size at byte 16", header(16, 0x20)},
        {"the text encoding (bytes 56 to 59) set to 2", header(59, 2)},
        {"the text encoding (bytes 56 to 59) set to 7", header(59, 7)},
        {"the first page's cell count at byte 103", header(103, 0x7f)},
    };
    for (const auto& c : cases) {
        for (const bool takeCopy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (takeCopy ? ", copy taken" : ", copy refused"));
            Prepare(c.damage);
            ASSERT_NE(damaged, pristine);
            shell.answers = {MessageAnswer::No, MessageAnswer::Yes,
                             takeCopy ? MessageAnswer::Yes : MessageAnswer::No};
            shell.entries = {passphrase, passphrase};
            const int code = StartAsTheProgramDoes();
            ExpectTheOffer(0);
            // The damage is named in words: a name the engine decoded in the wrong text
            // encoding is no text to show.
            const QString& offer = shell.messages[0].text;
            EXPECT_TRUE(std::all_of(offer.begin(), offer.end(), [](QChar c) {
                return c.unicode() < 0x250;
            })) << offer.toStdString();
            ASSERT_EQ(shell.messages.size(), 3u) << shell.messageTexts().join("\n").toStdString();
            EXPECT_TRUE(shell.messages[1].text.endsWith(DamagedFileQuestionEnd()));
            const QString failure = shell.messages[2].text;
            EXPECT_TRUE(failure.startsWith(QStringLiteral("The repair of ") + Native(path) +
                                           QStringLiteral(" failed")))
                << failure.toStdString();
            EXPECT_FALSE(failure.contains(QStringLiteral("was repaired")));
            if (std::string(c.name).find("text encoding") != std::string::npos)
                EXPECT_TRUE(offer.contains(QStringLiteral(
                    "malformed database schema: its names do not read as text in the text "
                    "encoding the file's header names (")))
                    << offer.toStdString();
            ExpectTheOffer(2);
            ASSERT_EQ(shell.defaultButtons.size(), 2u);
            EXPECT_EQ(shell.defaultButtons[1].second, MessageAnswer::No);
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".before-repair.bak")));
            if (takeCopy) {
                EXPECT_EQ(code, 0);
                EXPECT_EQ(Session().DbPath, path);
                EXPECT_TRUE(Session().DatabaseOpen);
                EXPECT_EQ(FileBytes(kept), damaged);
                EXPECT_EQ(CountRows(path, QStringLiteral("fSec=17")), 60);
                // The opening of the copy put in place takes a safety copy of its own, which
                // replaces the .bak on a thread of its own once its records read: the sound rows
                // again, not the copy's bytes.
                SafetyCopy::WaitForPlacing();
                EXPECT_EQ(CountRows(bak, QStringLiteral("fSec=17")), 60);
                CloseDatabase();
            } else {
                EXPECT_NE(code, 0);
                EXPECT_TRUE(Session().DbPath.isEmpty());
                EXPECT_EQ(FileBytes(bak), pristine);
                EXPECT_EQ(FileBytes(path), damaged);
                EXPECT_FALSE(QFileInfo::exists(kept));
                EXPECT_EQ(
                    QDir(folder.path()).entryList(QDir::Files),
                    (QStringList{QStringLiteral("data.kvn"), QStringLiteral("data.kvn.bak")}));
                // The next start offers the same copy again.
                shell.messages.clear();
                shell.defaultButtons.clear();
                shell.answers = {MessageAnswer::No, MessageAnswer::No};
                shell.entries = {passphrase};
                Session().DbPath = path;
                EXPECT_NE(StartAsTheProgramDoes(), 0);
                ExpectTheOffer(0);
            }
        }
    }
}

// A row of the table list without a type, as damage leaves it: the repair meets it and ends in
// its report, never in an exception that ends the program, and the file opens afterwards.
TEST_F(SafetyCopyOfferTest, ATableListRowWithoutATypeIsRepairedWithoutEndingTheProgram)
{
    Prepare([&] {
        RawSql(path, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET type=NULL WHERE "
                     "name='fR2';");
    });
    shell.entries = {passphrase, passphrase};
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    EXPECT_EQ(OpenDatabaseChecked(), 0);
    ExpectTheOffer(0);
    ASSERT_EQ(shell.messages.size(), 3u) << shell.messageTexts().join("\n").toStdString();
    EXPECT_TRUE(shell.messages[2].text.startsWith(QStringLiteral("The file was repaired")))
        << shell.messages[2].text.toStdString();
    EXPECT_EQ(shell.shutdowns, 0);
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(FileBytes(kept), damaged);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=17")), 60);
    CloseDatabase();
}

// A journal of a write cut off on a copy of the file that was written since, beside the file as
// the program left it sound: its structure cannot tell it from the file's own, but no write of
// the program has reached the file since its sound close, so the journal is not played back.
TEST_F(SafetyCopyOfferTest, AJournalThatWouldChangeAFileLeftSoundIsNotPlayedBack)
{
    Prepare();
    ASSERT_TRUE(RememberSound(path));
    const QString other = folder.file(QStringLiteral("other.kvn"));
    ASSERT_TRUE(QFile::copy(path, other));
    // Writes that keep every row's size, so that the journal's structure fits the file.
    RawSql(other, "UPDATE tt SET fEtx = randomblob(length(fEtx)) WHERE fSec=17;");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(other.toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // A cache of one page: the write reaches the file, and its journal is written out whole.
    ASSERT_EQ(
        sqlite3_exec(writer,
                     "PRAGMA cache_size=1; BEGIN; UPDATE tt SET fEtx = randomblob(length(fEtx)) "
                     "WHERE fSec=17;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    const QByteArray journal = FileBytes(other + QStringLiteral("-journal"));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(writer);
    ASSERT_FALSE(journal.isEmpty());
    PutFileBytes(path + QStringLiteral("-journal"), journal);

    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
    ASSERT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
    EXPECT_TRUE(shell.messages[0].text.contains(QStringLiteral("as this program left it")))
        << shell.messages[0].text.toStdString();
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(FileBytes(path), pristine);
    EXPECT_EQ(FileBytes(path + QStringLiteral("-journal.foreign")), journal);
}

// The repair of the Tools menu tells the same, and keeps the same copy.
TEST_F(SafetyCopyOfferTest, TheMenusRepairTellsWhatItLostAndKeepsTheCopyHoldingIt)
{
    Prepare([&] {
        DeleteBehindTheIndexes(path, "fPK IN (SELECT fPK FROM tt WHERE fSec=17 ORDER BY fPK "
                                     "LIMIT 4)");
    });
    EXPECT_EQ(RepairAndCompactDatabaseFile(path), 0);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.contains(
        QStringLiteral("The repaired file holds 56 records (Budget: 56)")))
        << shell.messages[0].text.toStdString();
    const QString keptCopy = path + QStringLiteral(".before-repair.bak");
    EXPECT_EQ(FileBytes(keptCopy), pristine);
    EXPECT_FALSE(QFileInfo::exists(bak));
    EXPECT_EQ(FileBytes(kept), damaged);
}

// A repair that keeps the rows but loses the key records would leave a file no passphrase opens:
// it is told as a failed repair that names the sound safety copy and leaves the file as it was,
// not met later as missing system data that ends the program.
TEST_F(SafetyCopyOfferTest, ARepairThatLosesTheKeysIsAFailureNamingTheCopy)
{
    Prepare([&] { DeleteBehindTheIndexes(path, "fSec=1"); });
    shell.entries = {passphrase};
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::No};
    EXPECT_EQ(OpenDatabaseChecked(), DaoErr::NotADatabase);
    ExpectTheOffer(0);
    ASSERT_EQ(shell.messages.size(), 3u) << shell.messageTexts().join("\n").toStdString();
    const QString failure = shell.messages[2].text;
    EXPECT_TRUE(failure.contains(QStringLiteral("failed: it could not keep the records that open "
                                                "the file")))
        << failure.toStdString();
    ExpectTheOffer(2);
    EXPECT_TRUE(failure.contains(QStringLiteral("The file is as it was.")));
    EXPECT_TRUE(Session().DbPath.isEmpty());
    EXPECT_EQ(FileBytes(bak), pristine);
    EXPECT_EQ(FileBytes(path), damaged);
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_EQ(shell.shutdowns, 0);
}

// Every copy the program keeps beside a database is known by its name, newest first, with the
// damaged files and the leftovers of a step that was cut off; names of the opening's own work in
// progress and of other databases are not copies of it.
TEST_F(SafetyCopyOfferTest, TheCopiesKeptBesideADatabaseAreKnownByName)
{
    Prepare();
    const struct {
        const char* name;
        std::optional<KeptCopyKind> kind;
    } files[] = {
        {"data.kvn.bak", KeptCopyKind::SafetyCopy},
        {"data.kvn.bak-sound", KeptCopyKind::BeforeChange},
        {"data.kvn.bak-sound-2", KeptCopyKind::BeforeChange},
        {"data.kvn.before-repair.bak", KeptCopyKind::BeforeRepair},
        {"data.kvn.before-repair.bak-3", KeptCopyKind::BeforeRepair},
        {"data.kvn.changed", KeptCopyKind::ChangedFile},
        {"data.kvb", KeptCopyKind::ReplacedByRestore},
        {"data.kvn.damaged", KeptCopyKind::DamagedFile},
        {"data.kvn.damaged-2", KeptCopyKind::DamagedFile},
        {"data.kvn.placing", KeptCopyKind::PlacingLeftover},
        {"data.kvn.placing.writing", KeptCopyKind::PlacingLeftover},
        {"data.kvr", KeptCopyKind::RestoreLeftover},
        {"data.kvb.new", KeptCopyKind::ReplacedLeftover},
        {"data.kvb.new-2", KeptCopyKind::ReplacedLeftover},
        {"data.kvn.bak-pending", std::nullopt},
        {"data.kvn.bak-sound-x", std::nullopt},
        {"data.kvn.damaged-x", std::nullopt},
        {"data.kvr.x", std::nullopt},
        {"other.kvn.bak", std::nullopt},
        {"xdata.kvn.bak", std::nullopt},
    };
    // Each file a minute older than the one before it.
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    int minutes = 0;
    std::vector<std::pair<QString, KeptCopyKind>> expected;
    for (const auto& f : files) {
        const QString name = folder.file(QLatin1String(f.name));
        PutFileBytes(name, pristine);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(start.addSecs(-60 * minutes++), QFileDevice::FileModificationTime));
        if (f.kind)
            expected.emplace_back(name, *f.kind);
    }
    std::vector<std::pair<QString, KeptCopyKind>> found;
    for (const KeptCopy& copy : KeptCopies(path))
        found.emplace_back(copy.Path, copy.Kind);
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(KeptCopies(QString()).empty());
}

// The damage offer looks past a ".bak" that is gone or unsound to the newest sound copy the
// program keeps, and names every other copy kept beside the database with the window that puts
// it back.
TEST_F(SafetyCopyOfferTest, TheDamageOfferKnowsEveryCopyTheProgramKeeps)
{
    const QString soundBefore = path + QStringLiteral(".bak-sound");
    const QString replaced = folder.file(QStringLiteral("data.kvb"));
    Prepare([&] {
        QByteArray bytes = FileBytes(path);
        PutPage(bytes, IndexRootPage(path), QByteArray(kPageSize, '\0'));
        PutFileBytes(path, bytes);
        ASSERT_TRUE(QFile::rename(bak, soundBefore));
        PutFileBytes(bak, QByteArray("a copy the disk spoilt"));
        PutFileBytes(replaced, pristine);
    });
    shell.answers = {MessageAnswer::Yes};
    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
    ASSERT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
    const QString offer = shell.messages[0].text;
    EXPECT_TRUE(offer.contains(QStringLiteral("The safety copy ") + Native(soundBefore)))
        << offer.toStdString();
    EXPECT_TRUE(offer.contains(QStringLiteral("found changed by something other than Kelvane")));
    EXPECT_TRUE(offer.contains(Native(replaced) + QStringLiteral(" of ")));
    EXPECT_TRUE(offer.contains(Native(bak) + QStringLiteral(" of ")));
    EXPECT_TRUE(offer.contains(
        QStringLiteral("Tools > Other Database Utilities > Restore Earlier Database")));
    EXPECT_EQ(FileBytes(kept), damaged);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=17")), 60);
    // The copy put in place stays where it was.
    EXPECT_EQ(FileBytes(soundBefore), pristine);
}
