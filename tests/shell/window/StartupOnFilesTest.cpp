// The start-up and the File menu's database commands with the storage core's own opening steps
// on real files in the temporary home: the user's side (the offer, passphrases, file dialogs,
// the chooser's buttons) is scripted.
#include "platform/Dao.h"
#include "platform/Registry.h"
#include "shell/dialogs/frmMenuDB.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/ScriptedQtShell.h"
#include "shell/window/StartupFlows.h"
#include "shell/window/frmSplash.h"
#include "storage/CloseDatabase.h"
#include "storage/DamagedFiles.h"
#include "storage/DatabaseChooser.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QToolBar>
#include <deque>
#include <sqlite3.h>

using namespace kv;

namespace {

QString OfferOnFiles()
{
    return DefaultDatabaseOffer();
}
// What the start says of the file it opened last and could not open again: there or gone.
QString NotOpened(const QString& path, bool there)
{
    return QStringLiteral("The database file Kelvane opened last,\n") +
           QDir::toNativeSeparators(path) +
           (there ? QStringLiteral("\nwas not opened; it stays as it is. Choose the file to open, "
                                   "or create a new one.")
                  : QStringLiteral("\nis not there any more. Choose the file to open, or create "
                                   "a new one."));
}
const QString kPassphrase = QStringLiteral("Plum tree 42 in the rain");
const QString kOtherPassphrase = QStringLiteral("Another long passphrase 7");
const QString kRecentFile = QStringLiteral("MostRecentFiles\\1");

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class StartupOnFilesTest : public kvtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        kvtest::ResetSessionForStart();
        OpeningSteps() = DefaultOpeningSteps();
        QSettings settings(QStringLiteral("Velmora"), QStringLiteral("Kelvane"));
        settings.remove(QStringLiteral("MostRecentFiles"));
        settings.remove(QStringLiteral("User"));
        QDir(DefaultDatabaseFolder()).removeRecursively();
        InstallSlots();
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        kvtest::ResetSessionForStart();
        QDir(DefaultDatabaseFolder()).removeRecursively();
    }

    void InstallSlots()
    {
        InstallShellServices(&shell);
        InstallStartupFlows();
        auto& table = MainWindowSlots();
        table.EndProgram = [this] { ++endCalls; };
        // The chooser is driven by its buttons, one choice per showing; with none left it is
        // closed by its close box, which is Exit.
        table.ShowModal = [this](QDialog& dialog) {
            modals << dialog.objectName();
            if (dialog.objectName() == QLatin1String("frmMenuDB")) {
                QString button = QStringLiteral("cmdCancel");
                if (!choices.empty()) {
                    button = choices.front();
                    choices.pop_front();
                }
                dialog.findChild<QPushButton*>(button)->click();
            }
            return dialog.result();
        };
    }

    // The program ended (its exit routine closes the database) and started again in the same
    // home: the registry and the files stay, everything in memory is fresh.
    void Restart()
    {
        ShutdownProgram();
        window.reset();
        kvtest::DeleteClosedWindows();
        kvtest::ResetMainWindowState();
        kvtest::ResetSessionForStart();
        InstallSlots();
        shell.messages.clear();
        shell.prompts.clear();
        modals.clear();
        endCalls = 0;
        Load();
    }

    // The first start with Yes to the offer and the passphrase typed: the default database.
    QString CreateDefaultDatabase()
    {
        shell.answers = {MessageAnswer::Yes};
        shell.entries = {kPassphrase};
        Load();
        return DefaultFile();
    }

    static QString DefaultFile()
    {
        return QDir(DefaultDatabaseFolder()).filePath(QStringLiteral("mydata.kvn"));
    }
    bool Chooser() const { return modals.contains(QStringLiteral("frmMenuDB")); }

    kvtest::ScriptedQtShell shell;
    std::deque<QString> choices;
};

