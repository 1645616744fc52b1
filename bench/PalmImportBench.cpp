// Speed of the Palm imports on large files: a datebook of 20,000 records (singles and series of
// every kind) and an address file of 20,000 contacts. Each import's time per record is set
// beside its floor, measured in the same run: the same rows, converted beforehand, encrypted and
// inserted through the section's own save path in one transaction, with no file read. The
// import runs through the program's own import interface in a shown window (the busy state, the
// status text the import hands over for every record, shown with the event pass that repaints it
// as often as a screen shows frames), with the program's e-mail rule, so its time covers what
// the user waits for: reading and checking the file, converting every record, the same writes
// and the status bar; target: import / floor at most 1.2. The closing ratio is the slower
// import's.
// Sizes: --palm-records=N (20000), --palm-runs=N (3; the best of each side counts).
#include "../tests/exchange/PalmFileWriter.h"
#include "BenchRegistry.h"
#include "calendar/records/AppointmentStore.h"
#include "contacts/records/ContactStore.h"
#include "exchange/PalmRecordImports.h"
#include "exchange/view/PalmImportView.h"
#include "platform/Dao.h"
#include "shell/services/AddressText.h"
#include "shell/services/MainWindowServices.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"
#include "storage/Session.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

using kvbench::Option;
using kvbench::Seconds;
using namespace kv;
namespace palm = kvtest::palm;

constexpr int kImportKeyMaterialLength = 270;
// Both the floor's conversion and the datebook import get this zone, so the two sides turn the
// same seconds into the same local times whatever zone the machine is set to.
const QTimeZone kUtc(QByteArrayLiteral("UTC"));

// A shown window with the main window's status panel, registered as the main window, so that the
// import's status texts and event passes land where they do in the program.
class MainWindowStandIn {
public:
    // The window is shown and its first events are run here, before a clock starts, so the cost of
    // the first layout and paint does not fall into an import's time.
    MainWindowStandIn()
    {
        // Owned by the window as its child; the pointer kept here is only for setting the text.
        comment_ = new QLabel(&window_);
        window_.statusBar()->addWidget(comment_, 1);
        window_.setCentralWidget(new QWidget(&window_));
        window_.resize(1200, 800);
        window_.show();
        QApplication::processEvents();
        MainWindowServices().MainWindow = &window_;
        // The stored function holds this object's address, so it may be called only while the
        // object lives.
        MainWindowServices().StatusComment = [this](const QString& text) {
            comment_->setText(text);
        };
    }
    // Puts default services back before the members are destroyed, so that neither the window's
    // address nor the function above outlives them.
    ~MainWindowStandIn() { MainWindowServices() = MainWindowServicesValues(); }
    // A copy would leave the registered function pointing at the first object, so copying is ruled
    // out.
    MainWindowStandIn(const MainWindowStandIn&) = delete;
    MainWindowStandIn& operator=(const MainWindowStandIn&) = delete;
    QWidget* Section() { return window_.centralWidget(); }

private:
    // Declared before the label pointer and owner of both the label and the central widget;
    // destroying it destroys them too.
    QMainWindow window_;
    QLabel* comment_ = nullptr;
};

// The program's own import interface (busy state, the status text and the event pass that
// repaints it); only the file dialog and the two boxes a user answers are scripted.
class ProgramUi final : public PalmImportUi {
public:
    explicit ProgramUi(QWidget* section) : program_(section) {}
    // The path the next import gets as the user's choice; it has to be set before each import,
    // since the same object serves both kinds.
    QString file;
    // The last message the import showed: its end message, or why it stopped.
    QString message;
    QString ShowOpenFileDialog(const QString&, const QString&) override { return file; }
    void ShowMessage(const QString& text) override { message = text; }
    // Questions are answered with OK at once, so no run waits for a user and the time holds only
    // the program's work.
    bool AskOkCancel(const QString&) override { return true; }
    void SetBusy(bool busy) override { program_.SetBusy(busy); }
    void SetStatusComment(const QString& text) override { program_.SetStatusComment(text); }
    void ProcessEvents() override { program_.ProcessEvents(); }

private:
    ShellPalmImportUi program_;
};

