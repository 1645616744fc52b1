#pragma once
// The frame under every record and name editor (the task, memo, confidential, contact and
// appointment editors, the series-delete question, the diary's pop-up text editor, the
// transaction, budget-name, payment-mode and category editors and the preferences) and under the
// windows the user types into besides (the text prompt, the search). It owns what they must do
// alike, so that an editor plugs in its fields and cannot leave a way out:
//
// - Changes. An editor holds changes when it was marked changed (MarkChanged, from its change
//   handlers) or when a value of its controls differs from the one it was filled with: every
//   text box, check and option button, drop-down, date, slider and list entry counts, and the
//   labels the editor shows a value in (ShowsValue).
//   The filled values are taken at the first showing, or where the editor says (TakeFilledState).
//   Only a digest of them is kept, never the texts.
// - Every way out but OK (Esc, the Cancel button, the title-bar button, Alt+F4) is reject(): when
//   the editor holds changes it asks "Discard changes?" with No, which keeps the editor open, the
//   default. The program's exit and a section switch ask the same of every open editor
//   (LeaveOpenEditors). A window whose typed text is no work of its own (a search) is left
//   without the question (LeavesWithoutQuestion).
// - Keys, one rule for every editor: Ctrl+Enter runs OK wherever the focus is; Enter runs OK
//   too, but in a multi-line box (a new line) and on a button (which it presses); Esc is the
//   way out above. Tab walks the fields in the order they are read, each editor's own. The keys
//   typed while the editor is being opened, before the window system makes it active, reach it
//   in order (shell/guards/OpeningKeys.h).
// - Text limits. At the first showing every box whose text the editor stores is given the
//   limit of a record's text (MaxTextLength), unless the editor gave it one of its own before
//   (shell/controls/TextLimit.h): typing stops there, and a longer text put in is cut with a
//   note that says so.
// - OK. Accept (and any close as accepted) first runs the one check of storable characters over
//   every text box the editor has, but those it names as holding no stored text (StoresNoText),
//   and over the texts it keeps elsewhere (AddStoredTexts): the user is told which characters the
//   file's code page cannot keep and goes back, or has them stored as "?".
// - The idle time-out. An editor that holds no changes is closed as discarded. One that does is
//   covered: what its controls show (boxes, lists, notes) and the texts of records it holds
//   besides (TakeHeldTexts) are sealed (shell/guards/TextSeal.h), and a notice covers the
//   controls until the passphrase is given, when everything comes back as it was. What the
//   editor shows besides (a list of records found) it lets go of before the cover (BeforeCover).
//   Leaving a covered editor any other way asks "Discard changes?" as above, naming only the kind
//   of record it holds (CoveredText): whoever sits at the screen meanwhile reads no text of it.
//   The idle monitor waits meanwhile (shell/guards/IdleMonitor.h).
// - The end. Closing runs Closing(accepted) once; destroying the editor overwrites what its
//   controls showed.
#include <QDialog>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace kv {

class StorableTextCheck;
class TextSeal;

class EditorFrame : public QDialog {
public:
    ~EditorFrame() override;
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    // Every way out but OK: asks "Discard changes?" when the editor holds changes; No keeps it
    // open.
    void reject() override;
    // Closes as discarded without asking.
    void Discard();
    // Closing as accepted checks the storable characters first and stays open when the user
    // goes back.
    void done(int result) override;

    // Left with OK; false while open.
    bool Accepted() const { return accepted_; }
    // Whether leaving now would lose anything the user changed; while covered, whether it did
    // when the cover came.
    bool HoldsChanges() const;

    // The time-out's cover.
    bool Covered() const { return covered_; }
    void Cover();
    // Gives every box back what it held; no passphrase is asked here.
    void Uncover();

    // The editors open now (shown, not yet closed), the outermost first.
    static QList<EditorFrame*> OpenEditors();
    static bool AnyCovered();
    // For the program's exit and a section switch: every open editor that holds changes asks
    // "Discard changes?", the innermost first; the first No keeps them all and returns false.
    // Otherwise all of them are closed as discarded and true is returned.
    static bool LeaveOpenEditors();
    // The event loop level the outermost open editor was opened from; the present level when
    // none is open.
    static int OutermostLevel();
    // Runs the call once no editor is open and the event loop is back at the level (from
    // OutermostLevel before the editors were left): the editors' callers have gone on.
    static void WhenEditorsReturned(int level, std::function<void()> call);

