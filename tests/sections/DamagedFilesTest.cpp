// Damage inside a sound file, at the opening: one flipped bit in a record of any section, or in
// the user row. The damage is named as such, the last good safety copy is never replaced by a
// copy of the damaged file, and it is offered in the damaged file's place.
#include "storage/DamagedFiles.h"

#include "SectionSamples.h"
#include "budget/records/BudgetStore.h"
#include "calendar/records/AppointmentStore.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteStores.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/KeptCopyList.h"
#include "storage/KeyedDatabaseFixture.h"
#include "storage/OpeningSteps.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/SectionHooks.h"
#include "storage/SoundFiles.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

using namespace kv;
using namespace kvtest;

namespace {

using namespace kvtest::samples;

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Flips one bit of a stored value in place.
void FlipBit(const QString& path, const QString& where, const DbParams& params,
             std::size_t (*position)(std::size_t size), unsigned char bit)
{
    Database db = DBEngine::OpenDatabase(path);
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fPK, fEtx FROM tt WHERE ") + where,
                                    dbOpenDynaset, params);
    ASSERT_FALSE(rs.Eof());
    ByteString value = rs.Value("fEtx").AsBytes();
    const std::size_t at = position(value.size());
    ASSERT_LT(at, value.size());
    value[at] = static_cast<char>(static_cast<unsigned char>(value[at]) ^ bit);
    rs.Edit();
    rs.SetValue("fEtx", DbValue(value));
    rs.Update();
    rs.Close();
    db.Close();
}

// Where a flip is sure to spoil a value, whatever the key: the byte of the block before the last
// that lands on the last plain byte, the fill count, which then exceeds a block; or, in a
// field-coded value, the IV byte that lands on the row id bound into it.
std::size_t FillCountOfFieldValue(std::size_t size)
{
    return size - 8 - 1;
}
std::size_t RowIdOfFieldValue(std::size_t)
{
    return 2; // after the 2-byte key index
}
std::size_t FillCountOfSealedValue(std::size_t size)
{
    return size - 16 - 1;
}

struct SectionCase {
    const char* name;
    int code;
    QString shown; // the section as the message names it
};

const std::vector<SectionCase>& SectionCases()
{
    static const std::vector<SectionCase> cases = {
        {"contact", ContactSectionCode, QStringLiteral("Contacts")},
        {"appointment", CalendarSectionCode, QStringLiteral("Calendar")},
        {"diary entry", DiarySectionCode, QStringLiteral("Diary")},
        {"memo", MemoSectionCode, QStringLiteral("Memo")},
        {"task", TaskSectionCode, QStringLiteral("Tasks")},
        {"confidential record", ConfidentialSectionCode, QStringLiteral("Confidential")},
        {"budget transaction", BudgetSectionCode, QStringLiteral("Budget")},
    };
    return cases;
}

class DamagedFiles : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        RegisterSectionStores();

        path = NewFile();
        OpenCurrentDatabase();
        Session().CurrentUser.Number = kUser;
        AddSampleCategories();
        keys[ContactSectionCode] = AddContact();
        keys[CalendarSectionCode] = AddAppointment();
        keys[DiarySectionCode] = AddDiaryEntry();
        keys[MemoSectionCode] = AddMemo();
        keys[TaskSectionCode] = AddTask(false, true);
        keys[ConfidentialSectionCode] = AddConfidential();
        keys[BudgetSectionCode] = AddBudgetTransaction();

        // An opening of the sound file leaves its safety copy.
        StartAfresh();
        shell.entries = {passphrase};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        ASSERT_TRUE(shell.messages.empty());
        StartAfresh();
        goodCopy = FileBytes(Backup());
        ASSERT_FALSE(goodCopy.isEmpty());
    }
    void TearDown() override
    {
        WipeRecordCache();
        QLocale::setDefault(QLocale::c());
    }

    // The file closed and the session back to program start.
    void StartAfresh()
    {
        CloseDatabase();
        WipeRecordCache();
        ResetStorageSession();
        shell.messages.clear();
        shell.dialogs.clear();
        shell.log.clear();
        shell.defaultButtons.clear();
        Session().DbPath = path;
    }
    QString Backup() const { return SafetyCopy::BackupPath(path); }
    QString Kept() const { return path + QStringLiteral(".damaged"); }
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    // The unreadable rows of the file open now, by section.
    std::vector<UnreadableRows> Unreadable() { return RunRecordCheck(Session().CurrentDatabase); }

    QString path;
    QByteArray goodCopy;
    std::map<int, std::int32_t> keys;
};

} // namespace

