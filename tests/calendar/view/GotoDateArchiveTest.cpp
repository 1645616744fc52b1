// The date dialog and the window's Go To Date and Archive commands, driven through the dialog's
// controls with a scripted shell answering the questions.
#include "CalendarWindowFixture.h"
#include "calendar/view/frmEnterDate.h"
#include "shell/controls/WholeDateEdit.h"
#include "support/KeyTable.h"
#include "support/ModalBound.h"
#include "support/Screenshot.h"
#include "texts/MessageTable.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kv;

namespace {

// Runs script on the date dialog once it is up.
void OnDialog(std::function<void(QDialog&)> script)
{
    // Must be queued before the call that opens the dialog: that call blocks, and the zero timer
    // fires inside the dialog's own event loop. The script is captured by copy because OnDialog
    // has returned by then. A failed ASSERT leaves only this lambda, with the dialog still open,
    // and each queued script serves one dialog.
    QTimer::singleShot(0, [script] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->objectName(), "frmEnterDate");
        script(*dialog);
    });
}

template <class T> T* Control(QDialog& dialog, const char* name)
{
    T* control = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

} // namespace

class GotoDateArchiveTest : public kvtest::CalendarWindowFixture {
protected:
    // Made once with the fixture, so it spans all the dialogs of a test together and is not
    // renewed for each.
    kvtest::CloseModalsAfter bound{5000};
};

TEST_F(GotoDateArchiveTest, TheDialogsResults)
{
    struct Case {
        const char* name;
        std::function<void(QDialog&)> close;
        bool cancelled;
    };
    // Two rows press buttons and two go through QDialog itself: close() rejects a visible dialog,
    // and reject() is what Escape calls.
    const Case cases[] = {
        {"OK", [](QDialog& d) { Control<QPushButton>(d, "cmdOK")->click(); }, false},
        {"Cancel", [](QDialog& d) { Control<QPushButton>(d, "cmdCancel")->click(); }, true},
        {"close box", [](QDialog& d) { d.close(); }, true},
        {"Esc", [](QDialog& d) { d.reject(); }, true},
    };
    for (const Case& c : cases) {
        DialogStateValues& state = DialogState();
        state.DialogResult = QDate(1999, 1, 1); // left over from an earlier dialog
        state.DialogCancelled = false;
        state.DialogFlag1 = true;
        // Both flags start true. After OK the unticked "all" box must turn this one false, and
        // after a cancel it must still be true, which shows that cancelling does not write it.
        state.DialogFlag2 = true;
        // The case can be captured by reference because Ask returns only after the script has
        // closed the dialog.
        OnDialog([&c](QDialog& d) {
            auto* date = Control<QDateEdit>(d, "ctlDate");
            EXPECT_EQ(date->minimumDate(), CalendarMinDate);
            EXPECT_EQ(date->maximumDate(), CalendarMaxDate);
            EXPECT_EQ(Control<QLabel>(d, "lblDate")->text(), "Prompt");
            EXPECT_EQ(d.windowTitle(), "Kelvane");
            // Both boxes start unticked; "all" hides the date while ticked.
            auto* all = Control<QCheckBox>(d, "chkDeleteAll");
            EXPECT_FALSE(all->isChecked());
            EXPECT_FALSE(Control<QCheckBox>(d, "chkArchive")->isChecked());
            all->click();
            EXPECT_FALSE(date->isVisible());
            all->click();
            EXPECT_TRUE(date->isVisible());
            // A new date and a ticked archive box are set before every way of closing, so the
            // cancelling rows prove that the choices are dropped.
            date->setDate(QDate(2009, 3, 4));
            Control<QCheckBox>(d, "chkArchive")->click();
            c.close(d);
        });
        frmEnterDate::Ask({"Prompt", QDate(2008, 6, 4), true, {}}, nullptr);
        EXPECT_EQ(state.DialogCancelled, c.cancelled) << c.name;
        if (c.cancelled) {
            // A cancel replaces the leftover 1999 date with the number 0, so a caller has to look
            // at DialogCancelled before reading the result as a date.
            EXPECT_EQ(state.DialogResult, QVariant(0)) << c.name;
            EXPECT_TRUE(state.DialogFlag2) << c.name; // left alone
        } else {
            EXPECT_EQ(state.DialogResult, QVariant(QDate(2009, 3, 4)));
            EXPECT_TRUE(state.DialogFlag1);
            EXPECT_FALSE(state.DialogFlag2);
        }
    }
}