TEST_F(StartupOnFilesTest, FirstStartCreatesTheDefaultDatabaseAndTheNextStartReopensIt)
{
    const QString file = CreateDefaultDatabase();
    EXPECT_EQ(shell.messages, QStringList({OfferOnFiles()}));
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(QDir(DefaultDatabaseFolder()).entryList(QDir::Files),
              QStringList({QStringLiteral("mydata.kvn")}));
    ASSERT_EQ(shell.fileDialogs.size(), 0u) << "the default path needs no save dialog";
    EXPECT_EQ(shell.prompts.size(), 1);
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, file);
    EXPECT_FALSE(Session().CreateAtDefaultPath);
    EXPECT_EQ(RegReadString(kRecentFile), file);
    EXPECT_FALSE(Chooser());
    EXPECT_TRUE(Control<QMenu>("mnuTools")->menuAction()->isEnabled());
    EXPECT_TRUE(Control("mnuFileCloseDB")->isEnabled());
    EXPECT_EQ(endCalls, 0);

    // The next start: the remembered file, its passphrase, no offer and no chooser.
    shell.entries = {kPassphrase};
    Restart();
    EXPECT_TRUE(shell.messages.isEmpty());
    EXPECT_EQ(shell.prompts.size(), 1);
    EXPECT_FALSE(Chooser());
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, file);
    EXPECT_TRUE(Session().CurrentDatabase.IsOpen());
    EXPECT_EQ(endCalls, 0);
}

// A refused passphrase asks again; the third refusal ends the program and the file is as it was.
TEST_F(StartupOnFilesTest, AWrongPassphraseAtStartIsRetriedAndNeverChangesTheFile)
{
    const QString file = CreateDefaultDatabase();
    ASSERT_TRUE(Session().DatabaseOpen);
    ShutdownProgram();
    const QByteArray stored = Bytes(file);

    const QString wrong = QStringLiteral("not the passphrase at all");
    shell.entries = {wrong, kPassphrase};
    shell.answers = {MessageAnswer::Retry};
    Restart();
    EXPECT_EQ(shell.prompts.size(), 2);
    EXPECT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(endCalls, 0);
    // The retry paused once; once it got through, the status bar and the pointer are back.
    EXPECT_EQ(shell.pauses, 1);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("kComment"))->text().isEmpty());
    EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
    ShutdownProgram();
    const QByteArray afterOpening = Bytes(file);

    shell.entries = {wrong, wrong, wrong};
    shell.answers = {MessageAnswer::Retry, MessageAnswer::Retry};
    Restart();
    EXPECT_EQ(shell.prompts.size(), 3);
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_FALSE(Chooser());
    EXPECT_EQ(endCalls, 1);
    EXPECT_EQ(Bytes(file), afterOpening);
    EXPECT_FALSE(stored.isEmpty());
}

// A remembered file that is gone: named, then the chooser, whether the default folder is there
// or not (no new empty database is offered in its place). Exit there ends the program; nothing
// is created.
TEST_F(StartupOnFilesTest, ARememberedFileThatIsGoneIsNamedAndLeadsToTheChooser)
{
    for (const bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "default folder exists" : "no default folder");
        QDir(DefaultDatabaseFolder()).removeRecursively();
        if (folderExists) {
            ASSERT_TRUE(QDir().mkpath(DefaultDatabaseFolder()));
        }
        const QString gone = folder.file(QStringLiteral("gone.kvn"));
        RegWriteString(kRecentFile, gone);
        shell.answers = {MessageAnswer::No};
        Restart();
        EXPECT_EQ(shell.messages, QStringList({NotOpened(gone, false)}));
        EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
        EXPECT_EQ(endCalls, 1);
        EXPECT_FALSE(Session().DatabaseOpen);
        EXPECT_FALSE(QFileInfo::exists(gone));
        EXPECT_EQ(QFileInfo::exists(DefaultDatabaseFolder()), folderExists);
    }
}