// Each section's record spoilt by one bit: the message names the count and the section, the good
// safety copy survives byte for byte, and the opening either goes on with the damaged file (No)
// or puts the safety copy in its place, keeping the damaged file beside it untouched (Yes).
TEST_F(DamagedFiles, ABitFlippedInAnyRecordIsNamedAndTheGoodSafetyCopySurvives)
{
    struct Flip {
        const char* name;
        std::size_t (*position)(std::size_t);
        unsigned char bit;
    };
    const Flip flips[] = {{"fill count", FillCountOfFieldValue, 0x80},
                          {"row id", RowIdOfFieldValue, 0x01}};
    for (const SectionCase& section : SectionCases()) {
        for (const Flip& flip : flips) {
            for (const bool useCopy : {false, true}) {
                SCOPED_TRACE(std::string(section.name) + ", " + flip.name +
                             (useCopy ? ", safety copy taken" : ", damaged file kept"));
                StartAfresh();
                QFile::remove(Kept());
                WriteBytes(path, goodCopy);
                WriteBytes(Backup(), goodCopy);
                FlipBit(path, QStringLiteral("fPK=?"), {DbValue(keys[section.code])}, flip.position,
                        flip.bit);
                const QByteArray damaged = FileBytes(path);

                shell.entries = {passphrase, passphrase};
                shell.answers = {useCopy ? MessageAnswer::Yes : MessageAnswer::No};
                ASSERT_EQ(OpenDatabaseChecked(), 0);
                // The copy's flush runs beside the open file; whatever reads it waits for it.
                SafetyCopy::WaitForPlacing();
                ASSERT_EQ(shell.messages.size(), 1u)
                    << shell.messageTexts().join("\n").toStdString();
                const RecordedMessage& told = shell.messages[0];
                EXPECT_TRUE(told.text.startsWith(
                    QStringLiteral("1 record of this database cannot be read: it is damaged (") +
                    section.shown + QStringLiteral(": 1).")))
                    << told.text.toStdString();
                EXPECT_TRUE(told.text.contains(QDir::toNativeSeparators(Backup())));
                EXPECT_EQ(told.buttons, MessageButtons::YesNo);
                // The older copy in the file's place is never the default answer, and where
                // the damaged file would be kept is told.
                ASSERT_EQ(shell.defaultButtons.size(), 1u);
                EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
                EXPECT_TRUE(told.text.contains(QDir::toNativeSeparators(Kept())))
                    << told.text.toStdString();
                EXPECT_TRUE(Session().DatabaseOpen);
                if (useCopy) {
                    EXPECT_EQ(FileBytes(Kept()), damaged)
                        << "the opening wrote to the damaged file";
                    EXPECT_TRUE(Unreadable().empty());
                    EXPECT_EQ(shell.dialogs.size(), 2u) << "the copy is opened afresh";
                    // The copy in place opened whole, so its own copy may replace the older one.
                    Database copy = DBEngine::OpenDatabase(Backup(), true);
                    EXPECT_TRUE(RunRecordCheck(copy).empty());
                    copy.Close();
                } else {
                    EXPECT_EQ(FileBytes(Backup()), goodCopy);
                    EXPECT_FALSE(QFileInfo::exists(Kept()));
                    EXPECT_EQ(Unreadable(), (std::vector<UnreadableRows>{
                                                {static_cast<std::uint8_t>(section.code), 1}}));
                }
                EXPECT_FALSE(Files().contains(QStringLiteral("data.kvn.bak-pending")));
            }
        }
    }
}

