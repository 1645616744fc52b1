/*
 * Checks the system services against the real time zone data, settings store, windows and folder
 * dialog, and against fixed locales for the day, month and time texts. Folder requests are tested
 * twice: once through a recording hook that answers at once, and once with the default hook, where
 * a timer has to cancel the real dialog from inside its own event loop. The hook and the default
 * locale are shared by the program, so guard objects put them back when a test or block ends.
 */
#include "shell/services/SystemServices.h"

#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "shell/services/ShellTestHooks.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using kvtest::ScopedLocale;
using kvtest::ShellTestHooks;

namespace {

// Both the UTC input and the expected local time are built this way, as plain clock readings with
// no zone attached to tell them apart.
QDateTime At(int y, int mo, int d, int h, int mi)
{
    return MakeDateTime(QDate(y, mo, d), QTime(h, mi));
}

TEST(SystemServicesTest, UtcTimesShiftByTheZonesOwnRules)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone sydney("Australia/Sydney");
    const QTimeZone tokyo("Asia/Tokyo");
    ASSERT_TRUE(berlin.isValid() && sydney.isValid() && tokyo.isValid());
    struct Case {
        const QTimeZone* zone;
        QDateTime utc;
        bool daylight;
        QDateTime expected;
    };
    // With the daylight flag off, only the zone's standard offset counts: Berlin's 12:00 UTC in
    // July gives 13:00 and not 14:00. With it on, the offset still depends on the date, so January
    // gives 13:00 as well. In March the local clock skips from 1:30 to 3:30, and in October two
    // UTC times an hour apart both give 2:30. Tokyo's nine hours carry 20:00 into the next day.
    const Case cases[] = {
        {&berlin, At(2004, 7, 15, 12, 0), true, At(2004, 7, 15, 14, 0)},
        {&berlin, At(2004, 7, 15, 12, 0), false, At(2004, 7, 15, 13, 0)},
        {&berlin, At(2004, 1, 15, 12, 0), true, At(2004, 1, 15, 13, 0)},
        // The change comes at 01:00 UTC on the last Sunday of March and of October.
        {&berlin, At(2004, 3, 28, 0, 30), true, At(2004, 3, 28, 1, 30)},
        {&berlin, At(2004, 3, 28, 1, 30), true, At(2004, 3, 28, 3, 30)},
        {&berlin, At(2004, 10, 31, 0, 30), true, At(2004, 10, 31, 2, 30)},
        {&berlin, At(2004, 10, 31, 1, 30), true, At(2004, 10, 31, 2, 30)},
        // Daylight saving in the southern summer.
        {&sydney, At(2004, 1, 15, 0, 0), true, At(2004, 1, 15, 11, 0)},
        {&sydney, At(2004, 1, 15, 0, 0), false, At(2004, 1, 15, 10, 0)},
        {&sydney, At(2004, 7, 15, 0, 0), true, At(2004, 7, 15, 10, 0)},
        {&tokyo, At(2004, 7, 15, 20, 0), true, At(2004, 7, 16, 5, 0)},
    };
    for (const Case& c : cases) {
        const QDateTime local = UtcToLocalTime(c.utc, c.daylight, *c.zone);
        EXPECT_EQ(local, c.expected)
            << c.zone->id().toStdString() << " " << c.utc.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(local.timeSpec(), Qt::UTC); // still a naive time
    }
    // A null time stays null and is not shifted into some valid date.
    EXPECT_EQ(UtcToLocalTime(QDateTime(), true, berlin), QDateTime());
    // Without a zone argument the system's own zone is used; comparing two calls keeps the test
    // independent of where it runs.
    EXPECT_EQ(UtcToLocalTime(At(2004, 7, 15, 12, 0), true),
              UtcToLocalTime(At(2004, 7, 15, 12, 0), true, QTimeZone::systemTimeZone()));
}

TEST(SystemServicesTest, DwordValuesReadBackAsDecimalText)
{
    // A missing value and a missing key both read as empty text.
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\NoSuchValue")), QString());
    EXPECT_EQ(RegReadString(QStringLiteral("NoSuchKey\\NoSuchValue")), QString());
    // The -5 shows that the sign survives the trip through the store: it reads back as "-5", not
    // as the large unsigned number with the same bits.
    for (const qint16 value : {qint16(0), qint16(1), qint16(-5), qint16(32767)}) {
        RegWriteDword(QStringLiteral("Startup\\ShowTipsAtStartup"), value);
        EXPECT_EQ(RegReadString(QStringLiteral("Startup\\ShowTipsAtStartup")),
                  QString::number(value));
    }
}

