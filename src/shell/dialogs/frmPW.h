#pragma once
// The passphrase and PIN dialog. Callers set it up with Configure (or through its controls),
// show it modally and read the outcome: DialogState().DialogCancelled, and the accepted entry in
// Session().PassphraseText. The dialog judges nothing of the entry beyond its own optional
// length, quality and confirmation checks, and wipes every copy of the entry it made.
#include "storage/ShellServices.h"

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class ProtectedEntry;

class frmPW : public QDialog {
public:
    explicit frmPW(QWidget* parent = nullptr);
    ~frmPW() override;

    // Title, labels, prompt, the three mode switches and the background, as one use needs them.
    void Configure(const PassphraseDialogRequest& request);

    // Closing by the window's own control or Esc counts as Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Form_Load();
    void Form_Activate();
    void txtInput_Change(const QString& text);
    void chkShowClear_Click(bool checked);
    void cmdOK_Click();
    void cmdCancel_Click();

    void SetBackground(const QColor& colour);
    // A copy of the entry with a buffer of its own.
    QString EntryCopy() const;
    // Overwrites the entry box's text where it stands, then empties the box.
    void WipeEntry();
    void WipeHeldEntries();

    QLabel* lblTitle_ = nullptr;
    QLabel* lblPath_ = nullptr;
    QLabel* lblPrompt_ = nullptr;
    QLineEdit* txtInput_ = nullptr;
    QCheckBox* chkShowClear_ = nullptr;
    QCheckBox* chkPwLength_ = nullptr;
    QCheckBox* chkConfirm_ = nullptr;
    QCheckBox* chkCheckPWquality_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;

    ProtectedEntry* guard_ = nullptr; // the keyboard protection while the dialog is in front
    QString firstEntry_;              // the first pass of a confirmed entry
    QString confirmEntry_;            // its second pass
    bool activated_ = false;
    MismatchCancel onMismatchCancel_ = MismatchCancel::EndsProgram;
    std::function<bool(const QString& entry)> accepts_; // PassphraseDialogRequest::Accepts
};

// Whether an entry is weak: it has no digit and no character other than letters and blanks,
// the characters counted by their Windows-1252 codes.
bool IsWeakPassphrase(const QString& entry);

} // namespace kv