// The record check of the safety copy reads on a thread of its own while the opening goes on
// to its upgrade, whose writes stay in the opening's transaction. Damage it finds after that
// still brings the offer before anything is written: at the question the file and its sound
// safety copy are byte for byte as they were, and no database is open yet.
TEST_F(DamagedFiles, DamageTheRecordCheckFindsBesideTheUpgradeIsAskedBeforeAnythingIsWritten)
{
    struct Held {
        std::mutex lock;
        std::condition_variable upgraded;
        bool upgradeDone = false;
        bool checkedBeside = false;
        bool upgradeBeforeAnswer = false;
    } held;
    const std::thread::id openingThread = std::this_thread::get_id();
    SetOpeningStepObserver([&held](const char* step) {
        if (std::string_view(step) != "version check and upgrade")
            return;
        {
            const std::lock_guard guard(held.lock);
            held.upgradeDone = true;
        }
        held.upgraded.notify_all();
    });
    // The copy's check gives its answer only once the upgrade has run; the bound keeps an
    // opening that waits for the answer before its upgrade from hanging here.
    InstallRecordCheck([&held, openingThread](Database& db) {
        if (std::this_thread::get_id() != openingThread) {
            std::unique_lock guard(held.lock);
            held.checkedBeside = true;
            held.upgradeBeforeAnswer = held.upgraded.wait_for(guard, std::chrono::seconds(20),
                                                              [&] { return held.upgradeDone; });
        }
        return CheckRecordPayloads(db);
    });
    struct Restore {
        ~Restore()
        {
            InstallRecordCheck(&CheckRecordPayloads);
            SetOpeningStepObserver({});
        }
    } restore;

    for (const bool useCopy : {false, true}) {
        SCOPED_TRACE(useCopy ? "safety copy taken" : "damaged file kept");
        StartAfresh();
        QFile::remove(Kept());
        WriteBytes(path, goodCopy);
        WriteBytes(Backup(), goodCopy);
        FlipBit(path, QStringLiteral("fPK=?"), {DbValue(keys[MemoSectionCode])},
                FillCountOfFieldValue, 0x80);
        const QByteArray damaged = FileBytes(path);
        {
            const std::lock_guard guard(held.lock);
            held.upgradeDone = held.checkedBeside = held.upgradeBeforeAnswer = false;
        }

        int questions = 0;
        shell.duringMessage = [&](const QString& text) {
            if (!text.contains(QStringLiteral("cannot be read")))
                return;
            ++questions;
            // Compared whole, not printed: a file's bytes say nothing to the reader.
            EXPECT_TRUE(FileBytes(path) == damaged) << "the opening wrote before the answer";
            EXPECT_TRUE(FileBytes(Backup()) == goodCopy) << "the sound copy was replaced";
            EXPECT_FALSE(QFileInfo::exists(Kept()));
            EXPECT_FALSE(Session().DatabaseOpen);
        };
        shell.entries = {passphrase, passphrase};
        shell.answers = {useCopy ? MessageAnswer::Yes : MessageAnswer::No};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        shell.duringMessage = nullptr;
        SafetyCopy::WaitForPlacing();
        {
            const std::lock_guard guard(held.lock);
            EXPECT_TRUE(held.checkedBeside) << "the copy was checked on the opening's thread";
            EXPECT_TRUE(held.upgradeBeforeAnswer) << "the upgrade waited for the copy's check";
        }
        EXPECT_EQ(questions, 1);
        ASSERT_EQ(shell.defaultButtons.size(), 1u);
        EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
        EXPECT_TRUE(Session().DatabaseOpen);
        if (useCopy) {
            EXPECT_EQ(FileBytes(Kept()), damaged);
            EXPECT_TRUE(Unreadable().empty());
        } else {
            EXPECT_EQ(FileBytes(Backup()), goodCopy);
            EXPECT_EQ(Unreadable(), (std::vector<UnreadableRows>{{MemoSectionCode, 1}}));
        }
    }
}