TEST(SystemServicesTest, DocumentsFolderIsTheOnlySpecialFolder)
{
    const QString documents = GetSpecialFolder(SpecialFolderPersonal);
    EXPECT_FALSE(documents.isEmpty());
    EXPECT_EQ(documents, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(GetSpecialFolder(0), QString());
    EXPECT_EQ(GetSpecialFolder(26), QString());
}

TEST(SystemServicesTest, BrowseForFolderGoesThroughTheFolderHook)
{
    ShellTestHooks hooks;
    // With the hook in place no dialog opens; its answer is returned unchanged, and the recorded
    // request shows that title and start folder arrive in the right places.
    hooks.folderAnswer = QStringLiteral("/chosen");
    EXPECT_EQ(BrowseForFolder(QStringLiteral("/start"), nullptr, QStringLiteral("Pick")),
              QStringLiteral("/chosen"));
    EXPECT_EQ(hooks.folderRequests, QStringList{"Pick|/start"});
}

// Rejects the next modal folder dialog and reports the folder it showed.
QString CancelFolderDialog(const QString& start)
{
    QString shownAt;
    // Tells a cancelled dialog from one that never opened, since both would give an empty result.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    // BrowseForFolder blocks until its dialog closes, so the dialog can only be reached from a
    // timer that fires in the modal loop. The folder is read before the rejection. This needs the
    // default folder hook: with ShellTestHooks alive no dialog would appear.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            shownAt = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    poll.start();
    const QString chosen = BrowseForFolder(start, nullptr, QStringLiteral("Choose"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(chosen, QString()) << "Cancel gives the empty text";
    return shownAt;
}

TEST(SystemServicesTest, FolderDialogOpensAtTheStartFolderAndCancelGivesNothing)
{
    kvtest::TempFolder folder;
    // Both sides are made absolute in the same way, so differences in how the path is written do
    // not matter.
    EXPECT_EQ(CancelFolderDialog(folder.path()), QDir(folder.path()).absolutePath());
    EXPECT_FALSE(CancelFolderDialog(QString()).isEmpty()); // the dialog's own default
}

TEST(SystemServicesTest, FindWindowByTitleLooksAtOurWindowsCaseSensitively)
{
    QWidget window;
    // The search below uses only the middle of this title, so a part of the title is enough for a
    // match. The window is never shown and must be found all the same.
    window.setWindowTitle(QStringLiteral("Kelvane - Outlook Import"));
    QWidget* found = nullptr;
    EXPECT_TRUE(FindWindowByTitle(found, QStringLiteral("Outlook")));
    EXPECT_EQ(found, &window);

    // Starts out pointing at a real window to show that a failed search leaves the caller's
    // pointer alone and does not set it to null.
    QWidget* unchanged = &window;
    EXPECT_FALSE(FindWindowByTitle(unchanged, QStringLiteral("outlook")));
    EXPECT_FALSE(FindWindowByTitle(unchanged, QStringLiteral("No such title anywhere")));
    EXPECT_EQ(unchanged, &window);
}

TEST(SystemServicesTest, BringWindowToFrontRestoresAMinimisedWindow)
{
    QWidget window;
    window.resize(200, 100);
    // Starts minimised, so the checks below fail if the window is only raised without being
    // restored.
    window.showMinimized();
    BringWindowToFront(&window);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
    BringWindowToFront(nullptr);
}

TEST(SystemServicesTest, LocaleTexts)
{
    {
        ScopedLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Weekdays are numbered from Sunday as 1 to Saturday as 7. Qt counts from Monday as 1, so
        // its Sunday, 7, has to become 1 here.
        EXPECT_EQ(LocaleFirstWeekday(), 1);
        EXPECT_EQ(LocaleDayName(1), QStringLiteral("Sunday"));
        EXPECT_EQ(LocaleDayName(2), QStringLiteral("Monday"));
        EXPECT_EQ(LocaleDayName(7, true), QStringLiteral("Sat"));
        EXPECT_EQ(LocaleMonthName(12), QStringLiteral("December"));
        EXPECT_EQ(LocaleMonthName(1, true), QStringLiteral("Jan"));
        EXPECT_EQ(GetLocaleString(LocaleItem::TimeSeparator), QStringLiteral(":"));
        // The text is "0" for the 12-hour clock of the US locale and "1" for the 24-hour clock of
        // the German one below.
        EXPECT_EQ(GetLocaleString(LocaleItem::TimeFormat), QStringLiteral("0"));
        // Numbers outside 1 to 7 for days, or 1 to 12 for months, give empty text.
        for (int bad : {0, 8, -1})
            EXPECT_EQ(LocaleDayName(bad), QString());
        for (int bad : {0, 13})
            EXPECT_EQ(LocaleMonthName(bad), QString());
    }
    {
        ScopedLocale locale(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(LocaleFirstWeekday(), 2);
        EXPECT_EQ(LocaleDayName(1), QStringLiteral("Sonntag"));
        EXPECT_EQ(LocaleMonthName(3), QStringLiteral("M\u00e4rz"));
        EXPECT_EQ(GetLocaleString(LocaleItem::TimeFormat), QStringLiteral("1"));
    }
    {
        // Iran's week begins on Saturday, which checks the upper end of the numbering.
        ScopedLocale locale(QLocale(QLocale::Persian, QLocale::Iran));
        EXPECT_EQ(LocaleFirstWeekday(), 7);
    }
    // Finnish writes times with a point, so a fixed colon would fail here.
    ScopedLocale locale(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(GetLocaleString(LocaleItem::TimeSeparator), QStringLiteral("."));
}

TEST(SystemServicesTest, TrimAtNull)
{
    EXPECT_EQ(TrimAtNull(QStringLiteral("abc")), QStringLiteral("abc"));
    // The length is passed explicitly because fromUtf16 would otherwise stop at the null itself,
    // and the text would reach TrimAtNull already cut.
    EXPECT_EQ(TrimAtNull(QString::fromUtf16(u"ab\0cd", 5)), QStringLiteral("ab"));
    // A null in first place leaves nothing before it, so the result is empty.
    EXPECT_EQ(TrimAtNull(QString::fromUtf16(u"\0x", 2)), QString());
    EXPECT_EQ(TrimAtNull(QString()), QString());
}

} // namespace
