#pragma once
// A shell that hands each of the calls every shell must answer on to another one (a scripted
// shell, the program's own): a test derives from it and answers itself only the calls it
// watches. The calls with an answer of their own in ShellServices keep it, so that they reach the
// overrides of the deriving test.
#include "storage/ShellServices.h"

namespace kvtest {

class ForwardingShell : public kv::ShellServices {
public:
    explicit ForwardingShell(kv::ShellServices& to) : to_(to) {}

    void ShutdownProgram() override { to_.ShutdownProgram(); }
    kv::MessageAnswer ShowMessage(const QString& text, kv::MessageButtons buttons,
                                  kv::MessageIcon icon) override
    {
        return to_.ShowMessage(text, buttons, icon);
    }
    bool ShowPassphraseDialog(const kv::PassphraseDialogRequest& request) override
    {
        return to_.ShowPassphraseDialog(request);
    }
    void SetStatusComment(const QString& text, bool only21) override
    {
        to_.SetStatusComment(text, only21);
    }
    void SetMainPointerBusy(bool busy) override { to_.SetMainPointerBusy(busy); }
    void SetFocusedFormBusy(bool busy) override { to_.SetFocusedFormBusy(busy); }
    void WaitForTimerPW() override { to_.WaitForTimerPW(); }
    void SetControlEnabled(kv::DatabaseControl control, bool on) override
    {
        to_.SetControlEnabled(control, on);
    }
    void mnuViewShowPrivate_Switch() override { to_.mnuViewShowPrivate_Switch(); }
    void SetStartScreenTexts(const QString& name, const QString& folder) override
    {
        to_.SetStartScreenTexts(name, folder);
    }
    void CloseFocusedWindow() override { to_.CloseFocusedWindow(); }
    void SelectSection(int code) override { to_.SelectSection(code); }
    std::optional<QString> ShowFileDialog(const kv::FileDialogRequest& request) override
    {
        return to_.ShowFileDialog(request);
    }

protected:
    kv::ShellServices& to_;
};

} // namespace kvtest