// Damage in several sections at once is counted by section; a safety copy that holds the same
// damage is no good copy: it is not offered, and it is never replaced.
TEST_F(DamagedFiles, RowsDamagedInSeveralSectionsAreCountedAndADamagedCopyIsNotOffered)
{
    FlipBit(path, QStringLiteral("fPK=?"), {DbValue(keys[MemoSectionCode])}, FillCountOfFieldValue,
            0x80);
    FlipBit(path, QStringLiteral("fPK=?"), {DbValue(keys[BudgetSectionCode])}, RowIdOfFieldValue,
            0x02);

    // The first opening of the damaged file: the good copy is offered (No), and stays.
    shell.entries = {passphrase};
    shell.answers = {MessageAnswer::No};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.startsWith(QStringLiteral(
        "2 records of this database cannot be read: they are damaged (Memo: 1, Budget: 1).")))
        << shell.messages[0].text.toStdString();
    EXPECT_EQ(FileBytes(Backup()), goodCopy);

    // The next opening, with a safety copy that holds the same damage.
    StartAfresh();
    ASSERT_TRUE(QFile::remove(Backup()));
    ASSERT_TRUE(QFile::copy(path, Backup()));
    const QByteArray damagedCopy = FileBytes(Backup());
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(
        shell.messages[0].text.endsWith(QStringLiteral("There is no sound safety copy of it.")));
    EXPECT_EQ(FileBytes(Backup()), damagedCopy);
}

// One bit flipped in the user row: the passphrase is right, so the message says the file is
// damaged, never that the passphrase is wrong, and offers the safety copy. No leaves no database
// open and both files as they were; Yes opens the safety copy in the file's place.
TEST_F(DamagedFiles, ADamagedUserRowIsDamageNotAWrongPassphrase)
{
    FlipBit(path, QStringLiteral("fSec=2"), {}, FillCountOfSealedValue, 0x80);
    const QByteArray damaged = FileBytes(path);

    shell.entries = {passphrase};
    shell.answers = {MessageAnswer::No};
    EXPECT_NE(OpenDatabaseChecked(), 0);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.startsWith(QStringLiteral(
        "The database file is damaged: the passphrase is right, but the user record")));
    EXPECT_FALSE(shell.messages[0].text.contains(GetMessageText(85)));
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(shell.shutdowns, 0);
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_EQ(FileBytes(path), damaged);
    EXPECT_EQ(FileBytes(Backup()), goodCopy);

    StartAfresh();
    shell.entries = {passphrase, passphrase};
    shell.answers = {MessageAnswer::Yes};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(FileBytes(Kept()), damaged);
    // The good copy is now the file, and its successful opening takes the safety copy anew,
    // from the file as it was placed: a copy of the good rows, whose whole-file check passes.
    SafetyCopy::WaitForPlacing();
    EXPECT_FALSE(FileBytes(Backup()).isEmpty());
    EXPECT_FALSE(DBEngine::CheckDatabase(Backup()).has_value());

    // A wrong passphrase on the damaged file is still a wrong passphrase.
    StartAfresh();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(Kept(), path));
    shell.entries = {QStringLiteral("not the passphrase")};
    EXPECT_NE(OpenDatabaseChecked(), 0);
    ASSERT_FALSE(shell.messages.empty());
    EXPECT_EQ(shell.messages[0].text, GetMessageText(85));
}

namespace {

// Changes one byte of the closed or open file in place, as a sync tool or the disk would: not
// through the engine, so nothing of this program sees it happen.
void ChangeByteOnDisk(const QString& path, qsizetype at, unsigned char bit)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(at));
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    ASSERT_TRUE(file.seek(at));
    ASSERT_TRUE(file.putChar(static_cast<char>(static_cast<unsigned char>(byte) ^ bit)));
}

// A memo long enough that its value has pages of its own, which no other row's write touches.
std::int32_t AddLongMemo()
{
    MemoRecord m;
    m.Subject = QStringLiteral("Long letter");
    m.Memo = QString(20000, QLatin1Char('w'));
    EXPECT_EQ(SaveMemo(Session().CurrentDatabase, m, Owner(), QDateTime::currentDateTime()).Message,
              0);
    return m.Key;
}