// A remembered file that is damaged past repair: the engine's report with the offer to repair.
// No, or a repair that cannot help, leads to the chooser; the file is left exactly as it was.
TEST_F(StartupOnFilesTest, ARememberedFileThatIsDamagedLeadsToTheChooserAndStaysAsItWas)
{
    const QByteArray garbage = Bytes(CreateDefaultDatabase()).left(4096);
    ShutdownProgram();
    const QString damaged = folder.file(QStringLiteral("damaged.kvn"));
    for (const MessageAnswer repair : {MessageAnswer::No, MessageAnswer::Yes}) {
        SCOPED_TRACE(repair == MessageAnswer::Yes ? "repair" : "no repair");
        WriteBytes(damaged, garbage);
        RegWriteString(kRecentFile, damaged);
        shell.answers = {repair};
        Restart();
        // After Yes, the repair's failure follows the question; the file is named last.
        ASSERT_EQ(shell.messages.size(), repair == MessageAnswer::Yes ? 3 : 2);
        EXPECT_TRUE(shell.messages[0].endsWith(kvtest::DamagedFileQuestionEnd()));
        EXPECT_EQ(shell.messages.last(), NotOpened(damaged, true));
        EXPECT_TRUE(shell.prompts.isEmpty());
        EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
        EXPECT_EQ(endCalls, 1);
        EXPECT_FALSE(Session().DatabaseOpen);
        EXPECT_EQ(Bytes(damaged), garbage);
    }
}