TEST_F(GotoDateArchiveTest, GoingToADate)
{
    frmCalendar& w = Open(CalendarView::Week);
    OnDialog([](QDialog& d) {
        EXPECT_FALSE(Control<QCheckBox>(d, "chkArchive")->isVisible());
        EXPECT_FALSE(Control<QCheckBox>(d, "chkDeleteAll")->isVisible());
        EXPECT_EQ(Control<QDateEdit>(d, "ctlDate")->date(), QDate(2008, 6, 4));
        Control<QDateEdit>(d, "ctlDate")->setDate(QDate(2009, 1, 15));
        Control<QPushButton>(d, "cmdOK")->click();
    });
    w.mnuGotoDate();
    EXPECT_EQ(w.CurrentDate(), QDate(2009, 1, 15));
    // January 15, 2009 is a Thursday, and the week view starts its period on the Monday before it,
    // January 12.
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2009, 1, 12));

    OnDialog([](QDialog& d) {
        // The box holds 2011 when the dialog is closed without OK, so an unchanged window date
        // shows that the edit alone moves nothing.
        Control<QDateEdit>(d, "ctlDate")->setDate(QDate(2011, 1, 15));
        d.close();
    });
    w.mnuGotoDate();
    EXPECT_EQ(w.CurrentDate(), QDate(2009, 1, 15));
}

TEST_F(GotoDateArchiveTest, ADateTypedWholeIsTheDateGoneTo)
{
    frmCalendar& w = Open(CalendarView::Week);
    OnDialog([](QDialog& d) {
        auto* date = Control<QDateEdit>(d, "ctlDate");
        date->setFocus();
        // The old date is not cleared first: the keys go in as a user would type them after
        // entering the box, and the whole text must become the date.
        QTest::keyClicks(date, "Feb 26, 2027");
        // Enter takes the typed date and answers OK.
        QTest::keyClick(date, Qt::Key_Return);
    });
    w.mnuGotoDate();
    EXPECT_EQ(w.CurrentDate(), QDate(2027, 2, 26));
}

TEST_F(GotoDateArchiveTest, ADateTheBoxCannotReadIsGoneToNowhere)
{
    frmCalendar& w = Open(CalendarView::Week);
    bool stillOpen = false;
    OnDialog([&](QDialog& d) {
        auto* date = Control<QDateEdit>(d, "ctlDate");
        date->setFocus();
        // The form is right but the day does not exist, so the text has to be refused rather than
        // moved to a nearby date.
        QTest::keyClicks(date, "Feb 30, 2027");
        // Enter answers OK only for a date the box can read.
        QTest::keyClick(date, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        Control<QPushButton>(d, "cmdOK")->click();
        // Noted here because the script closes the dialog properly further down, so nothing could
        // be learnt about it after mnuGotoDate returns.
        stillOpen = d.isVisible();
        EXPECT_EQ(date->findChild<QLineEdit*>()->text(), QStringLiteral("Feb 30, 2027"));
        // The refused text is still in the box. Without selecting it, the new keys would be added
        // to it instead of replacing it.
        date->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(date, "Feb 28, 2027");
        Control<QPushButton>(d, "cmdOK")->click();
    });
    w.mnuGotoDate();
    EXPECT_TRUE(stillOpen);
    // Enter and the OK click were both refused, yet together they may bring up only one message.
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text,
              GetMessageText(49) + QStringLiteral("\n\nCannot read \u201cFeb 30, 2027\u201d as a "
                                                  "date.\nExpected form: 6/26/08 or Thursday, "
                                                  "June 26, 2008"));
    EXPECT_EQ(w.CurrentDate(), QDate(2027, 2, 28));
}