// Where the stored value of the row lies in the file's bytes: its last 64 bytes, which a long
// value keeps on a page of its own.
qsizetype ValueEndOnDisk(const QString& path, std::int32_t key)
{
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT fEtx FROM tt WHERE fPK=?"), dbOpenSnapshot, {DbValue(key)});
    const ByteString value = rs.Value("fEtx").AsBytes();
    rs.Close();
    const QByteArray tail(value.data() + value.size() - 64, 64);
    const QByteArray bytes = FileBytes(path);
    const qsizetype at = bytes.indexOf(tail);
    EXPECT_GT(at, 0);
    EXPECT_EQ(bytes.indexOf(tail, at + 1), -1);
    return at + 64;
}

bool RememberedAsItIs(const QString& path)
{
    return IsKnownSound(path, DBEngine::FingerprintFile(path));
}

} // namespace

// Damage named at an opening and kept (No) is still there after a backup, a repair or a restore
// of a backup that holds it: none of them reads the records, so the session they reopen is not
// remembered as sound, and the next opening names the damage again and keeps the good copy.
TEST_F(DamagedFiles, ABackupRepairOrRestoreDoesNotVouchForNamedDamage)
{
    struct Tool {
        const char* name;
        std::function<int(const QString& path, const QByteArray& damaged)> run;
    };
    const Tool tools[] = {
        {"backup (compaction)",
         [](const QString& path, const QByteArray&) { return CompactDatabaseFile(path); }},
        {"repair",
         [](const QString& path, const QByteArray&) { return RepairAndCompactDatabaseFile(path); }},
        {"restore of a backup that holds the damage",
         [](const QString& path, const QByteArray& damaged) {
             const QString expanded = ExpandedBackupPath(path);
             WriteBytes(expanded, damaged);
             EXPECT_EQ(CheckRestoredFile(expanded, Session().PassphraseHash256.View()), 0);
             return PlaceRestoredFile(expanded, path);
         }},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        StartAfresh();
        WriteBytes(path, goodCopy);
        WriteBytes(Backup(), goodCopy);
        FlipBit(path, QStringLiteral("fPK=?"), {DbValue(keys[MemoSectionCode])},
                FillCountOfFieldValue, 0x80);
        const QByteArray damaged = FileBytes(path);

        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::No};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        ASSERT_EQ(shell.messages.size(), 1u);

        {
            const HeldPassphrase held;
            ASSERT_TRUE(held.Held());
            CloseDatabase();
            ASSERT_EQ(tool.run(path, damaged), 0);
            ASSERT_EQ(ReopenDatabase(held), 0);
        }
        EXPECT_EQ(Unreadable(), (std::vector<UnreadableRows>{{MemoSectionCode, 1}}));

        StartAfresh();
        EXPECT_FALSE(RememberedAsItIs(path));
        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::No};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        SafetyCopy::WaitForPlacing();
        ASSERT_EQ(shell.messages.size(), 1u) << "the damage went unnamed";
        EXPECT_TRUE(shell.messages[0].text.startsWith(
            QStringLiteral("1 record of this database cannot be read: it is damaged (Memo: 1).")));
        EXPECT_EQ(FileBytes(Backup()), goodCopy);
    }
}