// Remembered files that are no database of this program (words, one byte, another program's
// file with a table of the same name) are named as such, with nothing offered; one of an unknown
// file format may be a damaged one of ours and gets the damaged-file question. No passphrase is
// asked, the chooser follows, and each file stays as it was.
TEST_F(StartupOnFilesTest, ARememberedFileThatIsNotOursLeadsToTheChooser)
{
    const QString file = CreateDefaultDatabase();
    ShutdownProgram();
    QByteArray unknownFormat = Bytes(file);
    ASSERT_GT(unknownFormat.size(), 100);
    unknownFormat[47] = 9; // the header's schema format number
    const QString foreign = folder.file(QStringLiteral("foreign.kvn"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(foreign.toUtf8().constData(), &db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE tt (id INTEGER PRIMARY KEY, name TEXT);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(db);
    }
    const struct {
        const char* name;
        QByteArray bytes;
        bool damaged;
    } cases[] = {
        {"words.kvn", QByteArray("no database here ").repeated(300), false},
        {"one-byte.kvn", QByteArray(1, 'x'), false},
        {"format9.kvn", unknownFormat, true},
        {"foreign.kvn", Bytes(foreign), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QLatin1String(c.name));
        WriteBytes(path, c.bytes);
        RegWriteString(kRecentFile, path);
        shell.answers = {MessageAnswer::No};
        Restart();
        ASSERT_EQ(shell.messages.size(), 2u);
        if (c.damaged) {
            EXPECT_TRUE(shell.messages[0].startsWith(
                QDir::toNativeSeparators(path) +
                QStringLiteral(
                    "\n\nThe file is not a database of this program, or it is damaged.")))
                << shell.messages[0].toStdString();
            EXPECT_TRUE(shell.messages[0].endsWith(kvtest::DamagedFileQuestionEnd()));
        } else {
            EXPECT_TRUE(shell.messages[0].startsWith(
                QStringLiteral("The file\n") + QDir::toNativeSeparators(path) +
                QStringLiteral("\ncannot be opened as a Kelvane database.")))
                << shell.messages[0].toStdString();
        }
        EXPECT_EQ(shell.messages[1], NotOpened(path, true));
        EXPECT_TRUE(shell.prompts.isEmpty());
        EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
        EXPECT_FALSE(Session().DatabaseOpen);
        EXPECT_EQ(Bytes(path), c.bytes);
    }
}

// A real database cut short behind the program's back: reported and never opened half-way; the
// chooser then creates a new database instead.
TEST_F(StartupOnFilesTest, ATruncatedDatabaseIsReportedAndTheChooserCreatesANewOne)
{
    const QString file = CreateDefaultDatabase();
    ShutdownProgram();
    QByteArray bytes = Bytes(file);
    ASSERT_GT(bytes.size(), 4096);
    bytes.truncate(bytes.size() / 2);
    WriteBytes(file, bytes);

    const QString fresh = folder.file(QStringLiteral("fresh"));
    shell.answers = {MessageAnswer::No};
    shell.files = {fresh};
    shell.entries = {kOtherPassphrase};
    choices = {QStringLiteral("cmdNewDB")};
    Restart();
    ASSERT_EQ(shell.messages.size(), 2);
    EXPECT_TRUE(shell.messages[0].endsWith(kvtest::DamagedFileQuestionEnd()));
    EXPECT_EQ(shell.messages[1], NotOpened(file, true));
    EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, fresh + QStringLiteral(".kvn"));
    EXPECT_EQ(RegReadString(kRecentFile), fresh + QStringLiteral(".kvn"));
    EXPECT_EQ(Bytes(file), bytes);
    EXPECT_EQ(endCalls, 0);
}

// File > New, Open and Close Database and the chooser's Open Existing DB, each on real files.
TEST_F(StartupOnFilesTest, FileMenuCommandsThroughTheChooserOnRealFiles)
{
    const QString first = CreateDefaultDatabase();
    ASSERT_TRUE(Session().DatabaseOpen);

    // New: the open database is closed before the save dialog; the new one is open after it.
    const QString second = folder.file(QStringLiteral("second.kvn"));
    shell.files = {second};
    shell.entries = {kOtherPassphrase};
    Control("mnuFileNew")->trigger();
    EXPECT_TRUE(QFileInfo(second).isFile());
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, second);
    EXPECT_EQ(RegReadString(kRecentFile), second);
    EXPECT_TRUE(Control<QToolBar>("optSection")->isEnabled());
    EXPECT_FALSE(Chooser());

    // Open: the first file again with its own passphrase.
    shell.files = {first};
    shell.entries = {kPassphrase};
    Control("mnuFileOpen")->trigger();
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, first);
    EXPECT_FALSE(Chooser());

    // Close Database: the start screen, File > New and Open stay.
    const auto shownName = [this] {
        EXPECT_NE(window->StartScreen(), nullptr);
        auto* box = window->StartScreen()
                        ? window->StartScreen()->findChild<QLineEdit*>(QStringLiteral("txtDbName"))
                        : nullptr;
        return box ? box->text() : QString();
    };
    EXPECT_EQ(shownName(), QStringLiteral("mydata.kvn"));
    Control("mnuFileCloseDB")->trigger();
    EXPECT_FALSE(Session().DatabaseOpen);
    // On the start screen in sight, not on one still waiting for its deletion.
    EXPECT_EQ(shownName(), QStringLiteral("   No database open"));
    EXPECT_FALSE(Control<QMenu>("mnuEdit")->menuAction()->isEnabled());
    EXPECT_FALSE(window->ToolbarButton(3)->isEnabled());
    EXPECT_FALSE(window->ToolbarButton(5)->isEnabled());
    EXPECT_FALSE(Session().CurrentDatabase.IsOpen());
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    EXPECT_TRUE(Control("mnuFileOpen")->isEnabled());
    EXPECT_FALSE(Control("mnuFileCloseDB")->isEnabled());

    // Open with a file that is no database, while none is open: it is named as such, with no
    // repair offered, and the chooser follows, whose Open Existing DB opens the second file.
    const QString text = folder.file(QStringLiteral("notes.kvn"));
    WriteBytes(text, QByteArray("just some notes\n").repeated(200));
    shell.files = {text, second};
    shell.entries = {kOtherPassphrase};
    shell.messages.clear();
    choices = {QStringLiteral("cmdOldDB")};
    Control("mnuFileOpen")->trigger();
    EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
    EXPECT_EQ(shell.messages, QStringList{NotThisProgramsDatabaseText(
                                  text, QStringLiteral("The file is not a database at all."))});
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, second);
    EXPECT_TRUE(Control<QToolBar>("optSection")->isEnabled());

    // New cancelled in the save dialog: the chooser; its Exit with nothing open ends the program.
    modals.clear();
    shell.files = {std::nullopt};
    Control("mnuFileNew")->trigger();
    EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_EQ(endCalls, 1);
    EXPECT_TRUE(QFileInfo(first).isFile());
    EXPECT_TRUE(QFileInfo(second).isFile());
}