TEST_F(GotoDateArchiveTest, ArchivingFromTheWindow)
{
    // One appointment on June 2 and one on the fixture's today. With June 3 entered below, the
    // first lies on the last day that goes and the second must stay.
    const std::int32_t old = Add(QDate(2008, 6, 2), 9, 0, 60, "Old");
    const std::int32_t kept = Add(today, 9, 0, 60, "Kept");
    frmCalendar& w = Open(CalendarView::Week);
    ASSERT_EQ(w.appo().size(), 2u);

    // Only queues the script, so it has to be called again before each mnuArchive.
    const auto archiveBefore = [](bool archive) {
        OnDialog([archive](QDialog& d) {
            // The prompt names what OK does: delete, or archive once the box is ticked.
            auto* prompt = Control<QLabel>(d, "lblDate");
            EXPECT_EQ(prompt->text(), "Delete appointments prior to:");
            Control<QDateEdit>(d, "ctlDate")->setDate(QDate(2008, 6, 3));
            if (archive) {
                Control<QCheckBox>(d, "chkArchive")->click();
                EXPECT_EQ(prompt->text(), "Archive appointments prior to:");
            }
            Control<QPushButton>(d, "cmdOK")->click();
        });
    };

    // Without the archive: two questions; No to the second changes nothing.
    shell.answers = {MessageAnswer::Ok, MessageAnswer::No};
    archiveBefore(false);
    w.mnuArchive();
    // Both name how many appointments go, and both default to the answer that keeps them.
    const QString one = "\r\n\r\n   1 appointment of every user (a recurring series counts once)";
    ASSERT_EQ(shell.messages.size(), 2u);
    // The entered date itself is kept: "prior to" June 3 is carried on as June 2, the last day
    // affected, and both questions name that day.
    EXPECT_EQ(shell.messages[0].text, GetMessageText(152) + " 6/2/08 " + GetMessageText(153) + one);
    EXPECT_EQ(shell.messages[1].text, GetMessageText(163) + " 6/2/08" + one);
    ASSERT_EQ(shell.defaultButtons.size(), 2u);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::Cancel);
    EXPECT_EQ(shell.defaultButtons[1].second, MessageAnswer::No);
    // The stored result is also the day before the entered one, June 3 - 1 = June 2.
    EXPECT_EQ(DialogState().DialogResult, QVariant(QDate(2008, 6, 2)));
    EXPECT_EQ(w.appo().size(), 2u);

    // With the archive: one question, the old row moves into the archive file.
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok};
    archiveBefore(true);
    w.mnuArchive();
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.endsWith(GetMessageText(162) + one));
    // The list is not cleared between the two runs, so this is one off and on for the whole test,
    // the refused deletion included.
    EXPECT_EQ(sectionBar, QList<bool>({false, true}));
    ASSERT_EQ(w.appo().size(), 1u);
    // An entry's Tag holds the row key as text, which tells which of the two appointments is left.
    EXPECT_EQ(w.appo()[0].Tag, QString::number(kept));
    Database archive = DBEngine::OpenDatabase(ArchivePathOf(path));
    Recordset rs =
        archive.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=12"), dbOpenSnapshot);
    ASSERT_FALSE(rs.Eof());
    // The row keeps its key in the archive file, so it can be matched with the one Add returned.
    EXPECT_EQ(rs.Value(0).AsInteger(), old);
}

