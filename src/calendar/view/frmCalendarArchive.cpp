// The calendar window's Go To Date and Archive commands, over the date dialog frmEnterDate and
// the archive run of calendar/records/AppointmentArchive.h.
#include "calendar/records/AppointmentArchive.h"
#include "calendar/view/frmCalendar.h"
#include "calendar/view/frmEnterDate.h"
#include "platform/DaoErrors.h"
#include "records/RecordState.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "storage/DatabaseFile.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLocale>

namespace kv {
namespace {

// An empty part still brings its separator, so a message text that is blank shows as a doubled,
// leading or trailing space.
QString Joined(std::initializer_list<QString> parts)
{
    QStringList list(parts);
    return list.join(QLatin1Char(' '));
}

// What the questions name: how many rows go. Counted before any question is asked, so that a
// removal that would take nothing asks nothing.
QString RemovedText(std::int64_t count)
{
    return CountText(count, QStringLiteral("appointment"), QStringLiteral("appointments")) +
           QStringLiteral(" of every user (a recurring series counts once)");
}

// The rows an archiving left in the database because the archive file holds other values under
// their keys, each named.
QString KeptInDatabaseText(const ArchiveOutcome& outcome, const QString& archivePath)
{
    // Enough to find them; the calendar shows the rest.
    constexpr std::size_t kNamed = 10;
    QStringList names;
    // Both limits are tested at the top of the loop: with 13 rows kept it stops after ten names
    // and the line below adds "and 3 more"; with exactly ten there is no such line.
    for (std::size_t i = 0; i < outcome.KeptDiffering.size() && i < kNamed; ++i) {
        // The name is looked up in the current database because that is where a kept row still
        // stands. An empty name gets a placeholder, so the number of lines keeps agreeing with the
        // count in the first sentence.
        const QString name =
            AppointmentNameText(Session().CurrentDatabase, outcome.KeptDiffering[i]);
        names << QStringLiteral("- ") +
                     (name.isEmpty() ? QStringLiteral("(cannot be read)") : name);
    }
    if (outcome.KeptDiffering.size() > kNamed)
        names << QStringLiteral("- and %1 more").arg(outcome.KeptDiffering.size() - kNamed);
    const bool one = outcome.KeptDiffering.size() == 1;
    return CountText(static_cast<std::int64_t>(outcome.KeptDiffering.size()),
                     QStringLiteral("appointment was"), QStringLiteral("appointments were")) +
           QStringLiteral(" not archived: the archive file\n") +
           QDir::toNativeSeparators(archivePath) +
           QStringLiteral("\nalready holds a different appointment under the same key. ") +
           (one ? QStringLiteral("It stays") : QStringLiteral("They stay")) +
           QStringLiteral(" in the database as ") +
           (one ? QStringLiteral("it is") : QStringLiteral("they are")) +
           QStringLiteral("; the rest was archived.\n\n") + names.join(QLatin1Char('\n'));
}

} // namespace

void frmCalendar::mnuGotoDate()
{
    // Cancelled is preset and the result is a plain number, so the date is taken up below only if
    // the dialog has both lowered the flag and stored a QDate.
    DialogState().DialogCancelled = true;
    DialogState().DialogResult = 0;
    frmEnterDate::Ask({QStringLiteral("Go To Date:"), calDate_->selectedDate(), false, {}}, this);
    const DialogStateValues& dialog = DialogState();
    // The type is tested before the conversion: the preset 0 is an int, and toDate() would turn it
    // into an invalid date.
    if (!dialog.DialogCancelled && dialog.DialogResult.metaType().id() == QMetaType::QDate)
        calDate_DateClick(dialog.DialogResult.toDate());
}

void frmCalendar::mnuArchive()
{
    DialogState().DialogCancelled = true;
    // As in mnuGotoDate, a leftover result of an earlier dialog must not pass for an answer, least
    // of all here, where the answer removes rows.
    DialogState().DialogResult = 0;
    // Unticked, the command deletes; only with "Archive deleted records" does it archive.
    frmEnterDate::Ask({QStringLiteral("Delete appointments prior to:"), calDate_->selectedDate(),
                       true, QStringLiteral("Archive appointments prior to:")},
                      this);
    DialogStateValues& dialog = DialogState();
    if (dialog.DialogCancelled || dialog.DialogResult.metaType().id() != QMetaType::QDate)
        return;
    const bool archive = dialog.DialogFlag1;
    ArchiveRequest request;
    // With DialogFlag2 set, request.Before stays empty, and the rest of the method reads an empty
    // Before as the whole calendar.
    if (!dialog.DialogFlag2) {
        const QDate cutOff = dialog.DialogResult.toDate();
        // The shared result becomes the last day that goes, while the request keeps the cut-off
        // itself: for a cut-off of 10 March, DialogResult holds 9 March and Before holds 10 March.
        dialog.DialogResult = cutOff.addDays(-1);
        request.Before = cutOff;
    }
    std::int64_t count = 0;
    try {
        // A count that fails ends the command here, before a question is asked or a row touched.
        count = CountArchivedAppointments(Session().CurrentDatabase, request.Before);
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        return;
    }
    const QString what = RemovedText(count);
    // The wording follows the same two choices as the run: archive or delete, and a cut-off date
    // or the whole calendar.
    if (count == 0) {
        ShowOkMessage(QStringLiteral("Nothing to %1: there are no appointments %2.")
                          .arg(archive ? QStringLiteral("archive") : QStringLiteral("delete"),
                               request.Before
                                   ? QStringLiteral("before ") +
                                         QLocale().toString(*request.Before, QLocale::ShortFormat)
                                   : QStringLiteral("in the calendar")));
        return;
    }
    // For the whole calendar, archiving asks one question, with message 162 added to it. Deleting
    // asks a second one with Yes and No, and both must be agreed to before the run starts.
    if (!request.Before) {
        const QString question =
            archive ? Joined({GetMessageText(248), GetMessageText(162)}) : GetMessageText(248);
        if (!ConfirmLoss(question, what, MessageButtons::OkCancel, MessageIcon::None))
            return;
        if (!archive && !ConfirmLoss(Joined({GetMessageText(81), GetMessageText(249)}), what,
                                     MessageButtons::YesNo, MessageIcon::Exclamation))
            return;
    } else {
        // The question names the last day that goes, not the cut-off: with Before at 10 March it
        // shows 9 March. The second question of a deletion shows the same day.
        const QString day = QLocale().toString(request.Before->addDays(-1), QLocale::ShortFormat);
        QString question = Joined({GetMessageText(152), day, GetMessageText(153)});
        if (archive)
            question = Joined({question, GetMessageText(162)});
        if (!ConfirmLoss(question, what, MessageButtons::OkCancel, MessageIcon::None))
            return;
        if (!archive && !ConfirmLoss(Joined({GetMessageText(163), day}), what,
                                     MessageButtons::YesNo, MessageIcon::Exclamation))
            return;
    }
    if (archive) {
        // The archive path is obtained after the questions, so a refusal never gets as far as an
        // archive file. An empty path ends the command with the database untouched.
        request.ArchivePath = CreateArchiveDatabase();
        if (request.ArchivePath.isEmpty())
            return;
    }

    // There is no return between here and unsetCursor(), so the wait cursor and the disabled
    // section bar are both undone at the end, after a failed run too. A new early exit would have
    // to restore them itself.
    setCursor(Qt::WaitCursor);
    // The callback may be unset, so it is tested here and again at the end.
    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(false);
    const ArchiveOutcome outcome = ArchiveAppointments(Session().CurrentDatabase, request);
    // The three results exclude one another: a failure shows outcome.Error, a success with rows
    // left behind names them, and a plain success shows nothing.
    if (!outcome.Succeeded())
        Shell().ShowMessage(
            archive ? QStringLiteral("The appointments could not be archived into\n%1\nBoth "
                                     "files are unchanged: the database and the archive.\n\n%2")
                          .arg(QDir::toNativeSeparators(request.ArchivePath),
                               outcome.Error->description())
                    : QStringLiteral("The appointments could not be deleted; the database is "
                                     "unchanged.\n\n%1")
                          .arg(outcome.Error->description()),
            MessageButtons::Ok, MessageIcon::Exclamation);
    else if (!outcome.KeptDiffering.empty())
        Shell().ShowMessage(KeptInDatabaseText(outcome, request.ArchivePath), MessageButtons::Ok,
                            MessageIcon::Exclamation);
    // The rows are read again whether or not the run succeeded. The flag is up during the load and
    // lowered right after it, so that the next method that tests it does not read the same rows a
    // second time.
    RecordState().DataChanged = true;
    LoadAppointments();
    RecordState().DataChanged = false;
    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(true);
    unsetCursor();
}

} // namespace kv