// A byte of a record changed on the disk while the file is open (a sync tool, the disk) was
// never checked: the close does not remember the file as sound, so the next opening checks it
// whole, names the damage and keeps the good copy.
TEST_F(DamagedFiles, AFileChangedUnderTheSessionIsNotRememberedAsSound)
{
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    const std::int32_t memo = AddLongMemo();
    StartAfresh();
    ASSERT_TRUE(RememberedAsItIs(path)) << "a sound session that wrote is remembered";

    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    SafetyCopy::WaitForPlacing();
    const QByteArray soundCopy = FileBytes(Backup());
    // The fill count of the value's last block, through the IV-side byte before it.
    ChangeByteOnDisk(path, ValueEndOnDisk(path, memo) - 9, 0x80);
    // The session goes on writing rows of its own.
    AddMemo();
    StartAfresh();
    EXPECT_FALSE(RememberedAsItIs(path));

    shell.entries = {passphrase};
    shell.answers = {MessageAnswer::No};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    SafetyCopy::WaitForPlacing();
    ASSERT_EQ(shell.messages.size(), 1u) << "the damage went unnamed";
    EXPECT_TRUE(shell.messages[0].text.startsWith(
        QStringLiteral("1 record of this database cannot be read: it is damaged (Memo: 1).")));
    EXPECT_EQ(FileBytes(Backup()), soundCopy);
}

namespace {

// Moves the row's date (fD1) by days on the disk while the file is closed, as a sync tool
// would: a value that still reads, so nothing but the file's bytes tells of the change.
void MoveDateOnDisk(const QString& path, std::int32_t key, int days)
{
    const std::string sql = "UPDATE tt SET fD1 = fD1 + " + std::to_string(days) +
                            " WHERE fPK = " + std::to_string(key) + ";";
    RawSql(path, sql.c_str());
}

double DateOf(const QString& path, std::int32_t key)
{
    Database db = DBEngine::OpenDatabase(path, true);
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fD1 FROM tt WHERE fPK=?"),
                                    dbOpenSnapshot, {DbValue(key)});
    return rs.Value("fD1").AsDouble();
}

} // namespace

// A memo's date moved 8 days on the disk while the file is closed: the opening cannot tell it
// from the user's own change, so it says that the file changed since Kelvane last closed it,
// names the sound copy, its date and what it holds, and offers it in the file's place, No (Return)
// being the default. No keeps that copy beside the file, and it outlives the openings that follow,
// which find the file as the last session left it and say nothing. The damage offer and the
// restore window know it then.
TEST_F(DamagedFiles, AMemoDateMovedOnDiskIsNamedAndItsSoundCopyOutlivesThreeOpenings)
{
    const QString keptCopy = SafetyCopy::KeptPath(path);
    ASSERT_TRUE(RememberedAsItIs(path));
    const QByteArray soundCopy = FileBytes(Backup());
    const QDateTime copyMade = QFileInfo(Backup()).lastModified();
    const double before = DateOf(path, keys[MemoSectionCode]);
    MoveDateOnDisk(path, keys[MemoSectionCode], 8);
    ASSERT_EQ(DateOf(path, keys[MemoSectionCode]), before + 8);

    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        shell.entries = {passphrase};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        SafetyCopy::WaitForPlacing();
        EXPECT_TRUE(Session().DatabaseOpen);
        if (opening == 1) {
            ASSERT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
            const RecordedMessage& told = shell.messages[0];
            EXPECT_EQ(told.buttons, MessageButtons::YesNo);
            ASSERT_EQ(shell.defaultButtons.size(), 1u);
            EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
            for (const QString& part :
                 {QStringLiteral("is not as Kelvane left it when it last closed it"),
                  QDir::toNativeSeparators(path),
                  QStringLiteral("The safety copy ") + QDir::toNativeSeparators(Backup()) +
                      QStringLiteral(" of ") + QLocale().toString(copyMade, QLocale::ShortFormat),
                  QStringLiteral("holds 7 records (Contacts: 1, Calendar: 1, Diary: 1, Memo: 1, "
                                 "Tasks: 1, Confidential: 1, Budget: 1)"),
                  QStringLiteral("The file now holds 7 records"),
                  QStringLiteral("stays beside it as ") + QDir::toNativeSeparators(keptCopy)})
                EXPECT_TRUE(told.text.contains(part)) << part.toStdString() << "\nin\n"
                                                      << told.text.toStdString();
        } else {
            EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
        }
        EXPECT_EQ(FileBytes(keptCopy), soundCopy);
        EXPECT_EQ(DateOf(path, keys[MemoSectionCode]), before + 8) << "No keeps the file";
        StartAfresh();
    }
    const std::vector<KeptCopy> copies = KeptCopies(path);
    EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [&](const KeptCopy& copy) {
        return copy.Path == keptCopy && copy.Kind == KeptCopyKind::BeforeChange;
    }));
}

