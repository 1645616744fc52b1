#pragma once
// The preferences dialog: what the program shows at start, the initial display of the section
// windows, the calendar's settings, the section PIN, the idle action and the names of the free
// contact fields, all of the logged-in user and stored with the user's rows. It reads the
// session's UserSettings, UserFieldLabels and UserOptions into its controls at load and writes
// them back only at OK, once the characters of the free field names (and the PIN) that the file
// cannot keep were named. Every other way out is the editor frame's (shell/guards/EditorFrame.h):
// it stores nothing and asks "Discard changes?" after a change. The Security tab, ticking "Show
// Private At Startup", choosing placeholders for private calendar events, the PIN frame and the
// idle minutes each ask for the master passphrase again.
//
// Control arrays are named "<name>_<index>" (AppDuration by minutes), the tab strip tbsOptions
// is a QTabBar whose tabs carry their keys ("kStartup", "kCalendar", "kSecurity", "kAddress") as
// tab data, and its pages are picOptions_0 to picOptions_3.
#include "shell/guards/EditorFrame.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTabBar;

namespace kv {

class UpDown;

class frmOptions : public EditorFrame {
public:
    // Builds the dialog and loads it from the session's settings.
    explicit frmOptions(QWidget* parent = nullptr);
    ~frmOptions() override;

    // "Change Master Passphrase" (ChangeMasterPassphrase); touches none of the dialog's controls.
    void cmdPWchange_Click();

    // The user options (the PIN) are written with the user row at OK.
    bool PinOptionsChanged() const { return pinOptionsChanged_; }

protected:
    // The dialog sees key strokes before its controls (Ctrl+Tab).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildStartupPage(QWidget* page);
    void BuildCalendarPage(QWidget* page);
    void BuildSecurityPage(QWidget* page);
    void BuildContactsPage(QWidget* page);

    void Form_Load();
    void Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void cmdOK_Click() override;
    void Closing(bool accepted) override;
    void tbsOptions_Click();
    void StartScreen_Click(int index);
    void CalendarDisplayPrivate_Click(int index);
    void chkShowPrivate_Click();
    void cmdChangeIdle_Click();
    void cmdPIN_Click();
    void cmdPINhide_Click();
    void udHN_UpClick(int index);
    void udHN_DownClick(int index);
    void StepTimeField(int index, int hourStep, int up);

    void SelectTab(const QString& key);
    // The passphrase asked again, once for the whole showing of the dialog: the guards of the
    // Security tab and the calendar's placeholder option ask only while it was not given yet.
    bool PassphraseGiven();
    // Reports a failed write of OK; false once the program is ending.
    bool Stored(int code);

    QTabBar* tbsOptions_ = nullptr;
    QStackedLayout* pages_ = nullptr;

    QButtonGroup* StartScreen_ = nullptr; // 0, 1 and the hidden StartScreen2 as 2
    QComboBox* cboStartApp_ = nullptr;
    QButtonGroup* CatShow_ = nullptr;
    QButtonGroup* DiaryShow_ = nullptr;
    QCheckBox* TodoShowCompleted_ = nullptr;

    QButtonGroup* CalendarDisplayPrivate_ = nullptr;
    QComboBox* cboFirstDayOfWeek_ = nullptr;
    QButtonGroup* CalView_ = nullptr;
    QButtonGroup* AppDuration_ = nullptr; // ids are minutes
    QLabel* WorkdayStart_ = nullptr;
    QLabel* WorkdayEnd_ = nullptr;
    QLabel* DisplayFrom_ = nullptr;
    std::array<UpDown*, 6> udHN_{};

    QPushButton* cmdPIN_ = nullptr;
    QGroupBox* PinFrame_ = nullptr;
    QLineEdit* PIN_ = nullptr;
    std::array<QCheckBox*, 9> PinApp_{};
    QButtonGroup* PINeveryaccess_ = nullptr;
    QCheckBox* chkShowPrivate_ = nullptr;
    QButtonGroup* optIdle_ = nullptr;
    QLabel* labIdle_ = nullptr;
    UpDown* UpDownIdle_ = nullptr;
    QPushButton* cmdChangeIdle_ = nullptr;

    QCheckBox* chkBirthday2Calendar_ = nullptr;
    QCheckBox* chkAnniversary2Calendar_ = nullptr;
    std::array<QLineEdit*, 9> txtUserDefined_{};

    bool pinOptionsChanged_ = false;
    bool passphraseGiven_ = false;
    // A save of this OK was refused, and the user told.
    bool notSavedTold_ = false;
};

// Shows the preferences dialog modally, loaded afresh; nothing while no database is open.
void ShowPreferences();

// Lets the main window's Tools > Preferences (its "frmOptions" operation) show the dialog.
void InstallPreferences();

} // namespace kv