// Builds the records from their index alone, without random values, so the same count gives the
// same datebook in each session and figures can be compared. The patterns for privacy, notes,
// alarms and repeats use different divisors, which mixes the features across the file.
std::vector<palm::Appointment> Datebook(long count)
{
    std::vector<palm::Appointment> records(static_cast<std::size_t>(count));
    const std::int32_t base = 1072915200; // 2004-01-01 UTC
    for (long i = 0; i < count; ++i) {
        palm::Appointment& a = records[static_cast<std::size_t>(i)];
        a.id = static_cast<std::int32_t>(i + 1);
        // The day wraps after 3000 records, so starts run from 2004-01-01 to 2012-03-18 and stay
        // well inside 32 bits; larger counts put more appointments on the same days.
        a.start = base + static_cast<std::int32_t>((i % 3000) * 86400 + (i % 24) * 3600);
        // Lengths go from 30 minutes (i % 5 = 0) to 90 minutes (1800 + 4 * 900 = 5400 seconds).
        a.end = a.start + 1800 + static_cast<std::int32_t>(i % 5) * 900;
        a.description = "Appointment " + std::to_string(i);
        a.note = i % 3 == 0
                     ? "A note that says a little more about appointment " + std::to_string(i)
                     : std::string();
        a.untimed = i % 17 == 0;
        a.isPrivate = i % 4 == 0;
        a.alarm = i % 5 == 0;
        a.alarmAdvance = 10;
        // One record in four is a series. Their brand, interval and end follow cycles of 5, 3 and
        // 2 series, which share no factor, so 30 series, or 120 records, cover every combination
        // of the three.
        if (i % 4 == 1) {
            palm::Repeat& r = a.repeat;
            r.flag = 1;
            // The division by 4 numbers the series: records 1, 5, 9, 13 and 17 get brands 1 to 5,
            // and record 21 starts again at 1.
            r.brand = static_cast<std::int32_t>(i / 4 % 5) + 1;
            r.interval = 1 + static_cast<std::int32_t>(i % 3);
            // Every second series ends 180 days after its start; the others carry -1, which the
            // floor's conversion turns into 0.
            r.endDate = i % 8 == 1 ? a.start + 180 * 86400 : -1;
            // The day fields are the same for every brand.
            r.dayMask = 0x22;
            r.dayIndex = 2;
            r.weekIndex = 1;
            r.dayNumber = 12;
            r.month = 3;
        }
    }
    return records;
}

// Like the datebook, built from the index alone, so the contents repeat from one session to the
// next. Names and numbers differ for every contact, while the 97 company names recur.
std::vector<palm::Address> AddressBook(long count)
{
    std::vector<palm::Address> records(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        palm::Address& a = records[static_cast<std::size_t>(i)];
        const std::string n = std::to_string(i);
        a.id = static_cast<std::int32_t>(i + 1);
        a.lastName = "Last" + n;
        a.firstName = "First" + n;
        a.company = "Company " + std::to_string(i % 97);
        // Only the first three phone slots are filled; the rest keep their defaults. The third
        // holds an e-mail address, which gives the e-mail rule something to check in every record.
        a.phones[0] = {0, "555-" + n};
        a.phones[1] = {7, "556-" + n};
        a.phones[2] = {4, "p" + n + "@example.org"};
        a.address = n + " Elm Street";
        a.city = "Springfield";
        a.note = "A note of some length, " + n + ".";
        a.isPrivate = i % 2 == 1;
        // Runs through 1, 2 and 3.
        a.displayPhone = 1 + static_cast<std::int32_t>(i % 3);
    }
    return records;
}

