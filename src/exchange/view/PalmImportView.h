#pragma once
// The Palm import frame's user interface in the program: the main window's file dialog and
// message boxes, its status comment, and the busy state of the section window that runs the
// import.
#include "exchange/PalmImport.h"

#include <QPointer>

class QWidget;

namespace kv {

class ShellPalmImportUi final : public PalmImportUi {
public:
    // window: the section window the import fills (the calendar's for the datebook); it is
    // disabled with the main window while the import is busy. May be null.
    explicit ShellPalmImportUi(QWidget* window) : window_(window) {}

    QString ShowOpenFileDialog(const QString& title, const QString& filter) override;
    void ShowMessage(const QString& text) override;
    bool AskOkCancel(const QString& text) override;
    void SetBusy(bool busy) override;
    void SetStatusComment(const QString& text) override;
    void ProcessEvents() override;

private:
    QPointer<QWidget> window_;
};

} // namespace kv