TEST_F(GotoDateArchiveTest, DeletingEverythingWithoutTheArchiveAsksTwice)
{
    Add(QDate(2008, 6, 2), 9, 0, 60, "Old");
    Add(today, 9, 0, 60, "Kept");
    frmCalendar& w = Open(CalendarView::Week);
    const auto deleteAll = [] {
        // The archive box stays unticked, which is what brings up the second question. No date is
        // set, as every appointment goes.
        OnDialog([](QDialog& d) {
            Control<QCheckBox>(d, "chkDeleteAll")->click();
            Control<QPushButton>(d, "cmdOK")->click();
        });
    };
    struct Question {
        const char* text;
        MessageButtons buttons;
        MessageIcon icon;
        MessageAnswer keep;
    };
    // Both name how many go; Enter keeps them at either.
    const Question questions[] = {
        {"Confirm deletion of ALL events!\r\n\r\n   2 appointments of every user (a recurring "
         "series counts once)",
         MessageButtons::OkCancel, MessageIcon::None, MessageAnswer::Cancel},
        {"Are you sure? Data can NOT be recovered!\r\n\r\n   2 appointments of every user (a "
         "recurring series counts once)",
         MessageButtons::YesNo, MessageIcon::Exclamation, MessageAnswer::No},
    };
    const auto expectBothQuestions = [&] {
        // The sizes are asserted before the loop indexes the lists. A failure here leaves only the
        // lambda, and the test carries on after the call.
        ASSERT_EQ(shell.messages.size(), 2u);
        ASSERT_EQ(shell.defaultButtons.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(shell.messages[i].text, QLatin1String(questions[i].text)) << i;
            EXPECT_EQ(shell.messages[i].buttons, questions[i].buttons) << i;
            EXPECT_EQ(shell.messages[i].icon, questions[i].icon) << i;
            EXPECT_EQ(shell.defaultButtons[i].second, questions[i].keep) << i;
        }
    };

    // No to the second question keeps every appointment.
    shell.answers = {MessageAnswer::Ok, MessageAnswer::No};
    deleteAll();
    w.mnuArchive();
    expectBothQuestions();
    EXPECT_EQ(w.appo().size(), 2u);

    // Both lists must be emptied, because the helper expects exactly two entries and the first
    // round's would make it four.
    shell.messages.clear();
    shell.defaultButtons.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
    deleteAll();
    w.mnuArchive();
    expectBothQuestions();
    // The window has to drop its entries, and the query below checks that the rows are gone from
    // the database too, not just from the view.
    EXPECT_EQ(w.appo().size(), 0u);
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT fPK FROM tt WHERE fSec=12"), dbOpenSnapshot);
    EXPECT_TRUE(rs.Eof());

    // With nothing left to lose there is no question, only a word that nothing went.
    shell.messages.clear();
    shell.defaultButtons.clear();
    // The same script runs a third time on an empty calendar. No answers are set for it, since the
    // single message offers only OK.
    deleteAll();
    w.mnuArchive();
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text,
              QStringLiteral("Nothing to delete: there are no appointments in the calendar."));
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(shell.defaultButtons.empty());
}

// A file at the archive's path that is no archive (one an archiving cut off while making it,
// or something else) is never written into nor removed: it is kept aside under a name the
// message gives, and the appointments go into a new archive.
TEST_F(GotoDateArchiveTest, AnArchiveThatIsNoDatabaseIsKeptAsideAndANewOneMade)
{
    Add(QDate(2008, 6, 2), 9, 0, 60, "Old");
    frmCalendar& w = Open(CalendarView::Week);
    const QString archivePath = ArchivePathOf(path);
    {
        // The inner block closes the file, so its bytes are on disk and no handle is left on it
        // when the command meets it.
        QFile file(archivePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a database at all");
    }
    // One answer serves two messages: the first is the question, the second tells which file was
    // kept and where.
    shell.answers = {MessageAnswer::Ok};
    OnDialog([](QDialog& d) {
        Control<QCheckBox>(d, "chkDeleteAll")->click();
        Control<QCheckBox>(d, "chkArchive")->click();
        Control<QPushButton>(d, "cmdOK")->click();
    });
    w.mnuArchive();
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(shell.messages[0].text,
              GetMessageText(248) + " " + GetMessageText(162) +
                  "\r\n\r\n   1 appointment of every user (a recurring series counts once)");
    // The name is the archive's full path with a suffix added, so the kept file lies beside the
    // new archive. Its bytes are compared whole below to show that nothing was written into it.
    const QString kept = archivePath + QStringLiteral(".damaged");
    EXPECT_TRUE(shell.messages[1].text.contains(archivePath));
    EXPECT_TRUE(shell.messages[1].text.contains(kept));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("not a database at all"));
    Database archive = DBEngine::OpenDatabase(archivePath, true);
    Recordset rows =
        archive.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=12"), dbOpenSnapshot);
    // One row in the new archive and none in the window: the appointment was moved, not copied.
    EXPECT_EQ(rows.RecordCount(), 1);
    EXPECT_TRUE(w.appo().empty());
}