// File > Open while a database is open, with files that are no database of this program (words,
// nothing at all, another program's database): each is named as such before anything is
// closed, with no repair offered; the open database stays open in the section shown, and no
// passphrase is asked. A database of ours cut short gets the damaged-file question; its No
// opens the database closed for it again, without its passphrase, as does Cancel at the
// passphrase of another database. Every chosen file stays as it was.
TEST_F(StartupOnFilesTest, FileOpenChecksTheChosenFileBeforeTheOpenDatabaseCloses)
{
    RegisterSection(17, QStringLiteral("frmBudget"));
    const QString first = CreateDefaultDatabase();
    ASSERT_TRUE(Session().DatabaseOpen);
    SelectSection(17);
    ASSERT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    const QString foreign = folder.file(QStringLiteral("foreign.sqlite"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(foreign.toUtf8().constData(), &db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(db);
    }
    const QByteArray database = Bytes(first);
    ASSERT_GT(database.size(), 4096);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* problem; // nothing: the damaged-file question
    } cases[] = {
        {"letter.txt", QByteArray("Dear bank, please find enclosed\n").repeated(50),
         "The file is not a database at all."},
        {"empty.kvn", QByteArray(), "The file is too short to be a database: 0 bytes."},
        {"foreign.sqlite", Bytes(foreign),
         "The file is a database of another program, not a Kelvane database."},
        {"cut.kvn", database.left(database.size() / 2), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QLatin1String(c.name));
        WriteBytes(path, c.bytes);
        shell.messages.clear();
        shell.prompts.clear();
        modals.clear();
        shell.files = {path};
        shell.answers = {MessageAnswer::No};
        Control("mnuFileOpen")->trigger();
        ASSERT_FALSE(shell.messages.isEmpty());
        if (c.problem) {
            EXPECT_EQ(shell.messages,
                      QStringList{NotThisProgramsDatabaseText(path, QString::fromUtf8(c.problem))});
        } else {
            EXPECT_TRUE(shell.messages[0].endsWith(kvtest::DamagedFileQuestionEnd()))
                << shell.messages[0].toStdString();
        }
        EXPECT_TRUE(shell.prompts.isEmpty()) << "no passphrase asked";
        EXPECT_TRUE(modals.isEmpty()) << "no database menu";
        EXPECT_TRUE(Session().DatabaseOpen);
        EXPECT_EQ(Session().DbPath, first);
        EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
        EXPECT_TRUE(Control<QToolBar>("optSection")->isEnabled());
        EXPECT_EQ(Bytes(path), c.bytes);
        EXPECT_EQ(endCalls, 0);
    }

    // A database of ours whose passphrase is not given: the one closed for it comes back, in
    // the section shown, without its own passphrase.
    const QString other = folder.file(QStringLiteral("other.kvn"));
    ASSERT_TRUE(QFile::copy(first, other));
    shell.messages.clear();
    shell.prompts.clear();
    modals.clear();
    shell.files = {other};
    shell.entries = {std::nullopt};
    Control("mnuFileOpen")->trigger();
    EXPECT_EQ(shell.prompts.size(), 1) << "asked for the chosen file's passphrase only";
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, first);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    EXPECT_EQ(endCalls, 0);
}

} // namespace

// Another instance has the remembered file open: whatever session or runtime folder it started
// from, this one is refused with the one-instance message and ends, the file untouched. A lock
// left by an instance that died does not stand in the way.
TEST_F(StartupOnFilesTest, AFileOpenInAnotherInstanceRefusesThisOneUntilThatOneIsGone)
{
    const QString file = CreateDefaultDatabase();
    ShutdownProgram();
    const QByteArray before = Bytes(file);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (tool.isEmpty())
        GTEST_SKIP() << "no lock tool to stand for the other instance";
    QProcess other;
    other.start(tool, {QStringLiteral("-o"), QStringLiteral("-x"), file, QStringLiteral("sleep"),
                       QStringLiteral("120")});
    ASSERT_TRUE(other.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!DBEngine::HeldByAnotherProgram(file) && waited.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_TRUE(DBEngine::HeldByAnotherProgram(file));

    shell.entries = {kPassphrase};
    Restart();
    EXPECT_EQ(shell.messages, QStringList{GetMessageText(135)});
    EXPECT_TRUE(shell.prompts.isEmpty()) << "no passphrase is asked for";
    EXPECT_FALSE(Chooser());
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_GT(endCalls, 0);
    EXPECT_EQ(Bytes(file), before);

    other.kill();
    ASSERT_TRUE(other.waitForFinished(10000));
    shell.entries = {kPassphrase};
    Restart();
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, file);
}