// Yes puts the sound copy in the changed file's place, keeps the changed file under a name of its
// own, and opens the copy; the file the program put there is no change of anything else, so the
// next opening says nothing.
TEST_F(DamagedFiles, YesPutsTheSoundCopyInPlaceOfTheChangedFile)
{
    const double before = DateOf(path, keys[MemoSectionCode]);
    MoveDateOnDisk(path, keys[MemoSectionCode], 8);
    const QByteArray changed = FileBytes(path);
    shell.entries = {passphrase, passphrase};
    shell.answers = {MessageAnswer::Yes};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    SafetyCopy::WaitForPlacing();
    ASSERT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
    const QString changedKept = path + QStringLiteral(".changed");
    EXPECT_TRUE(shell.messages[0].text.contains(QDir::toNativeSeparators(changedKept)));
    EXPECT_EQ(shell.dialogs.size(), 2u) << "the copy is opened afresh";
    EXPECT_EQ(FileBytes(changedKept), changed);
    EXPECT_EQ(DateOf(path, keys[MemoSectionCode]), before);
    StartAfresh();

    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
}

// A file changed before each of ten openings, as a sync tool bringing edits would: each opening
// names the change and offers the ".bak"; each No keeps that copy as ".bak-sound", in place of
// the copy the same question named as kept before. At most two sound copies stand beside the
// file, the question names where No keeps the copy and which one it replaces, and it stays a
// few lines long.
TEST_F(DamagedFiles, TenChangedOpeningsLeaveAtMostTwoSoundCopies)
{
    const QString kept = SafetyCopy::KeptPath(path);
    for (int opening = 1; opening <= 10; ++opening) {
        SCOPED_TRACE(opening);
        const QByteArray inPlace = FileBytes(Backup());
        const bool keptBefore = QFileInfo::exists(kept);
        const QDateTime keptMade = QFileInfo(kept).lastModified();
        MoveDateOnDisk(path, keys[MemoSectionCode], opening);
        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::No};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        SafetyCopy::WaitForPlacing();
        ASSERT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
        const QString question = shell.messages[0].text;
        EXPECT_TRUE(question.contains(QStringLiteral("The safety copy ") +
                                      QDir::toNativeSeparators(Backup()) + QStringLiteral(" of ")))
            << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("stays beside it as ") +
                                      QDir::toNativeSeparators(kept)))
            << question.toStdString();
        EXPECT_EQ(question.contains(QStringLiteral("in place of the older copy of ") +
                                    QLocale().toString(keptMade, QLocale::ShortFormat)),
                  keptBefore)
            << question.toStdString();
        EXPECT_LE(question.count(QLatin1Char('\n')), 20) << question.toStdString();
        EXPECT_LE(question.size(), 1400) << question.toStdString();
        // The copy declined is the one kept now; the newer ".bak" is this opening's.
        EXPECT_EQ(FileBytes(kept), inPlace);
        StartAfresh();
        int soundCopies = 0;
        for (const KeptCopy& copy : KeptCopies(path))
            soundCopies += copy.Kind == KeptCopyKind::SafetyCopy ||
                           copy.Kind == KeptCopyKind::BeforeChange ||
                           copy.Kind == KeptCopyKind::BeforeRepair;
        EXPECT_EQ(soundCopies, 2);
    }
    EXPECT_EQ(Files(), (QStringList{QFileInfo(path).fileName(), QFileInfo(Backup()).fileName(),
                                    QFileInfo(kept).fileName()}));
}

