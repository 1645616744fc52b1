/*
 * Lets a test open the editor from a request, work its widgets by object name, and read back from
 * the session's database what was saved. Open must come before the helpers that look up controls,
 * since they search the dialog it creates. The process-wide dialog, record and calendar state is
 * reset before and after a test, so leftovers cannot reach the next one. The clock and the timer
 * stay in the test's hands while the editor runs on them.
 */
#pragma once
// The appointment editor on a real keyed database, driven by its control names, with a scripted
// shell answering the message boxes, an injected clock and a duration timer ticked by hand.
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/CalendarState.h"
#include "calendar/records/CalendarTestSupport.h"
#include "calendar/view/frmEditCalendar.h"
#include "records/RecordState.h"
#include "shell/services/DialogState.h"
#include "storage/BaseDates.h"
#include "storage/FieldCodec.h"
#include "storage/KeyedDatabaseFixture.h"
#include "storage/SectionHooks.h"
#include "storage/SystemCalendar.h"
#include "support/StoredRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSlider>
#include <memory>
#include <sqlite3.h>

namespace kvtest {

// A repeat timer that ticks when the test says so.
class ManualTimer final : public kv::RepeatTimer {
public:
    void Start(int milliseconds) override
    {
        active = true;
        interval = milliseconds;
        ++starts;
    }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    int Interval() const override { return interval; }
    // One tick, when running.
    void Fire()
    {
        // A tick leaves the timer active, so it repeats until Stop. A stopped timer, or one
        // without a Tick, does nothing.
        if (active && Tick)
            Tick();
    }

    bool active = false;
    int interval = 0;
    int starts = 0;
};

class EditorTest : public KeyedDatabaseTest {
protected:
    EditorTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        kv::DialogState() = kv::DialogStateValues();
        kv::RecordState() = kv::RecordStateValues();
        kv::CalendarState() = kv::CalendarStateValues();
        path = NewFile();
        OpenCurrentDatabase();
        kv::WipeSectionCaches();
    }
    ~EditorTest() override
    {
        // The editor goes first, while the database and the fixture's members still exist: its
        // clock captures this fixture. Whatever closing it writes into the shared state is then
        // cleared below.
        dialog.reset();
        kv::DialogState() = kv::DialogStateValues();
        kv::RecordState() = kv::RecordStateValues();
        kv::CalendarState() = kv::CalendarStateValues();
        kv::WipeSectionCaches();
        QLocale::setDefault(QLocale::c());
    }

    static std::int32_t Minutes(const QDate& day, int hour = 0, int minute = 0)
    {
        // Counts minutes from midnight of the base date. The day after it at 1:30 gives 1 * 1440 +
        // 1 * 60 + 30 = 1530. Hours past 23 carry over, so hour 24 is the next day's midnight.
        return static_cast<std::int32_t>(kv::MinuteBaseDate.daysTo(day) * 1440 + hour * 60 +
                                         minute);
    }

    static kv::AppointmentEditorRequest Selection(std::int32_t start, std::int32_t end,
                                                  std::int32_t key = -1)
    {
        kv::AppointmentEditorRequest request;
        request.Key = key;
        request.SelectionStart = start;
        request.SelectionEnd = end;
        return request;
    }

    kv::frmEditCalendar& Open(const kv::AppointmentEditorRequest& request)
    {
        // A second Open in one test destroys the earlier editor before building the new one, so
        // references returned earlier must not be used again.
        dialog.reset();
        auto manual = std::make_unique<ManualTimer>();
        // Taken before the move below, which leaves manual null. The fixture only borrows the
        // timer; ownership travels with the options.
        timer = manual.get();
        kv::frmEditCalendar::Options options;
        // Captures the fixture, not the value, so a test can change now while the editor is open
        // and the next reading sees it.
        options.Now = [this] { return now; };
        options.DurationTimer = std::move(manual);
        dialog = std::make_unique<kv::frmEditCalendar>(request, nullptr, std::move(options));
        return *dialog;
    }

    template <class T = QWidget> T* Get(const char* name)
    {
        // A missing control, or one that is not a T, records a failure and yields null without
        // stopping the test.
        T* child = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QString Text(const char* name)
    {
        if (auto* box = dialog->findChild<QLineEdit*>(QLatin1String(name)))
            return box->text();
        if (auto* label = dialog->findChild<QLabel*>(QLatin1String(name)))
            return label->text();
        if (auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name)))
            return button->text();
        ADD_FAILURE() << "no text of " << name;
        return {};
    }
    // The times as the six boxes show them: "HH:NN HH:NN HH:NN" for start, end and duration.
    QString Times()
    {
        return Text("ctlHH_0") + ':' + Text("ctlNN_0") + ' ' + Text("ctlHH_1") + ':' +
               Text("ctlNN_1") + ' ' + Text("ctlHH_2") + ':' + Text("ctlNN_2");
    }
    void SetText(const char* name, const QString& text)
    {
        if (auto* notes = dialog->findChild<QPlainTextEdit*>(QLatin1String(name))) {
            notes->setPlainText(text);
            return;
        }
        auto* box = Get<QLineEdit>(name);
        // setText skips validators and does not emit textEdited. Where the editor must see typing,
        // TypeTime is the helper to use.
        box->setText(text);
    }
    // Types into a time box as the user would and leaves it.
    void TypeTime(const char* name, const QString& text)
    {
        auto* box = Get<QLineEdit>(name);
        box->selectAll();
        box->insert(text);
        // Sent straight to the box, so leaving it works without a shown or active window.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
    }
    void Click(const char* name) { Get<QAbstractButton>(name)->click(); }
    void Ok() { Click("cmdOK"); }

    // The calendar rows' keys, in key order.
    std::vector<std::int32_t> Keys()
    {
        kv::Recordset rs = kv::Session().CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT fPK FROM tt WHERE fSec=12 ORDER BY fPK"), kv::dbOpenSnapshot);
        std::vector<std::int32_t> keys;
        for (; !rs.Eof(); rs.MoveNext())
            keys.push_back(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
        return keys;
    }
    kv::DbValue Column(std::int32_t key, const char* column)
    {
        return StoredColumn(kv::Session().CurrentDatabase, key, column);
    }
    kv::ByteString Decrypted(std::int32_t key, const char* column)
    {
        return kv::FieldCodec(key, kv::FieldMode::DecryptBound, Column(key, column).AsBytes());
    }
    kv::AppointmentRecord Stored(std::int32_t key)
    {
        kv::AppointmentRecord record;
        EXPECT_EQ(kv::LoadAppointment(kv::Session().CurrentDatabase, key, record),
                  kv::AppointmentLoad::Loaded);
        return record;
    }
    std::int32_t Store(kv::AppointmentRecord record)
    {
        // Works on the by-value copy, so a key assigned while saving reaches the caller only
        // through the return value.
        EXPECT_EQ(kv::SaveAppointment(kv::Session().CurrentDatabase, record), 0);
        return record.Key;
    }

    // Runs SQL on a connection of its own (triggers that inject failures).
    void RawSql(const char* sql)
    {
        sqlite3* raw = nullptr;
        // Opened without the create flag, so a wrong path fails here instead of making an empty
        // database.
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close_v2(raw);
    }

    QStringList Messages() const { return shell.messageTexts(); }

    kv::SystemCalendarScope week{SundayFirstWeek()};
    QString path;
    QDateTime now{QDate(2024, 5, 6), QTime(14, 47)};
    std::unique_ptr<kv::frmEditCalendar> dialog;
    ManualTimer* timer = nullptr;
};

} // namespace kvtest
