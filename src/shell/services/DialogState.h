#pragma once
// The values that modal dialogs hand to their callers and back, and the flags that silence
// change handlers while code fills controls. One place for the whole program. (DataChanged, which
// record code sets, is records/RecordState.h.)
#include <QString>
#include <QVariant>

class QWidget;

namespace kv {

struct DialogStateValues {
    // The value passed to or handed back by a modal dialog: entered text, chosen folder, date,
    // choice, or the budget number for the category editor.
    QVariant DialogResult;
    bool DialogCancelled = false; // the dialog was left with Cancel
    bool DialogFlag1 = false;     // the two check-box results of small dialogs
    bool DialogFlag2 = false;
    bool RecordStored = false;           // an edit dialog's dirty flag
    bool ProgrammaticChange = false;     // code is filling controls: change handlers return at once
    int CategorySection = 0;             // whose categories the category editor edits
    int NewCategoryId = 0;               // the category (or payment mode) created last
    QWidget* TextEditorTarget = nullptr; // the pop-up text editor's control, text and subject
    QString TextEditorText;
    QString TextEditorSubject;
    QString TextEditorHeading; // the caption shown behind the pop-up text editor's boxes
    QString TextEditorTyped;   // typed into the target before the editor opened: goes in first
    QChar DecimalSeparatorChar = QLatin1Char('.'); // kept besides digits when an amount is cleaned
};

DialogStateValues& DialogState();

// Sets ProgrammaticChange for its lifetime and restores the previous value after.
class ProgrammaticChangeGuard {
public:
    ProgrammaticChangeGuard();
    ~ProgrammaticChangeGuard();
    ProgrammaticChangeGuard(const ProgrammaticChangeGuard&) = delete;
    ProgrammaticChangeGuard& operator=(const ProgrammaticChangeGuard&) = delete;

private:
    bool previous_;
};

} // namespace kv