// Ten changed openings answered Yes: each keeps the changed file (the session before, which may
// hold the user's own entries) under a name of its own. Once as many are kept as the program
// keeps of that kind, each further Yes asks whether the oldest may go, naming it and what it
// holds, No being the default; No keeps every one, and only a Yes deletes, the oldest alone.
TEST_F(DamagedFiles, TenChangedOpeningsAnsweredYesDeleteNoKeptFileWithoutTheUsersYes)
{
    const int limit = KeptCopyLimit(KeptCopyKind::ChangedFile);
    ASSERT_GE(limit, 1);
    const QString first = path + QStringLiteral(".changed");
    const auto changedFiles = [&] {
        int n = 0;
        for (const KeptCopy& copy : KeptCopies(path))
            n += copy.Kind == KeptCopyKind::ChangedFile;
        return n;
    };
    for (int opening = 1; opening <= 11; ++opening) {
        SCOPED_TRACE(opening);
        const bool bounded = opening > limit;
        // The eleventh answers Yes to the deletion; the others No.
        const bool deleteOldest = opening == 11;
        MoveDateOnDisk(path, keys[MemoSectionCode], opening);
        const QByteArray changed = FileBytes(path);
        shell.entries = {passphrase, passphrase};
        shell.answers = {MessageAnswer::Yes};
        if (bounded)
            shell.answers.push_back(deleteOldest ? MessageAnswer::Yes : MessageAnswer::No);
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        SafetyCopy::WaitForPlacing();
        ASSERT_EQ(shell.messages.size(), bounded ? 2u : 1u)
            << shell.messageTexts().join("\n").toStdString();
        if (bounded) {
            const QString question = shell.messages[1].text;
            EXPECT_EQ(shell.messages[1].buttons, MessageButtons::YesNo);
            EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::No);
            EXPECT_TRUE(question.contains(QStringLiteral("The oldest of them is\n") +
                                          QDir::toNativeSeparators(first)))
                << question.toStdString();
            EXPECT_TRUE(question.contains(QStringLiteral("It holds 7 records (")))
                << question.toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(first), !deleteOldest);
        EXPECT_EQ(changedFiles(), deleteOldest ? 10 : opening);
        // This opening's changed file is kept whole, whatever the answer about the oldest.
        const QString keptNow = opening == 1 ? first : first + QStringLiteral("-%1").arg(opening);
        EXPECT_EQ(FileBytes(keptNow), changed);
        StartAfresh();
    }
}

// A session that ends without its close (the program killed while it writes) leaves nothing the
// next opening would take for a change by something else: that opening checks the file whole
// and says nothing.
TEST_F(DamagedFiles, ASessionEndedWithoutItsCloseIsNoChangeToName)
{
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    SafetyCopy::WaitForPlacing();
    AddLongMemo();
    // As a kill leaves it: no close, no registry written since the opening.
    Session().CurrentDatabase.Close();
    DBEngine::DropWatch(path);
    WipeRecordCache();
    ResetStorageSession();
    shell.messages.clear();
    Session().DbPath = path;

    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    SafetyCopy::WaitForPlacing();
    EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(SafetyCopy::KeptPath(path)));
}

// Emptied diary days are rows the diary wrote: an opening that checks the file whole (here after
// an end that left nothing remembered of it) names no damage and takes its safety copy.
TEST_F(DamagedFiles, EmptiedDiaryDaysAreNoDamageAtAnOpening)
{
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    ASSERT_EQ(SaveDiaryEntry(Session().CurrentDatabase, keys[DiarySectionCode], Owner(),
                             QDate(2024, 3, 7), QString())
                  .Message,
              0);
    ASSERT_EQ(SaveDiaryEntry(Session().CurrentDatabase, -1, Owner(), QDate(2024, 3, 9), QString())
                  .Message,
              0);
    StartAfresh();
    // As after a crash: the session set the file's sound mark aside and never closed.
    ForgetSound(path);
    const QByteArray before = FileBytes(path);

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        shell.entries = {passphrase};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        SafetyCopy::WaitForPlacing();
        EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
        EXPECT_TRUE(Unreadable().empty());
        if (opening == 0) {
            EXPECT_EQ(FileBytes(Backup()), before);
        }
        StartAfresh();
    }
}
