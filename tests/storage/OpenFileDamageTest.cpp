// Damage something other than the program does to the open file while the session is locked:
// what the unlock and the close find in the table itself, and that nothing more is written into
// the file once the damage is named.
#include "storage/OpenFileDamage.h"

#include "DamagedFiles.h"
#include "KeyedDatabaseFixture.h"
#include "storage/Categories.h"
#include "storage/CloseDatabase.h"
#include "storage/PassphraseChange.h"
#include "storage/UserFieldNames.h"
#include "storage/UserSettings.h"
#include "storage/Users.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <array>
#include <functional>
#include <vector>

using namespace kv;
using namespace kvtest;

namespace {

class OpenFileDamage : public KeyedDatabaseTest {
protected:
    // A new keyed file, open as after an opening, with a diary row and a budget row, so that
    // every index has entries of other sections beside the system rows'.
    QString OpenFileWithSections(const char* name)
    {
        const QString path = NewFile(QString::fromLatin1(name) + QStringLiteral(".kvn"));
        OpenCurrentDatabase();
        Session().PassphraseHash160.Wipe();
        ExecuteOn(path,
                  QStringLiteral("INSERT INTO tt (fSec, fSub, fR1, fR3) VALUES (13, 0, 5, 6)"));
        ExecuteOn(path,
                  QStringLiteral("INSERT INTO tt (fSec, fSub, fR1, fR3) VALUES (17, 1, 7, 8)"));
        return path;
    }
};

struct Damage {
    const char* name;
    std::function<void(const QString& path)> make;
    int code;
    const char* named;
};

// Done to a file OpenFileWithSections makes.
const std::vector<Damage>& Damages()
{
    static const std::vector<Damage> damages = {
        {"user row removed",
         [](const QString& path) {
             ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));
         },
         NoUserRowCode, "it holds no user record"},
        {"user row moved",
         [](const QString& path) {
             ExecuteOn(path, QStringLiteral("UPDATE tt SET fPK=fPK+1000 WHERE fSec=2"));
         },
         DamagedUserRowCode, "your user record is no longer where this session found it"},
        {"user row's payload replaced",
         [](const QString& path) {
             RawSql(path, "UPDATE tt SET fEtx=(SELECT fEtx FROM tt WHERE fSec=1 AND fSub=3) "
                          "WHERE fSec=2");
         },
         DamagedUserRowCode, "no longer opens with your passphrase"},
        {"key records removed",
         [](const QString& path) {
             ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=1 And fSub<3"));
         },
         KeyRecordsMissingCode, "its key records are missing"},
        {"key records' payloads swapped", SwapKeyRecordPayloads, KeyRecordsUnreadableCode,
         "its key records do not open with the key of your user record"},
        {"fSec and fSub indexes swapped",
         [](const QString& path) {
             SwapIndexes(path, "fSec", "fSub");
             MoveSchemaVersionOn(path);
         },
         IndexAtOddsCode, "the index its records are found by no longer agrees with its table"},
        {"fSub index built over fR1",
         [](const QString& path) {
             RedeclareIndex(path, "fSub", "fR1");
             MoveSchemaVersionOn(path);
         },
         IndexAtOddsCode, "the index its records are found by no longer agrees with its table"},
        {"diary row deleted behind the indexes",
         [](const QString& path) {
             DeleteBehindTheIndexes(path, "fSec=13");
             MoveSchemaVersionOn(path);
         },
         IndexAtOddsCode, "the index its records are found by no longer agrees with its table"},
    };
    return damages;
}

// Every writer of the session's own rows, and a section's statement: what each gives when the
// file refuses writes.
struct Writer {
    const char* name;
    std::function<int()> write;
};

