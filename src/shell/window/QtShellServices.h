#pragma once
// The shell's implementation of the storage core's ShellServices: message boxes, the
// passphrase dialog frmPW, the status comment, pointers, the pause on the main window's timerPW,
// the main window's controls found by their names and its section switch.
#include "storage/ShellServices.h"

#include <QPointer>

class QWidget;

namespace kv {

class QtShellServices final : public ShellServices {
public:
    // timerPwInterval: the Stand By pause in milliseconds while there is no main window (and
    // so no timerPW).
    explicit QtShellServices(int timerPwInterval = 1200);
    ~QtShellServices() override;

    void ShutdownProgram() override;
    MessageAnswer ShowMessage(const QString& text, MessageButtons buttons,
                              MessageIcon icon) override;
    MessageAnswer ShowMessageWithDefault(const QString& text, MessageButtons buttons,
                                         MessageIcon icon, MessageAnswer defaultAnswer) override;
    MessageAnswer AskKeeping(const QString& text, MessageButtons buttons, MessageIcon icon,
                             MessageAnswer keep) override;
    bool ShowPassphraseDialog(const PassphraseDialogRequest& request) override;
    void SetStatusComment(const QString& text, bool onlyInSection21) override;
    void SetMainPointerBusy(bool busy) override;
    void SetFocusedFormBusy(bool busy) override;
    void WaitForTimerPW() override;
    void SetControlEnabled(DatabaseControl control, bool enabled) override;
    void mnuViewShowPrivate_Switch() override;
    void SetStartScreenTexts(const QString& dbName, const QString& dbFolder) override;
    void CloseFocusedWindow() override;
    void SelectSection(int code) override;
    std::optional<QString> ShowFileDialog(const FileDialogRequest& request) override;
    void OpenWebDocument(const QString& document) override;

private:
    int timerPwInterval_;
    QPointer<QWidget> busyForm_;
};

// The objectName of a control in the main window (toolbar buttons by their keys).
QString DatabaseControlName(DatabaseControl control);

} // namespace kv
