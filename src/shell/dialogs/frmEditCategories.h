#pragma once
// The category editor: the modal dialog in which the user adds, renames and deletes the
// categories of one section, or of one budget of the budget section.
//
// In (DialogState): CategorySection, the section whose catalogue is edited; DialogResult, the
// budget number when that section is the budget (17). Out: DialogCancelled (false after OK,
// true after Esc), NewCategoryId (the id given by the last New of this showing, 0 when none),
// DialogFlag1 (a category was deleted and the dialog closed with OK).
//
// The catalogue in the file changes only at OK, as a whole: the list's entries in their order,
// once the names' characters the file cannot keep were named. New gives the lowest id from 1 to
// 9998 that no entry has; names are cleaned of ";" and control characters. Rename leaves ids
// below 1 and 9999 alone, Delete ids below 1 and 255. Every way out but OK is the editor
// frame's (shell/guards/EditorFrame.h): after a change it asks "Discard changes?".
#include "shell/guards/EditorFrame.h"

class QListWidget;
class QPushButton;

namespace kv {

class frmEditCategories : public EditorFrame {
public:
    explicit frmEditCategories(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void cmdOK_Click() override;
    // The names in the list.
    void AddStoredTexts(StorableTextCheck& check) override;
    void Closing(bool accepted) override;

private:
    void Form_Load();
    void Form_Activate();
    void cmdNew_Click();
    void cmdRename_Click();
    void cmdDelete_Click();

    QListWidget* CatList_ = nullptr;
    QPushButton* cmdNew_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    // The catalogue could not be read: OK must not write the incomplete list over it.
    int loadError_ = 0;
};

} // namespace kv