const std::vector<Writer>& Writers()
{
    static const std::vector<Writer> writers = {
        {"settings",
         [] {
             ByteString packed;
             return SaveUserSettings(packed);
         }},
        {"field names",
         [] {
             std::array<QString, UserFieldLabelCount> labels;
             labels[0] = QStringLiteral("Büro");
             return SaveUserFieldLabels(labels);
         }},
        {"category list", [] { return SaveCategory(QStringLiteral("Work;1"), 14, 0); }},
        {"information record", [] { return SaveDatabaseInfo(); }},
        {"user record", [] { return SaveUserRecord(true); }},
        {"a section's row",
         [] {
             try {
                 Session().CurrentDatabase.Execute(
                     QStringLiteral("INSERT INTO tt (fSec, fSub) VALUES (14, 0)"));
                 return 0;
             } catch (const DaoError& e) {
                 return e.number();
             }
         }},
    };
    return writers;
}

} // namespace

// During a lock, each damage is found in the table itself, named at the unlock with the
// passphrase the session opened with, and from then on nothing is written into the file: not
// by any writer, not by the close, which names it again.
TEST_F(OpenFileDamage, DamageDuringALockIsNamedAndNothingMoreIsWritten)
{
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.name);
        ResetStorageSession();
        shell.messages.clear();
        const QString path = OpenFileWithSections(d.name);
        ASSERT_EQ(FindOpenFileDamage(), 0);
        d.make(path);
        const QByteArray damaged = FileBytes(path);

        EXPECT_EQ(FindOpenFileDamage(), d.code);
        shell.entries = {passphrase};
        EXPECT_TRUE(VerifyPassphrase(false));
        EXPECT_EQ(shell.messages.size(), 1U);
        const QString named = shell.messageTexts().join(QLatin1Char('\n'));
        EXPECT_TRUE(named.startsWith(QStringLiteral("The database file is damaged: ")))
            << named.toStdString();
        EXPECT_TRUE(named.contains(QLatin1String(d.named))) << named.toStdString();
        EXPECT_TRUE(named.contains(QStringLiteral("Nothing more is written into the file")))
            << named.toStdString();
        EXPECT_EQ(NamedOpenFileDamage(), d.code);

        for (const Writer& w : Writers()) {
            SCOPED_TRACE(w.name);
            // Refused, or turned back by the damage itself before anything is written.
            const int code = w.write();
            EXPECT_TRUE(code == DaoErr::WritesRefused || code == NoUserRowCode ||
                        code == DaoErr::NotADatabase)
                << code;
            EXPECT_EQ(FileBytes(path), damaged);
        }

        shell.messages.clear();
        EXPECT_EQ(CloseDatabase(), d.code);
        EXPECT_EQ(shell.messages.size(), 1U);
        const QString closed = shell.messageTexts().join(QLatin1Char('\n'));
        EXPECT_TRUE(closed.contains(QLatin1String(d.named))) << closed.toStdString();
        EXPECT_TRUE(closed.contains(QStringLiteral("Nothing more was written into it")))
            << closed.toStdString();
        EXPECT_FALSE(Session().DatabaseOpen);
        EXPECT_EQ(shell.shutdowns, 0);
        EXPECT_EQ(FileBytes(path), damaged) << "the close wrote into the damaged file";
        EXPECT_EQ(NamedOpenFileDamage(), 0);
    }
}