    // What the cover needs of the program: the passphrase check, and what follows once the
    // passphrase uncovered the editors (the idle monitor's wait ends). Empty: the main window's
    // passphrase check (MainWindowSlots().VerifyPassphrase), nothing follows.
    struct CoverHooks {
        std::function<bool()> VerifyPassphrase;
        std::function<void()> Uncovered;
    };
    static CoverHooks& Hooks();

protected:
    explicit EditorFrame(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The change handlers' one action.
    void MarkChanged() { changed_ = true; }
    bool IsChanged() const { return changed_; }
    // The test of HoldsChanges: the mark, or a control that differs from its filled value. An
    // editor that knows better what leaving would lose says so here.
    virtual bool ValuesChanged() const;
    // The controls as they stand are what the editor was filled with; the mark is cleared.
    void TakeFilledState();

    // A box whose text is never stored as typed (an amount, a time, a date read into a value).
    void StoresNoText(QWidget* box);
    // Every way out closes without "Discard changes?": what was typed is only kept across the
    // time-out.
    void LeavesWithoutQuestion() { asks_ = false; }
    // A label that shows a value the user sets (a time stepped with arrows): it counts as a
    // control. Other labels are captions and notes.
    void ShowsValue(QLabel* label);
    // Texts the editor stores that no box of it holds for typing (list entries, hidden slots).
    virtual void AddStoredTexts(StorableTextCheck&) {}
    // The storable check alone, for an editor that stores before it closes. True when it may go
    // on.
    bool ConfirmStoredTexts();
    // OK's way out: the check, then the close. False when the user went back.
    bool Accept();

    // OK, Ctrl+Enter and Enter in a field.
    virtual void cmdOK_Click() = 0;
    // The Esc key; an editor with a panel of its own closes that first.
    virtual void EscapePressed() { reject(); }
    // What "Discard changes?" names while the editor is not covered.
    virtual QString DiscardedText() const;
    // What it names while covered: the kind of record held ("a changed task"), never a text of
    // it or of what was typed. The window's title, the program's own caption, unless the editor
    // says otherwise.
    virtual QString CoveredText() const;
    // Run once when the editor closes.
    virtual void Closing(bool /*accepted*/) {}
    // Before the time-out's cover seals the boxes: the editor lets go of what it shows that is
    // no typed work of the user's (records found), and stops what it runs.
    virtual void BeforeCover() {}
    // The texts of records the editor holds outside its controls (values it was filled with and
    // shows nowhere), sealed with the controls' while covered.
    virtual void TakeHeldTexts(TextSeal&) {}
    // Once the passphrase gave every box back what it held.
    virtual void AfterUncover() {}

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QByteArray ControlsDigest() const;
    // The boxes whose text the editor stores: every text box but those read-only or named as
    // holding no stored text.
    QList<QWidget*> StoredTextBoxes() const;
    // Gives every stored box that has no limit of its own the limit of a record's text.
    void LimitStoredTexts();
    // The one question, naming what the editor holds; true for Yes.
    bool AskDiscard() const;
    void WatchKeys();
    bool HandleKey(QObject* watched, QKeyEvent* key);
    void PlaceCover();
    void cmdResume_Click();

    QByteArray filled_;
    QList<QPointer<QWidget>> noText_;
    QList<QPointer<QLabel>> valueLabels_;
    std::unique_ptr<TextSeal> seal_;
    QWidget* cover_ = nullptr;
    QList<QPointer<QWidget>> disabled_;
    QPointer<QWidget> focusBeforeCover_;
    QSize grownFrom_;
    // The window's size limits and its layout's rule as they were before the cover held the size.
    struct HeldSize {
        QSize Minimum;
        QSize Maximum;
        QLayout::SizeConstraint Constraint = QLayout::SetDefaultConstraint;
    };
    HeldSize heldSize_;
    int openedAtLevel_ = 0;
    bool asks_ = true;
    bool changed_ = false;
    bool accepted_ = false;
    bool closed_ = false;
    bool opened_ = false;
    bool covered_ = false;
    bool heldAtCover_ = false;
    bool checkedForClose_ = false;
};

} // namespace kv
