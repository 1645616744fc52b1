#pragma once
// What an import or export shows and asks, apart from its file dialog: the widget side is
// exchange/view, the tests script it.
#include <QString>

namespace kv {

class ImportUi {
public:
    virtual ~ImportUi() = default;
    // A message with an OK button only.
    virtual void ShowMessage(const QString& text) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool AskOkCancel(const QString& text) = 0;
    // Busy: wait pointer, the section window and the main window disabled, no idle time.
    virtual void SetBusy(bool busy) = 0;
    virtual void SetStatusComment(const QString& text) = 0;
    // Lets pending window events run (the status bar repaints).
    virtual void ProcessEvents() = 0;
};

} // namespace kv