// Files the program itself keeps as they should be name nothing, whatever they hold: the
// sections' rows in every index, a changed passphrase, a key record the opening rebuilt from its
// backup, and one that no longer opens while its backup does (the opening rebuilds it from
// there). The unlock is quiet and the close writes as ever.
TEST_F(OpenFileDamage, SoundFilesNameNothing)
{
    const QString kNewPassphrase = QStringLiteral("Battery staple 42");
    const struct {
        const char* name;
        std::function<void(const QString& path)> make;
    } cases[] = {
        {"new file with section rows", [](const QString&) {}},
        {"passphrase changed",
         [&](const QString&) {
             shell.entries = {passphrase, kNewPassphrase};
             ASSERT_TRUE(ChangeMasterPassphrase());
             shell.messages.clear();
         }},
        {"key record rebuilt at the opening",
         [this](const QString& path) {
             Session().CurrentDatabase.Close();
             ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=1 And fSub=1"));
             ASSERT_EQ(UnlockDatabase(path, passphrase), 0);
             OpenCurrentDatabase();
         }},
        {"key record unreadable, its backup sound",
         [](const QString& path) {
             RawSql(path, "UPDATE tt SET fEtx=x'00112233' WHERE fSec=1 AND fSub=1");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStorageSession();
        shell.messages.clear();
        const QString path = OpenFileWithSections(c.name);
        c.make(path);

        EXPECT_EQ(FindOpenFileDamage(), 0);
        shell.entries = {Session().PassphraseHash256.View() == HashString256(kNewPassphrase)
                             ? kNewPassphrase
                             : passphrase};
        EXPECT_TRUE(VerifyPassphrase(false));
        EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
        const QByteArray before = FileBytes(path);
        EXPECT_EQ(CloseDatabase(), 0);
        EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
        EXPECT_NE(FileBytes(path), before) << "the close saves the settings";
    }
}

// Damage named once holds to the close, even when the file shows it no more by then (the rows
// put back): the close writes nothing and names it again. The next session writes as ever.
TEST_F(OpenFileDamage, NamedDamageHoldsToTheCloseAndEndsWithIt)
{
    const QString path = NewFile();
    OpenCurrentDatabase();
    RawSql(path, "CREATE TABLE kept AS SELECT * FROM tt WHERE fSec=2; DELETE FROM tt WHERE fSec=2");
    shell.entries = {passphrase};
    EXPECT_TRUE(VerifyPassphrase(false));
    EXPECT_EQ(NamedOpenFileDamage(), NoUserRowCode);
    RawSql(path, "INSERT INTO tt SELECT * FROM kept; DROP TABLE kept");
    EXPECT_EQ(FindOpenFileDamage(), 0);
    const QByteArray before = FileBytes(path);

    shell.messages.clear();
    EXPECT_EQ(CloseDatabase(), NoUserRowCode);
    ASSERT_EQ(shell.messages.size(), 1U);
    EXPECT_TRUE(shell.messages.front().text.contains(QStringLiteral("it holds no user record")));
    EXPECT_EQ(FileBytes(path), before);

    ResetStorageSession();
    ASSERT_EQ(UnlockDatabase(path, passphrase), 0);
    OpenCurrentDatabase();
    ByteString packed;
    EXPECT_EQ(SaveUserSettings(packed), 0);
    EXPECT_NE(FileBytes(path), before);
}

// What a refused writer tells: what was not saved, the file, and the damage; each thing once in
// the session.
TEST_F(OpenFileDamage, WhatWasNotSavedIsToldOncePerSession)
{
    const QString path = NewFile();
    OpenCurrentDatabase();
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=1 And fSub<3"));
    shell.entries = {passphrase};
    ASSERT_TRUE(VerifyPassphrase(false));
    shell.messages.clear();

    const QString text = NotSavedText(QStringLiteral("The list"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("The list could not be saved: nothing more is "
                                               "written into ") +
                                QDir::toNativeSeparators(path)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(its key records are missing)")))
        << text.toStdString();
    for (int i = 0; i < 3; ++i) {
        TellNotSavedOnce(QStringLiteral("The list"));
        TellNotSavedOnce(QStringLiteral("The other list"));
    }
    EXPECT_EQ(shell.messageTexts(),
              (QStringList{text, NotSavedText(QStringLiteral("The other list"))}));

    // A new session tells again.
    CloseDatabase();
    ResetStorageSession();
    const QString other = NewFile(QStringLiteral("other.kvn"));
    OpenCurrentDatabase();
    ExecuteOn(other, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));
    shell.entries = {passphrase};
    ASSERT_TRUE(VerifyPassphrase(false));
    shell.messages.clear();
    TellNotSavedOnce(QStringLiteral("The list"));
    EXPECT_EQ(shell.messages.size(), 1U);
}