// True only when the file could be opened and the write took every byte. An existing file is
// emptied first, and the file is closed as the function returns.
bool WriteFile(const QString& path, const std::string& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// Removes one section's rows and leaves the other's. It is called before each side of a run,
// outside the clock, so that neither the floor nor the import meets rows the other has stored.
void DeleteSection(Database& db, int section)
{
    db.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=?"), {DbValue(section)});
}

// The times are the best over all runs, which is why they start at a huge value; the stored count
// and the message are overwritten by each run and so tell of the last one.
struct Figures {
    double Floor = 1e9;
    double Import = 1e9;
    std::int64_t Stored = 0;
    QString Message; // the import's last message
};

void ReportImport(const char* what, long records, const Figures& f)
{
    // Seconds for the whole file become microseconds for one record: 2 s over 20,000 records is
    // 100 us.
    const double perFloor = f.Floor / static_cast<double>(records) * 1e6;
    const double perImport = f.Import / static_cast<double>(records) * 1e6;
    std::printf("  %-9s floor %8.1f us/record   import %8.1f us/record   import / floor %.2f "
                "(target <= 1.2)%s\n",
                what, perFloor, perImport, f.Import / f.Floor,
                f.Stored == records ? "" : "  (not every record stored!)");
    if (f.Stored != records)
        std::printf("    the import's last message: %s\n", qPrintable(f.Message));
}

// Decides the exit code together for both imports: a fast import that left records out must not
// count as a success.
bool EveryRecordStored(long records, const Figures& f)
{
    return f.Stored == records;
}

// Sets up a session on a new file, writes the two Palm files, converts the same records for the
// floors, and then lets floor and import take turns on the same database in each run. Setup and
// conversion stay outside the timed parts.
int RunPalmImport(int argc, char** argv)
{
    const std::unique_ptr<QApplication> app = kvbench::WidgetApplication();

    const long records = Option(argc, argv, "--palm-records", 20000);
    // At least one run, since without one the figures would keep their starting values.
    const int runs = static_cast<int>(std::max(1L, Option(argc, argv, "--palm-runs", 3)));

    // Declared before the cleanup object below and so destroyed after it: the database is closed
    // before its folder is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("palm.kvn"));
    if (CreateDatabaseFile(path) != 0) {
        std::printf("palmimport: cannot create the file\n");
        return 1;
    }
    StorageSession& session = Session();
    // The imports open handles of their own on the file by its path, as the program's do.
    session.DbPath = path;
    session.CurrentDatabase = DBEngine::OpenDatabase(path);
    session.DatabaseOpen = true;
    session.CurrentUser.Number = 1;
    // Random key material, made for this run alone; the file is a temporary one, so nothing has to
    // read it later.
    LoadMasterKeyMaterial(RandomByteString(kImportKeyMaterialLength));
    // Undoes the session on every return from here on, including the early one when the Palm files
    // cannot be written. The caches and the key material are wiped before the database is closed.
    struct Cleanup {
        ~Cleanup()
        {
            WipeAppointmentCache();
            ContactCache().Wipe();
            WipeMasterKeyMaterial();
            Session().CurrentDatabase.Close();
            Session().DatabaseOpen = false;
            Session().DbPath.clear();
        }
    } cleanup;
    Database& db = session.CurrentDatabase;

    const std::vector<palm::Appointment> dates = Datebook(records);
    const std::vector<palm::Address> addresses = AddressBook(records);
    const QString datebookPath = dir.filePath(QStringLiteral("datebook.dba"));
    const QString addressPath = dir.filePath(QStringLiteral("address.aba"));
    if (!WriteFile(datebookPath, palm::DatebookFile(dates).bytes) ||
        !WriteFile(addressPath, palm::AddressFile(addresses).bytes)) {
        std::printf("palmimport: cannot write the Palm files\n");
        return 1;
    }

    // The floors' rows, converted before the clock starts.
    std::vector<PalmAppointment> appointments;
    // Starts from the same records that were written to the datebook file, so floor and import
    // store the same appointments.
    for (const palm::Appointment& a : dates) {
        PalmDatebookRecord r;
        r.RecordId = a.id;
        r.StartTime = a.start;
        r.EndTime = a.end;
        r.Description = QString::fromStdString(a.description);
        r.Note = QString::fromStdString(a.note);
        r.Untimed = a.untimed;
        r.Private = a.isPrivate;
        r.AlarmSet = a.alarm;
        r.AlarmAdvance = a.alarmAdvance;
        r.AlarmAdvanceUnit = a.alarmUnit;
        r.Repeat.RepeatFlag = a.repeat.flag;
        r.Repeat.Brand = a.repeat.brand;
        r.Repeat.Interval = a.repeat.interval;
        // Negative end dates, the generator's mark for a series without an end, become 0 here.
        r.Repeat.EndDate = a.repeat.endDate < 0 ? 0 : a.repeat.endDate;
        r.Repeat.Data.DayIndex = a.repeat.dayIndex;
        r.Repeat.Data.DayMask = a.repeat.dayMask;
        r.Repeat.Data.WeekIndex = a.repeat.weekIndex;
        r.Repeat.Data.DayNumber = a.repeat.dayNumber;
        // Only brand 5 keeps its month: record 17 has brand 5 and keeps 3, while record 13 has
        // brand 4 and gets 0.
        r.Repeat.Data.Month = a.repeat.brand == 5 ? a.repeat.month : 0;
        // The conversion may give no appointment; such a record is left out of the floor's rows.
        if (auto converted = PalmDatebookAppointment(r, 1, kUtc))
            appointments.push_back(std::move(*converted));
    }
    std::vector<PalmContact> contacts;
    for (const palm::Address& a : addresses) {
        PalmAddressRecord r;
        r.RecordId = a.id;
        r.LastName = QString::fromStdString(a.lastName);
        r.FirstName = QString::fromStdString(a.firstName);
        r.Company = QString::fromStdString(a.company);
        // Goes through every slot of the record, also those the generator left at their defaults.
        for (std::size_t k = 0; k < r.Phones.size(); ++k)
            r.Phones[k] = {static_cast<std::int16_t>(a.phones[k].label),
                           QString::fromStdString(a.phones[k].number)};
        r.Address = QString::fromStdString(a.address);
        r.City = QString::fromStdString(a.city);
        r.Note = QString::fromStdString(a.note);
        r.Private = a.isPrivate;
        r.DisplayPhone = a.displayPhone;
        // Uses the same e-mail rule the import is given below, so both sides judge the addresses
        // alike.
        if (auto converted = PalmAddressContact(r, 0, 1, &CheckEmailPattern))
            contacts.push_back(std::move(*converted));
    }

    // Created before the interface object, which works on its central widget, and therefore
    // destroyed after it.
    MainWindowStandIn mainWindow;
    ProgramUi ui(mainWindow.Section());
    PalmTextRules rules;
    rules.Email = &CheckEmailPattern;
    Figures datebook, address;
    // In each run a side starts with its section emptied and its cache wiped, so no row or
    // decrypted text left by the side before it can change its time.
    for (int run = 0; run < runs; ++run) {
        DeleteSection(db, CalendarSectionCode);
        WipeAppointmentCache();
        datebook.Floor = std::min(datebook.Floor, Seconds([&] {
                                      // One transaction around all rows, with the commit inside
                                      // the clock, so the floor includes the cost of making the
                                      // rows permanent.
                                      TransactionGuard transaction(db);
                                      for (const PalmAppointment& a : appointments) {
                                          // Each save works on a copy, so the converted rows stay
                                          // unchanged for the next run; the copying counts towards
                                          // the floor.
                                          AppointmentRecord record = a.Record;
                                          AppointmentSource source;
                                          source.RecordNumber = 1;
                                          SaveAppointment(db, record, a.FirstStart, source);
                                      }
                                      transaction.Commit();
                                  }));
        DeleteSection(db, CalendarSectionCode);
        WipeAppointmentCache();
        ui.file = datebookPath;
        // The import opens, reads and checks the file inside the clock, and its stored count is
        // kept for the check at the end.
        datebook.Import =
            std::min(datebook.Import,
                     Seconds([&] { datebook.Stored = ImportPalmDatebook(ui, kUtc).Stored; }));
        datebook.Message = ui.message;

        // The contacts take the same turns as the appointments: empty, floor, empty, import.
        DeleteSection(db, ContactSectionCode);
        ContactCache().Wipe();
        address.Floor = std::min(address.Floor, Seconds([&] {
                                     TransactionGuard transaction(db);
                                     for (const PalmContact& c : contacts) {
                                         Contact contact = c.Record;
                                         AddImportedContact(db, contact, c.Texts, c.Source);
                                     }
                                     // Committed within the clock, as for the appointments.
                                     transaction.Commit();
                                 }));
        DeleteSection(db, ContactSectionCode);
        ContactCache().Wipe();
        ui.file = addressPath;
        address.Import = std::min(address.Import, Seconds([&] {
                                      address.Stored = ImportPalmAddressbook(ui, rules, {}).Stored;
                                  }));
        address.Message = ui.message;
    }
    std::printf("palmimport: %ld records a file, best of %d runs\n", records, runs);
    ReportImport("datebook", records, datebook);
    ReportImport("address", records, address);
    // Slower means the larger ratio to its own floor, not the longer time: an address import at
    // 1.10 and a datebook import at 1.15 put the datebook in the verdict. On a tie the address
    // import is taken.
    const bool addressSlower = address.Import / address.Floor >= datebook.Import / datebook.Floor;
    const Figures& slower = addressSlower ? address : datebook;
    kvbench::PrintVerdict(addressSlower
                              ? "the address import through the program's import interface: "
                                "file read and checked, every record converted and stored, its "
                                "status text shown and the events run once a screen frame"
                              : "the datebook import through the program's import interface: "
                                "file read and checked, every record converted and stored, its "
                                "status text shown and the events run once a screen frame",
                          addressSlower ? "the same contacts, converted beforehand, stored through "
                                          "the section's save path in one transaction"
                                        : "the same appointments, converted beforehand, stored "
                                          "through the section's save path in one transaction",
                          slower.Import, slower.Floor, 1.2);
    // The exit code depends on the stored counts alone; a ratio above the target is reported in
    // the verdict but does not make the bench return 1.
    return EveryRecordStored(records, datebook) && EveryRecordStored(records, address) ? 0 : 1;
}

} // namespace

KELVANE_BENCH(
    "palmimport", RunPalmImport,
    "The Palm imports of a datebook and an address file in a shown window, against their rows\n"
    "saved through the sections' own save path.\n"
    "  --palm-records=N  records of each file (20000)\n"
    "  --palm-runs=N     runs of each side, the best counted (3)")