TEST_F(GotoDateArchiveTest, TheDateIsTypedWholeWithCapitalsAndNoKeyComesBack)
{
    // Built directly and shown without a modal loop, so the test drives it in line and needs no
    // queued script.
    frmEnterDate dialog(EnterDateRequest{QStringLiteral("Go to"), QDate(2024, 5, 15), false, {}});
    dialog.show();
    dialog.activateWindow();
    // Focus and key input depend on the window being active, so typing must wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* date = Control<QDateEdit>(dialog, "ctlDate");
    date->setFocus();
    QTest::keyClicks(date, "26 ");
    // Shift is pressed and released as keys of their own around the F. A bare modifier arriving in
    // the middle of "26 Feb 2027" must not end or restart the typing.
    QTest::keyPress(date, Qt::Key_Shift);
    QTest::keyClick(date, 'F', Qt::ShiftModifier);
    QTest::keyRelease(date, Qt::Key_Shift);
    QTest::keyClicks(date, "eb 2027");
    QTest::keyClick(date, Qt::Key_Tab);
    EXPECT_EQ(date->date(), QDate(2027, 2, 26));

    kvtest::ExpectEachKeyArrivesOnce(date, "ctlDate", [&dialog](QWidget* target) {
        // Some keys, such as Enter or Escape, can close the dialog, so it is shown again before
        // the next one.
        if (!dialog.isVisible())
            dialog.show();
        target->setFocus();
        auto* dateBox = static_cast<WholeDateEdit*>(target);
        // Puts a first character in when no typing is under way, so that each key is tried on a
        // box in the middle of an entry.
        if (!dateBox->Typing())
            QTest::keyClicks(dateBox, "2");
        return target;
    });
}

// The note under a date the box cannot read lies whole inside the small dialog, in every language
// of the tests, and covers none of its controls.
TEST_F(GotoDateArchiveTest, TheNoteOfAnUnreadDateLiesWholeInsideTheDialog)
{
    for (const char* name : {"de_DE", "en_US", "es_ES", "pt_PT", "ja_JP"}) {
        SCOPED_TRACE(name);
        // Set before the window and its dialog are made, so that both are built in the language
        // under test.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        frmCalendar& w = Open(CalendarView::Week);
        OnDialog([&](QDialog& d) {
            auto* date = Control<QDateEdit>(d, "ctlDate");
            date->setFocus();
            // "Fbr" is no month name in any of the five languages, so the same text goes unread in
            // each.
            QTest::keyClicks(date, "30 Fbr 2027");
            // Leaving the box shows the note.
            QTest::keyClick(date, Qt::Key_Tab);
            QApplication::processEvents();
            auto* note = d.findChild<QLabel*>(QStringLiteral("ctlDateNote"));
            ASSERT_NE(note, nullptr);
            EXPECT_TRUE(note->isVisible());
            EXPECT_TRUE(d.rect().contains(note->geometry()))
                << "note " << note->geometry().width() << " x " << note->geometry().height()
                << " at " << note->x() << ", " << note->y() << " in " << d.width() << " x "
                << d.height();
            // Lying inside the dialog is not enough: a wrapped text can still be cut off by its
            // own label, so the label must be as tall as its text needs at this width.
            EXPECT_GE(note->height(), note->heightForWidth(note->width()));
            for (QWidget* control : d.findChildren<QWidget*>()) {
                // Geometry is relative to the parent, so only direct children of the dialog can be
                // compared with the note. Other labels are passed over.
                if (control == note || !control->isVisible() || control->parentWidget() != &d ||
                    qobject_cast<QLabel*>(control))
                    continue;
                EXPECT_FALSE(note->geometry().intersects(control->geometry()))
                    << control->objectName().toStdString();
            }
            kvtest::SaveScreenshot(d,
                                   QStringLiteral("frmEnterDate-note-%1").arg(QLatin1String(name)));
            // Cancelling ends the modal call, so the loop can go on to the next language.
            Control<QPushButton>(d, "cmdCancel")->click();
        });
        w.mnuGotoDate();
    }
}
