#pragma once
// The small date dialog of the calendar's Go To Date and Archive commands: a prompt, a date
// picker limited to the calendar's range, and, for archiving, the boxes "Archive deleted records"
// and "Delete All Records" (which hides the date while ticked).
//
// OK writes DialogCancelled False, DialogResult the date and DialogFlag1/DialogFlag2 the two
// boxes; Cancel, Esc and the window's close box write DialogCancelled True and DialogResult 0
// and leave the flags alone, so that a value of an earlier dialog is never read as this one's.
#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace kv {

struct EnterDateRequest {
    QString Prompt;        // lblDate
    QDate Date;            // the picker's starting date
    bool Archive = false;  // the two check boxes are shown
    QString ArchivePrompt; // lblDate while "Archive deleted records" is ticked, when not empty
};

class frmEnterDate : public QDialog {
public:
    explicit frmEnterDate(const EnterDateRequest& request, QWidget* parent = nullptr);

    // Shows the dialog modally; the result is in DialogState().
    static void Ask(const EnterDateRequest& request, QWidget* parent);

    void reject() override;

private:
    void chkDeleteAll_Click();
    void chkArchive_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel* lblDate_ = nullptr;
    QDateEdit* ctlDate_ = nullptr;
    QCheckBox* chkArchive_ = nullptr;
    QCheckBox* chkDeleteAll_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QString prompt_;
    QString archivePrompt_;
};

} // namespace kv
