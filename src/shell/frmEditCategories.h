#pragma once
// The category editor: the modal dialog in which the user adds, renames and deletes the
// categories of one section, or of one budget of the budget section.
//
// In (DialogState): CategorySection, the section whose catalogue is edited; DialogResult, the
// budget number when that section is the budget (17). Out: DialogCancelled (false after OK,
// true after Esc), NewCategoryId (the id given by the last New of this showing, 0 when none),
// DialogFlag1 (a category was deleted and the dialog closed with OK).
//
// The catalogue in the file changes only at OK, as a whole: the list's entries in their order.
// New gives the lowest id from 1 to 9998 that no entry has; names are cleaned of ";" and
// control characters. Rename leaves ids below 1 and 9999 alone, Delete ids below 1 and 255.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace kv {

class frmEditCategories : public QDialog {
public:
    explicit frmEditCategories(QWidget* parent = nullptr);

    // Esc, the cancel button and the window's close control.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Activate();
    void cmdNew_Click();
    void cmdRename_Click();
    void cmdDelete_Click();
    void cmdOK_Click();
    void cmdEsc_Click();

    // Ctrl (and no other modifier) with Enter.
    static bool IsCtrlEnter(const QEvent* event);

    QListWidget* CatList_ = nullptr;
    QPushButton* cmdNew_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    // The catalogue could not be read: OK must not write the incomplete list over it.
    int loadError_ = 0;
};

} // namespace kv
